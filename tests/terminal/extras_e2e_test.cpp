// The extras on a real terminal: the mouse wheel through the SGR reports a terminal
// sends, the terminal's mouse left alone without the word and given back at Ctrl-Z and
// at the end, and a search of a large sparse file stopped with Esc.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"
#include "support/viewer_support.h"

namespace {

using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;

// The pane's mouse modes as tmux holds them: any reports at all, and the SGR form.
std::string mouseModes(TmuxPane& pane) { return pane.format("#{mouse_any_flag} #{mouse_sgr_flag}"); }

bool rowStarts(const PaneScreen& screen, int row, const std::string& text) {
    return screen.rowText(row).rfind(text, 0) == 0;
}

// The row without its trailing blanks.
std::string rowOf(const PaneScreen& screen, int row) {
    std::string text = screen.rowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

constexpr char wheelDown[] = "\x1b[<65;40;12M", wheelUp[] = "\x1b[<64;40;12M";

TEST(TerminalExtras, TheWheelScrollsOnlyWhereAskedAndTheMouseIsGivenBack) {
    SKIP_WITHOUT_JOB_CONTROL();
    TempDir folder;
    folder.write("notes.txt", testing_support::numberedLines(100));
    TmuxPane pane(80, 25, terminal_tests::jobControlShell, folder.path(), {{"PS1", "$ "}, {"QEL_EXTRAS", "wheel"}});
    pane.waitFor([](const PaneScreen& screen) { return rowStarts(screen, 0, "$"); });
    EXPECT_EQ(mouseModes(pane), "0 0");
    pane.sendText(std::string(QEL_TERMINAL_PATH) + " notes.txt");
    pane.sendKeys({"Enter"});
    const auto at = [](int line) {
        return [line](const PaneScreen& screen) { return rowOf(screen, 1) == "line " + std::to_string(line); };
    };
    ASSERT_TRUE(at(1)(pane.waitFor(at(1)))) << paneText(pane.screen());
    EXPECT_EQ(mouseModes(pane), "1 1");
    pane.sendText(wheelDown);
    pane.sendText(wheelDown);
    EXPECT_TRUE(at(7)(pane.waitFor(at(7)))) << paneText(pane.screen());
    pane.sendText(wheelUp);
    EXPECT_TRUE(at(4)(pane.waitFor(at(4)))) << paneText(pane.screen());
    // Stopped, the shell has the mouse back; brought back, the view has it again.
    pane.sendKeys({"C-z"});
    pane.waitFor([](const PaneScreen& screen) { return paneText(screen).find("Stopped") != std::string::npos; });
    EXPECT_EQ(mouseModes(pane), "0 0");
    pane.sendText("fg");
    pane.sendKeys({"Enter"});
    ASSERT_TRUE(at(4)(pane.waitFor(at(4)))) << paneText(pane.screen());
    EXPECT_EQ(mouseModes(pane), "1 1");
    pane.sendText(wheelDown);
    EXPECT_TRUE(at(7)(pane.waitFor(at(7)))) << paneText(pane.screen());
    pane.sendKeys({"Escape"});
    pane.waitFor([](const PaneScreen& screen) { return paneText(screen).find("$ ") != std::string::npos; });
    pane.sendText("echo $? > status");
    pane.sendKeys({"Enter"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
    EXPECT_EQ(mouseModes(pane), "0 0");
}

TEST(TerminalExtras, AnEndingSignalGivesTheMouseBack) {
    SKIP_WITHOUT_TMUX();
    for (const int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        TempDir folder;
        folder.write("notes.txt", testing_support::numberedLines(100));
        const std::filesystem::path script = folder.write(
            "view.sh", "#!/bin/sh\n\"$QEL\" notes.txt & echo $! > pid\nwait $!\necho $? > status\nexec sleep 600\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}, {"QEL_EXTRAS", "wheel"}});
        const auto viewing = [](const PaneScreen& screen) { return rowOf(screen, 1) == "line 1"; };
        ASSERT_TRUE(viewing(pane.waitFor(viewing))) << paneText(pane.screen());
        EXPECT_EQ(mouseModes(pane), "1 1");
        const auto pid = terminal_tests::waitForFile(folder.path() / "pid");
        ASSERT_TRUE(pid.has_value());
        ASSERT_EQ(::kill(std::stoi(*pid), number), 0);
        EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), std::to_string(128 + number)));
        EXPECT_EQ(mouseModes(pane), "0 0");
    }
}

TEST(TerminalExtras, WithoutTheWordTheMouseStaysTheTerminals) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", testing_support::numberedLines(100));
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " notes.txt; echo $? > status; exec sleep 600",
                  folder.path());
    const auto viewing = [](const PaneScreen& screen) { return rowOf(screen, 1) == "line 1"; };
    ASSERT_TRUE(viewing(pane.waitFor(viewing))) << paneText(pane.screen());
    EXPECT_EQ(mouseModes(pane), "0 0");
    // A report that comes all the same is no key; the key after it is taken as ever.
    pane.sendText(wheelDown);
    pane.sendKeys({"Down"});
    const PaneScreen down = pane.waitFor([](const PaneScreen& screen) { return rowOf(screen, 1) == "line 2"; });
    EXPECT_EQ(rowOf(down, 1), "line 2") << paneText(down);
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(TerminalExtras, EscStopsASearchOfALargeSparseFile) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // Lines, then 50 GB of a hole, which reads as zeros and holds no line end.
    const std::filesystem::path sparse = folder.write("sparse.txt", testing_support::numberedLines(30));
    std::error_code error;
    std::filesystem::resize_file(sparse, std::uintmax_t{50} << 30, error);
    if (error) GTEST_SKIP() << "no sparse file of 50 GB here: " << error.message();
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " sparse.txt; echo $? > status; exec sleep 600",
                  folder.path(), {{"QEL_EXTRAS", "stop"}});
    const auto viewing = [](const PaneScreen& screen) { return rowOf(screen, 1) == "line 1"; };
    ASSERT_TRUE(viewing(pane.waitFor(viewing))) << paneText(pane.screen());
    pane.sendKeys({"Down", "F"});
    pane.sendText("zzz");
    pane.sendKeys({"Enter"});
    const PaneScreen walking = pane.waitFor([](const PaneScreen& screen) {
        return rowStarts(screen, 24, "!!Wait!!ZZZ") && screen.rowText(24).find("Searched") != std::string::npos;
    });
    ASSERT_NE(walking.rowText(24).find("Searched"), std::string::npos) << paneText(walking);
    const auto sent = std::chrono::steady_clock::now();
    pane.sendKeys({"Escape"});
    const PaneScreen stopped = pane.waitFor(
        [](const PaneScreen& screen) { return screen.rowText(24).find("Search stopped") != std::string::npos; });
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_NE(stopped.rowText(24).find("Search stopped"), std::string::npos) << paneText(stopped);
    EXPECT_TRUE(rowStarts(stopped, 24, "Command:")) << paneText(stopped);
    // The page before the search, and the view goes on from it.
    EXPECT_EQ(rowOf(stopped, 1), "line 2") << paneText(stopped);
    // The stop itself is 0.1 s at most; the rest is tmux's and the capture's.
    EXPECT_LT(took, std::chrono::seconds(2));
    pane.sendKeys({"Up"});
    const PaneScreen up = pane.waitFor(viewing);
    EXPECT_TRUE(viewing(up)) << paneText(up);
    EXPECT_EQ(up.rowText(24).find("Search stopped"), std::string::npos) << paneText(up);
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

}  // namespace
