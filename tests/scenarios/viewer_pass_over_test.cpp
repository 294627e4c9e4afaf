// Searches that pass over long stretches of a file, as a user meets them: one run
// viewing two large files, each searched far from its start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/viewer_support.h"

namespace {

using namespace testing_support;

TEST(ViewerPassOver, EachFileIsSearchedInItsOwnBytes) {
    // Two files of the same shape whose lines differ only in their stem; the raw bytes
    // read ahead for the first must never stand in for the second's.
    TempDir dir;
    dir.write("a.log", numberedLines(30000, "alpha line "));
    dir.write("b.log", numberedLines(30000, "bravo line "));
    const SimResult run = viewFiles(dir, {"a.log", "b.log"},
                                    "F 'line 29000' Enter snap Esc "
                                    "F 'line 29000' Enter snap");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "a.log" : "b.log");
        const std::string stem = i == 0 ? "alpha line " : "bravo line ";
        const Dump& dump = run.dumps[static_cast<std::size_t>(i)];
        // The match on row 10, with the page around it.
        EXPECT_EQ(rowText(dump, 10), stem + "29000");
        EXPECT_EQ(highlightedRows(dump), std::vector<int>{10});
        EXPECT_EQ(textArea(dump), numberedPage(28991, 30000, stem));
    }
}

}  // namespace
