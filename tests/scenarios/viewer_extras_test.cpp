// The extras beyond the PC program (QEL_EXTRAS), as qel-sim shows them: each word's keys
// against the keys they stand for, the view with the status word, a search stopped,
// and the program as it was while the variable is unset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/viewer_support.h"

namespace {

using testing_support::SimResult;
using testing_support::TempDir;
using testing_support::viewFiles;

// QEL_EXTRAS for the runs of one test, unset again after it.
class ExtrasAsked {
public:
    explicit ExtrasAsked(const char* words) { ::setenv("QEL_EXTRAS", words, 1); }
    ~ExtrasAsked() { ::unsetenv("QEL_EXTRAS"); }
    ExtrasAsked(const ExtrasAsked&) = delete;
    ExtrasAsked& operator=(const ExtrasAsked&) = delete;
};

TEST(ViewerExtras, AWordThatNamesNothingIsRefusedInOneLine) {
    TempDir folder;
    folder.write("notes.txt", testing_support::numberedLines(40));
    const ExtrasAsked asked("keys, mouse\x1b[2J");
    const SimResult sim = viewFiles(folder, {"notes.txt"}, "Esc");
    EXPECT_EQ(sim.exitStatus, 255);
    EXPECT_EQ(sim.errorOutput,
              "qel-sim: QEL_EXTRAS has no word \"mouse\\x1B[2J\"; its words are keys, wheel, follow, stop, status or "
              "all\n");
    EXPECT_TRUE(sim.dumps.empty());
    // qel refuses it the same way, before it looks for a terminal.
    std::string errors;
    EXPECT_EQ(testing_support::runProgram(QEL_TERMINAL_PATH, {"notes.txt"}, &errors, folder.path()), 255);
    EXPECT_EQ(
        errors,
        "qel: QEL_EXTRAS has no word \"mouse\\x1B[2J\"; its words are keys, wheel, follow, stop, status or all\n");
}

}  // namespace
