// Following a file (QEL_EXTRAS=follow) as qel-sim shows it: the file is changed by the
// key script's shell steps while Ctrl-End follows it, and each view must be the one End
// shows on the file as it now is, header and all.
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

// The lines are long enough for the header's size to move with them.
std::string logLines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) text += "entry " + std::to_string(i) + std::string(60, '.') + "\n";
    return text;
}

// The final dump of the keys on log, with QEL_EXTRAS as given (nullptr: unset).
std::string dumpOf(const TempDir& folder, const char* extras, const std::string& keys) {
    if (extras != nullptr) ::setenv("QEL_EXTRAS", extras, 1);
    const SimResult sim = viewFiles(folder, {"log"}, keys);
    ::unsetenv("QEL_EXTRAS");
    EXPECT_EQ(sim.exitStatus, 0) << keys << sim.errorOutput;
    return sim.dumpText;
}

// A shell step that writes the lines to log (>> or >) and gives it a known time.
std::string changed(const std::string& how, int first, int count) {
    return "shell:'seq -f \"entry %g" + std::string(60, '.') + "\" " + std::to_string(first) + " " +
           std::to_string(first + count - 1) + " " + how + " log; touch -d \"2021-05-06 07:08\" log'";
}

TEST(ViewerFollow, TheFollowedViewIsWhatEndShowsOnTheFileAsItNowIs) {
    const struct {
        const char* what;
        int lines;           // log's lines at the start
        std::string follow;  // the keys while following
        std::string then;    // the key that stops it, run as usual
    } cases[] = {
        {"lines appended", 30, "Ctrl-End " + changed(">>", 31, 5) + " idle", ""},
        {"appended twice", 30, "Ctrl-End " + changed(">>", 31, 5) + " idle " + changed(">>", 36, 40) + " idle", ""},
        {"grown before Ctrl-End", 30, changed(">>", 31, 5) + " Ctrl-End", ""},
        {"a page's file grows past it", 10, "Ctrl-End " + changed(">>", 11, 30) + " idle", "Up"},
        {"an empty file grows", 0, "Ctrl-End " + changed(">>", 1, 40) + " idle", "PgUp"},
        {"cut shorter", 60, "Ctrl-End " + changed(">", 1, 10) + " idle", ""},
        {"cut to nothing", 60, "Ctrl-End shell:': > log; touch -d \"2021-05-06 07:08\" log' idle", ""},
        {"rewritten in place to the same size", 60,
         "Ctrl-End shell:'sed s/entry/ENTRY/ log > new; cat new > log; touch -d \"2021-05-06 07:08\" log' idle", ""},
        {"rotated", 60, "Ctrl-End shell:'mv log log.1' idle " + changed(">", 500, 45) + " idle", "Up"},
        {"a key stops it and is taken", 60, "Ctrl-End idle idle", "PgUp"},
    };
    // Alone, and beside the other words: the place in the file follows too.
    const struct {
        const char* following;
        const char* ending;
    } settings[] = {{"follow", nullptr}, {"all", "status"}};
    for (const auto& setting : settings)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with " + setting.following);
            TempDir folder;
            folder.write("log", logLines(1, c.lines));
            ASSERT_EQ(testing_support::runProgram("/bin/sh", {"-c", "touch -d '2020-01-02 03:04' log"}, nullptr,
                                                  folder.path()),
                      0);
            const std::string followed = dumpOf(folder, setting.following, c.follow + " " + c.then);
            // The file as it is now, viewed afresh and taken to its end.
            const std::string ended = dumpOf(folder, setting.ending, "End " + c.then);
            EXPECT_EQ(followed, ended);
            EXPECT_NE(followed.find("QEL log"), std::string::npos);
        }
}

TEST(ViewerFollow, UnsetCtrlEndIsIgnoredAsAlways) {
    TempDir folder;
    folder.write("log", logLines(1, 60));
    EXPECT_EQ(dumpOf(folder, nullptr, "PgDn Ctrl-End " + changed(">>", 61, 5) + " idle"),
              dumpOf(folder, nullptr, "PgDn"));
    // The other extras leave it alone too.
    EXPECT_EQ(dumpOf(folder, "keys", "PgDn Ctrl-End"), dumpOf(folder, nullptr, "PgDn"));
}

}  // namespace
