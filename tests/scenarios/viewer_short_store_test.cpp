// A file that does not fit on one page only because forward decoding makes more lines
// of it than backward decoding does: its end load holds fewer than a page of lines,
// and End must draw them from the store's first line rather than step back past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "support/sim_runner.h"
#include "support/store_support.h"
#include "support/viewer_support.h"

namespace {

using namespace testing_support;

std::string firstColumns(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < 80; ++i)
        shown += platform::cp437Glyph(static_cast<std::uint8_t>(text[i]));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
}

TEST(ViewerShortStore, EndShowsAStoreOfFewerLinesThanAPage) {
    // Ten lines of a letter and 299 tabs: forwards each makes ten display lines, so the
    // first load fills the store before the file's end; backwards each makes two (a
    // line over 247 bytes keeps its tabs), twenty in all.
    std::string file;
    for (int i = 0; i < 10; ++i) file += std::string(1, static_cast<char>('A' + i)) + std::string(299, '\t') + "\n";
    const storetest::Bytes bytes(file.begin(), file.end());
    const std::vector<storetest::Line> backward = storetest::referenceBackward(bytes);
    ASSERT_EQ(backward.size(), 20u);
    ASSERT_GT(storetest::referenceForward(bytes).size(), 23u);

    TempDir dir;
    dir.write("tabs.txt", file);
    const SimResult run = viewFiles(dir, {"tabs.txt"}, "End snap Up snap Down snap PgUp");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 4u);
    for (const Dump& dump : run.dumps) {
        for (int row = 1; row <= 23; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(rowText(dump, row), row <= 20 ? firstColumns(backward[row - 1].text) : "");
            EXPECT_TRUE(rowHasColour(dump, row, textColour));
        }
    }
}

}  // namespace
