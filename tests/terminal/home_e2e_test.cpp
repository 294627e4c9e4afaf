// qel as a newcomer meets it on Linux: standard input viewed from a pipe, --help and
// --version, Alt keys inside GNU screen, and the refusals that say what to do, run in a
// real tmux pane.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;

bool rowHas(const PaneScreen& pane, int row, const std::string& text) {
    return pane.rowText(row).find(text) != std::string::npos;
}

// The peak resident size of a process, in kB, from /proc; -1 when it cannot be read.
long peakResidentKilobytes(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The peak resident size of qel viewing ten lines from a pipe, in kB; -1 when it could
// not be read.
long peakWithTenLines() {
    TempDir folder;
    TmuxPane pane(80, 25,
                  std::string("seq 1 10 | { ") + QEL_TERMINAL_PATH +
                      " <&0 & echo $! > pid; wait $!; echo $? > status; }; exec sleep 600",
                  folder.path(), {{"TMPDIR", folder.path().string()}});
    std::optional<std::string> pid = terminal_tests::waitForFile(folder.path() / "pid");
    if (!pid) return -1;
    const PaneScreen now = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "/dev/stdin"); });
    if (!rowHas(now, 0, "/dev/stdin")) return -1;
    while (!pid->empty() && pid->back() == '\n') pid->pop_back();
    const long peak = peakResidentKilobytes(*pid);
    pane.sendKeys({"Escape"});
    [[maybe_unused]] const auto ended = terminal_tests::waitForFile(folder.path() / "status");
    return peak;
}

TEST(StandardInput, AHundredMegabytePipeIsViewedWholeInFixedMemory) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // 13 million numbered lines, 105 888 897 bytes, with no argument at all: standard
    // input is a pipe, so it is what is viewed. qel runs in the background of the group
    // (with the pipe given explicitly) so that its pid can be read.
    TmuxPane pane(80, 25,
                  std::string("seq 1 13000000 | { ") + QEL_TERMINAL_PATH +
                      " <&0 & echo $! > pid; wait $!; echo $? > status; }; exec sleep 600",
                  folder.path(), {{"TMPDIR", folder.path().string()}});
    const auto pid = terminal_tests::waitForFile(folder.path() / "pid");
    ASSERT_TRUE(pid.has_value());
    PaneScreen now = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "/dev/stdin"); },
                                  std::chrono::seconds(60));
    ASSERT_TRUE(rowHas(now, 0, "/dev/stdin")) << paneText(now);
    EXPECT_EQ(now.rowText(1).substr(0, 2), "1 ");
    pane.sendKeys({"End"});
    now = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 23, "13000000"); });
    EXPECT_EQ(now.rowText(23).substr(0, 9), "13000000 ") << paneText(now);
    EXPECT_EQ(now.rowText(22).substr(0, 9), "12999999 ");

    std::string processId = *pid;
    while (!processId.empty() && processId.back() == '\n') processId.pop_back();
    const long peak = peakResidentKilobytes(processId);
    ASSERT_GT(peak, 0);
    // Fixed memory: the 100 MB take no more than ten lines do. The sanitizers' shadow
    // and their data for every check in the binary are no memory of the program's, so
    // under them only that difference is checked.
    const long small = peakWithTenLines();
    ASSERT_GT(small, 0);
    EXPECT_LT(peak - small, 1024) << peak << " kB at the peak, " << small << " kB for ten lines";
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(peak, 16 * 1024) << "kB at the peak";
#endif
    // The copy is unlinked: nothing of it is left in TMPDIR, even while it is viewed.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_TRUE(entry.path().filename() == "pid") << entry.path();

    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(StandardInput, APipeThatStaysOpenIsViewedOnEscWithWhatHasCome) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    TmuxPane pane(80, 25,
                  std::string("(printf 'first line\\nsecond line\\n'; exec sleep 600) | { ") + QEL_TERMINAL_PATH +
                      " -; echo $? > status; }; exec sleep 600",
                  folder.path());
    // The count of what has come so far, while the input is still open.
    PaneScreen now = pane.waitFor([](const PaneScreen& screen) {
        return paneText(screen).find("standard input: 23 bytes") != std::string::npos;
    });
    ASSERT_NE(paneText(now).find("standard input: 23 bytes"), std::string::npos) << paneText(now);
    EXPECT_NE(paneText(now).find("Esc"), std::string::npos);
    pane.sendKeys({"Escape"});
    now = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "/dev/stdin"); });
    ASSERT_TRUE(rowHas(now, 0, "/dev/stdin")) << paneText(now);
    EXPECT_EQ(now.rowText(1).substr(0, 11), "first line ");
    EXPECT_EQ(now.rowText(2).substr(0, 12), "second line ");
    EXPECT_EQ(now.rowText(3).find_first_not_of(' '), std::string::npos);
    // Keys go on coming from the terminal: the view's own Esc ends the run.
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(StandardInput, InputThatCannotBeKeptGivesOneLineAnd255AndNoView) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("plain-file", "not a folder\n");
    const struct {
        const char* name;
        std::string setUp;  // shell words before the pipeline
        std::string tmpdir;
        std::string expected;  // in the one line
        std::string arguments = "-";
    } cases[] = {
        {"TMPDIR missing", "", (folder.path() / "missing").string(), "cannot make a temporary file"},
        {"TMPDIR a file", "", (folder.path() / "plain-file").string(), "cannot make a temporary file"},
        // A value is shown escaped: its controls never act on the terminal.
        {"TMPDIR with escapes", "", (folder.path() / "gone\x1b]0;title\x07\x1b[2J").string(),
         "gone\\x1B]0;title\\x07\\x1B[2J (TMPDIR)"},
        // A file size limit stands for a disk that fills up: the write fails half-way.
        {"file size limit", "ulimit -f 64;", folder.path().string(), "cannot keep standard input"},
        // A file of /proc lists no size and is copied for its view; this one is far larger
        // than the limit's 512 bytes. Its name, from the shell's *, is shown escaped.
        {"a file that cannot be copied, by a name with escapes",
         "ulimit -f 1; ln -sf /proc/self/smaps \"$(printf 'maps\\033[2J')\";", folder.path().string(),
         "maps\\x1B[2J: cannot keep a copy for the view", "maps*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.path() / "status");
        TmuxPane pane(80, 25,
                      c.setUp + " seq 1 2000000 | " + QEL_TERMINAL_PATH + " " + c.arguments +
                          " 2> errors; echo $? > status; exec sleep 600",
                      folder.path(), {{"TMPDIR", c.tmpdir}});
        const auto status = terminal_tests::waitForFile(folder.path() / "status", std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, "255\n");
        const std::string errors = testing_support::readFile(folder.path() / "errors");
        EXPECT_EQ(errors.rfind("qel: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        for (const char byte : errors.substr(0, errors.size() - 1))
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << static_cast<int>(byte) << " in " << errors;
        const PaneScreen now = pane.screen();
        EXPECT_EQ(paneText(now).find("/dev/stdin"), std::string::npos) << paneText(now);
        EXPECT_TRUE(now.cursorVisible);
    }
}

TEST(StandardInput, DashOnATerminalIsRefusedAndNoArgumentGivesTheAboutText) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    TmuxPane pane(80, 25,
                  std::string(QEL_TERMINAL_PATH) + " - 2> errors; echo $? > status; " + QEL_TERMINAL_PATH +
                      " > about; exec sleep 600",
                  folder.path());
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "255"));
    EXPECT_EQ(testing_support::readFile(folder.path() / "errors"),
              "qel: standard input is the terminal; name a file to view, or pipe the text in\n");
    const auto about = terminal_tests::waitForFile(folder.path() / "about");
    ASSERT_TRUE(about.has_value());
    EXPECT_EQ(about->find("/dev/stdin"), std::string::npos);
    EXPECT_NE(about->find("QEL"), std::string::npos) << *about;
}

TEST(StandardInput, AWholeRegularFileOnStandardInputIsViewedInPlace) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", "from a file on standard input\n");
    // No copy is made: a TMPDIR that could take none does not matter.
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " < notes.txt; echo $? > status; exec sleep 600",
                  folder.path(), {{"TMPDIR", (folder.path() / "missing").string()}});
    const PaneScreen now = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "/dev/stdin"); });
    ASSERT_TRUE(rowHas(now, 0, "/dev/stdin")) << paneText(now);
    EXPECT_EQ(now.rowText(1).rfind("from a file on standard input", 0), 0u);
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(StandardInput, AProcFileThatListsNoSizeIsViewedFromACopy) {
    SKIP_WITHOUT_TMUX();
    if (!std::filesystem::exists("/proc/cpuinfo")) GTEST_SKIP() << "no /proc/cpuinfo here";
    TempDir folder;
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " /proc/cpuinfo; echo $? > status; exec sleep 600",
                  folder.path());
    const PaneScreen now = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "/dev/fd/"); });
    ASSERT_TRUE(rowHas(now, 0, "/dev/fd/")) << paneText(now);
    // /proc/cpuinfo starts with its first processor's number (on x86 and arm alike).
    EXPECT_EQ(now.rowText(1).rfind("processor", 0), 0u) << paneText(now);
    pane.sendKeys({"Escape"});
    ASSERT_TRUE(terminal_tests::waitForFile(folder.path() / "status").has_value());
}

TEST(Options, HelpAndVersionNeedNoTerminalAndReportAFailedWrite) {
    // Started without a controlling terminal at all.
    int status = -1;
    const std::string help =
        terminal_tests::runCapturing({"setsid", "-w", QEL_TERMINAL_PATH, "--help"}, &status, {"TERM=dumb"});
    EXPECT_EQ(status, 0);
    for (const char* part : {"Usage: qel FILESPEC", "qel -", "'*F'", "'*Z'", "'*D'", "COL ROW WIDTH COUNT", "Alt-L",
                             "Alt-P", "Esc", "Ctrl-L", "TERM", "QEL_CHARSET", "QEL_TIMEOUT", "QEL_EXTRAS",
                             "QEL_PRINTER", "ESCDELAY", "TMPDIR", "./--help"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    const std::string shortHelp = terminal_tests::runCapturing({"setsid", "-w", QEL_TERMINAL_PATH, "-h"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shortHelp, help);
    const std::string version = terminal_tests::runCapturing({"setsid", "-w", QEL_TERMINAL_PATH, "--version"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::regex_match(version, std::regex("qel [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << version;

    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const std::string full = terminal_tests::runCapturing(
            {"sh", "-c", std::string(QEL_TERMINAL_PATH) + " " + option + " 2>&1 >/dev/full"}, &status);
        EXPECT_EQ(status, 255);
        EXPECT_EQ(full, "qel: cannot write standard output: No space left on device\n");
    }
}

TEST(Options, AFileNamedLikeAnOptionIsViewedByItsPath) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("--help", "a file called --help\n");
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " ./--help; echo $? > status; exec sleep 600",
                  folder.path());
    const PaneScreen now = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "./--help"); });
    ASSERT_TRUE(rowHas(now, 0, "./--help")) << paneText(now);
    EXPECT_EQ(now.rowText(1).substr(0, 20), "a file called --help");
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(Refusals, TheMenuPickerWithoutReadBackLeavesTheMenuAndIsNotHiddenByWhatFollows) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // A terminal that no read-back knows: tmux's own variables are taken away.
    const std::filesystem::path script = folder.write("menu.sh",
                                                      "#!/bin/sh\n"
                                                      "unset TMUX TMUX_PANE STY KITTY_WINDOW_ID WEZTERM_PANE\n"
                                                      "export TERM=xterm\n"
                                                      "clear\n"
                                                      "printf '\\n\\n     Backup\\n     Restore\\n     Quit'\n"
                                                      "\"$QEL\" '*5 2 10 3'\n"
                                                      "echo \"status $?\"\n"
                                                      "exec sleep 600\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
    const PaneScreen now =
        pane.waitFor([](const PaneScreen& screen) { return paneText(screen).find("status 255") != std::string::npos; });
    ASSERT_NE(paneText(now).find("status 255"), std::string::npos) << paneText(now);
    // The menu as written, the refusal on the three rows below its last item (the cursor
    // stood at that item's end), and the script's next output below the refusal.
    EXPECT_EQ(now.rowText(4).substr(0, 10), "     Quit ") << paneText(now);
    EXPECT_EQ(now.rowText(5).rfind("qel: the menu picker needs to read this terminal's screen", 0), 0u)
        << paneText(now);
    for (const char* where : {"tmux", "GNU screen", "kitty", "WezTerm", "Linux console"})
        EXPECT_NE(now.rowText(6).find(where), std::string::npos) << where << "\n" << paneText(now);
    EXPECT_NE(now.rowText(7).find("qel-host --needed && exec qel-host --script"), std::string::npos) << paneText(now);
    EXPECT_EQ(now.rowText(8).substr(0, 11), "status 255 ");
}

TEST(AltKeys, InsideGnuScreenAltPPrintsAndAltLAltMQuits) {
    SKIP_WITHOUT_TMUX();
    if (std::system("command -v screen >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU screen is not installed (scripts/ensure-tools.sh installs it)";
    TempDir folder;
    const testing_support::SimResult sim = testing_support::writePrintingFixture(folder);
    ASSERT_EQ(sim.exitStatus, 0) << sim.errorOutput;
    const std::filesystem::path script = folder.write(
        "view.sh", "#!/bin/sh\nPATH=\"$PWD/bin:$PATH\" \"$QEL\" notes.txt; echo $? > status; exec sleep 600\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string session = "qel-alt-" + std::to_string(::getpid());
    TmuxPane pane(80, 25, "exec screen -c /dev/null -U -S " + session + " " + script.string(), folder.path(),
                  {{"QEL", QEL_TERMINAL_PATH}});
    const PaneScreen shown = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "notes.txt"); });
    ASSERT_TRUE(rowHas(shown, 0, "notes.txt")) << paneText(shown);
    pane.sendKeys({"M-p"});
    const PaneScreen echoing = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 0, "printer: on"); });
    EXPECT_TRUE(rowHas(echoing, 0, "printer: on")) << paneText(echoing);
    pane.sendKeys({"M-l", "M-m"});
    const auto status = terminal_tests::waitForFile(folder.path() / "status");
    ASSERT_TRUE(status.has_value()) << "Alt-L then Alt-M did not end the run\n" << paneText(pane.screen());
    EXPECT_EQ(*status, "0\n");
    const auto printed = terminal_tests::waitForFile(folder.path() / "printed");
    ASSERT_TRUE(printed.has_value()) << "Alt-P printed nothing";
    EXPECT_EQ(*printed, testing_support::readFile(folder.path() / "expected"));
    std::system(("screen -S " + session + " -X quit >/dev/null 2>&1").c_str());
}

// How often needle stands in text.
std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

TEST(AltKeys, TheAltAsEscModesArePutBackOnEveryWayOut) {
    SKIP_WITHOUT_TMUX();
    const std::string set = "\x1b[?1036;1039s\x1b[?1036;1039h", back = "\x1b[?1036;1039r";
    const struct {
        const char* name;
        std::vector<std::string> signals;  // sent to qel in turn once it shows the file
        bool escAfter;                     // then Esc ends the view
        std::string status;
        std::size_t sets;
    } cases[] = {
        {"Esc", {}, true, "0\n", 1},
        {"SIGTERM", {"TERM"}, false, "143\n", 1},
        {"SIGHUP", {"HUP"}, false, "129\n", 1},
        // A stop gives the terminal back as it was; going on takes the modes again.
        {"stop and continue", {"TSTP", "CONT"}, true, "0\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        folder.write("notes.txt", "some text\n");
        TmuxPane pane(80, 25,
                      "while [ ! -e go ]; do sleep 0.05; done; " + std::string(QEL_TERMINAL_PATH) +
                          " notes.txt & echo $! > pid; wait $!; echo $? > status; exec sleep 600",
                      folder.path());
        pane.recordOutput(folder.path() / "output");
        folder.write("go", "");
        const auto pid = terminal_tests::waitForFile(folder.path() / "pid");
        ASSERT_TRUE(pid.has_value());
        const std::string processId = pid->substr(0, pid->find('\n'));
        const PaneScreen shown = pane.waitFor([](const PaneScreen& screen) { return rowHas(screen, 1, "some text"); });
        ASSERT_TRUE(rowHas(shown, 1, "some text")) << paneText(shown);
        for (const std::string& signal : c.signals) {
            terminal_tests::runCapturing({"kill", "-" + signal, processId});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (c.escAfter) pane.sendKeys({"Escape"});
        const auto status = terminal_tests::waitForFile(folder.path() / "status");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, c.status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string output = testing_support::readFile(folder.path() / "output");
        EXPECT_EQ(occurrences(output, set), c.sets);
        EXPECT_EQ(occurrences(output, back), c.sets);
        // Each time the modes are taken they are put back before anything else takes
        // them, and the last thing of the run is putting them back.
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.sets; ++i) {
            const std::size_t taken = output.find(set, at), given = output.find(back, at);
            ASSERT_NE(taken, std::string::npos);
            ASSERT_NE(given, std::string::npos);
            EXPECT_LT(taken, given);
            at = given + back.size();
        }
        EXPECT_EQ(output.find(set, at), std::string::npos);
    }
}

}  // namespace
