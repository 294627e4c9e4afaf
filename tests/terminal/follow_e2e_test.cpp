// QEL_EXTRAS=follow on a real terminal: a file appended to, cut shorter and rotated
// while Ctrl-End follows it, a pipe that goes on writing after the view opened, and
// what following an idle file costs the processor, in tmux panes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;

std::string lines(const std::string& stem, int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) text += stem + " " + std::to_string(i) + "\n";
    return text;
}

void append(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << text;
}

// Waits for the pane's row to begin with the text; how long it took.
std::chrono::milliseconds rowShows(TmuxPane& pane, int row, const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    const PaneScreen now =
        pane.waitFor([&](const PaneScreen& screen) { return screen.rowText(row).starts_with(text); });
    EXPECT_TRUE(now.rowText(row).starts_with(text)) << "row " << row << " for '" << text << "'\n" << paneText(now);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// The processor time, user and system, the process has used.
std::chrono::milliseconds processorTimeOf(const std::string& pid) {
    std::istringstream stat(testing_support::readFile("/proc/" + pid + "/stat"));
    std::string field;
    // The name in parentheses may hold blanks; the fields after it are counted from ')'.
    std::getline(stat, field, ')');
    long long ticks = 0;
    for (int k = 3; k <= 15; ++k) {
        stat >> field;
        if (k >= 14) ticks += std::stoll(field);
    }
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

TEST(TerminalFollow, AFileAppendedToCutShorterAndRotatedIsFollowedUntilAKey) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    const std::filesystem::path log = folder.write("log", lines("entry", 1, 40));
    TmuxPane pane(
        80, 25,
        "sh -c 'echo $$ > pid; exec " + std::string(QEL_TERMINAL_PATH) + " log'; echo $? > status; exec sleep 600",
        folder.path(), {{"QEL_EXTRAS", "follow"}});
    rowShows(pane, 1, "entry 1");
    pane.sendKeys({"C-End"});
    rowShows(pane, 23, "entry 40");

    // Long lines, so that the header's size moves from 0k to 1k.
    append(log, "appended 1" + std::string(200, '.') + "\nappended 2" + std::string(200, '.') + "\nappended 3\n");
    const std::chrono::milliseconds appeared = rowShows(pane, 23, "appended 3");
    EXPECT_LT(appeared, 2s) << "the new lines took " << appeared.count() << " ms";
    rowShows(pane, 21, "appended 1");
    EXPECT_NE(pane.screen().rowText(0).find(" 1k "), std::string::npos) << pane.screen().rowText(0);

    // Following an idle file sleeps between its looks: under 1 % of a processor.
    const std::string pid = testing_support::readFile(folder.path() / "pid");
    const std::string process = pid.substr(0, pid.find('\n'));
    const std::chrono::milliseconds before = processorTimeOf(process);
    std::this_thread::sleep_for(3s);
    const std::chrono::milliseconds used = processorTimeOf(process) - before;
    EXPECT_LE(used, 30ms) << "following an idle file used " << used.count() << " ms in 3 s";

    std::filesystem::resize_file(log, 0);
    append(log, lines("short", 1, 3));
    rowShows(pane, 3, "short 3");
    rowShows(pane, 4, " ");
    EXPECT_EQ(pane.screen().rowText(4).find_first_not_of(' '), std::string::npos);

    std::filesystem::rename(log, folder.path() / "log.1");
    append(log, lines("rotated", 1, 30));
    rowShows(pane, 23, "rotated 30");
    append(folder.path() / "log.1", lines("left behind", 1, 2));
    append(log, lines("rotated", 31, 1));
    rowShows(pane, 23, "rotated 31");

    // A key stops following and is taken: Up moves the view a line up, and nothing
    // written after it shows.
    pane.sendKeys({"Up"});
    rowShows(pane, 23, "rotated 30");
    append(log, lines("unseen", 1, 5));
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(pane.screen().rowText(23).starts_with("rotated 30")) << paneText(pane.screen());
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(TerminalFollow, APipeThatGoesOnWritingIsFollowedAfterTheViewOpens) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // Thirty lines, then more only once the test says so, and the pipe kept open.
    TmuxPane pane(80, 25,
                  "(seq -f 'early %g' 1 30; while [ ! -e go ]; do sleep 0.02; done; seq -f 'late %g' 1 5; "
                  "exec sleep 600) | sh -c '" +
                      std::string(QEL_TERMINAL_PATH) + "; echo $? > status'; exec sleep 600",
                  folder.path(), {{"QEL_EXTRAS", "follow"}});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).find("261 bytes") != std::string::npos; });
    pane.sendKeys({"Escape"});
    rowShows(pane, 1, "early 1");
    pane.sendKeys({"C-End"});
    rowShows(pane, 23, "early 30");
    folder.write("go", "");
    rowShows(pane, 23, "late 5");
    rowShows(pane, 19, "late 1");
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(TerminalFollow, WithoutTheWordAPipeIsLetGoWhenTheViewOpens) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // The writer learns that nobody reads: its next write fails, and it says so.
    TmuxPane pane(80, 25,
                  "(seq -f 'early %g' 1 30; while [ ! -e go ]; do sleep 0.02; done; sleep 0.2; "
                  "seq -f 'late %g' 1 5 2>/dev/null || echo cut > gone) | " +
                      std::string(QEL_TERMINAL_PATH) + "; echo $? > status; exec sleep 600",
                  folder.path());
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).find("261 bytes") != std::string::npos; });
    pane.sendKeys({"Escape"});
    rowShows(pane, 1, "early 1");
    folder.write("go", "");
    EXPECT_TRUE(terminal_tests::waitForFile(folder.path() / "gone").has_value());
    // Ctrl-End is ignored as it always was.
    pane.sendKeys({"C-End"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(pane.screen().rowText(23).starts_with("early 23")) << paneText(pane.screen());
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

}  // namespace
