// qel on a real terminal: runs in a tmux pane of exactly 80 x 25, where after every key
// the pane's text, colours and cursor must be what qel-sim's dump shows for the same
// keys; and the batch commands, the refusals and the signals as a user meets them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/terminal/readback.h"
#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::Dump;
using testing_support::TempDir;

// The glyphs of a dump row, one per cell.
std::vector<std::string> glyphsOf(const std::string& row) {
    std::vector<std::string> glyphs;
    for (std::size_t i = 0; i < row.size();) {
        const auto byte = static_cast<unsigned char>(row[i]);
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        glyphs.push_back(row.substr(i, length));
        i += length;
    }
    return glyphs;
}

// What differs between the pane and the dump, empty when nothing does. A blank shows
// only its background; every other cell its glyph, colours and blink. explicitColours:
// every cell must have been given its colours (a full-screen view paints all of them).
// The erased blanks that end a row are not in tmux's capture; only their being blank
// is checked (the screen writer's own tests check their colours). On a pane of fewer
// rows, pane row r is compared with the dump's row r + top.
std::string differences(const PaneScreen& pane, const Dump& dump, bool explicitColours, int top = 0,
                        int paneRows = 25) {
    std::ostringstream out;
    int count = 0;
    for (int row = top; row < 25 && row - top < paneRows; ++row) {
        const std::vector<std::string> glyphs = glyphsOf(dump.screen[static_cast<std::size_t>(row)]);
        for (int column = 0; column < 80; ++column) {
            const terminal_tests::PaneCell& cell =
                pane.cells[static_cast<std::size_t>(row - top)][static_cast<std::size_t>(column)];
            const std::string want =
                static_cast<std::size_t>(column) < glyphs.size() ? glyphs[static_cast<std::size_t>(column)] : " ";
            const std::uint8_t attribute =
                dump.attributes[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const std::uint8_t shown = terminal::attributeOf(cell.style);
            const bool blank = want == " ";
            bool same = cell.glyph == want && (blank ? ((shown ^ attribute) & 0x70) == 0 : shown == attribute);
            if (explicitColours && cell.style.background == terminal::TerminalColour{}) same = false;
            if (!cell.reported) same = blank;
            if (!same && count++ < 6)
                out << "  row " << row << " column " << column << ": pane '" << cell.glyph << "' attribute " << std::hex
                    << int{shown}
                    << (cell.style.background == terminal::TerminalColour{} ? " (default background)" : "")
                    << ", dump '" << want << "' attribute " << int{attribute} << std::dec << "\n";
        }
    }
    const bool visible = (dump.shape & 0x2000) == 0;
    if (pane.cursorVisible != visible)
        out << "  cursor " << (pane.cursorVisible ? "shown" : "hidden") << ", dump shape " << std::hex << dump.shape
            << std::dec << "\n";
    else if (visible && (pane.cursorColumn != static_cast<int>(dump.cursorColumn) ||
                         pane.cursorRow != static_cast<int>(dump.cursorRow) - top))
        out << "  cursor at " << pane.cursorColumn << "," << pane.cursorRow << ", dump " << dump.cursorColumn << ","
            << dump.cursorRow << "\n";
    if (count > 6) out << "  and " << count - 6 << " cells more\n";
    return out.str();
}

// A file of ordinary lines and of everything else a file can hold: tabs, bytes of the
// PC's graphic set, control bytes (Esc among them), lines wider than the screen. Some
// 40 KB, so that paging down crosses the store's chunk loads.
std::string mixedFile() {
    std::string text;
    const char* const words[] = {"alpha", "beta", "gamma", "delta", "chunk", "store", "line", "page", "screen", "text"};
    for (int line = 1; line <= 800; ++line) {
        std::string row = "line " + std::to_string(line) + ":";
        const int length = 20 + (line * 37) % 60;
        int word = line;
        while (static_cast<int>(row.size()) < length) row += std::string(" ") + words[word++ % 10];
        if (line % 17 == 0) row += "\tafter a tab\tand another";
        if (line % 23 == 0) row += " \x82t\x82 \xC9\xCD\xCD\xBB \xB0\xB1\xB2 \x01\x02\x1B[31m\x07\x7F";
        if (line % 41 == 0) row += std::string(70, '-') + " far right end";
        if (line == 530) row += " the needle is here";
        text += row + (line % 50 == 0 ? "\r\n" : "\n");
    }
    return text;
}

struct Step {
    std::string simKeys;                // in qel-sim's key script
    std::vector<std::string> tmuxKeys;  // by tmux's names
    std::string typed;                  // sent as text after the keys
};

// Runs qel in the pane and qel-sim beside it on the same file with the same keys, and
// compares the pane with the dump before the first key and after each. The simulator's
// dumps show every byte as its CP437 glyph, so qel is asked to do the same.
// seen: a text the first capture must hold, which shows the colour forms in use.
// paneRows: on 24 the pane shows the dump's rows 1 to 24, and its title the header.
void expectSameAsSimulator(const std::vector<Step>& steps,
                           std::vector<std::pair<std::string, std::string>> environment = {},
                           const std::string& finalStatus = "", const std::string& seen = "", int paneRows = 25) {
    environment.emplace_back("QEL_CHARSET", "cp437");
    TempDir folder;
    folder.write("notes.txt", mixedFile());
    std::string script = "snap";
    for (const Step& step : steps) script += " " + step.simKeys + " snap";
    const testing_support::SimResult sim = testing_support::runSim({"notes.txt", "--keys", script}, folder.path());
    // A dump before the first key and after each; when the last key ends the run, its
    // dump is the exit's, which the pane is not compared with.
    ASSERT_GE(sim.dumps.size(), steps.size() + 1) << sim.errorOutput;

    const int top = paneRows < 25 ? 25 - paneRows : 0;
    TmuxPane pane(80, paneRows,
                  std::string("echo \"$TERM $COLORTERM $QEL_CHARSET\" > environment; ") + QEL_TERMINAL_PATH +
                      " notes.txt; echo $? > status; exec sleep 600",
                  folder.path(), environment);
    for (const auto& [name, value] : environment) {
        const auto seenThere = terminal_tests::waitForFile(folder.path() / "environment");
        ASSERT_TRUE(seenThere.has_value());
        EXPECT_NE(seenThere->find(value), std::string::npos) << name << " in the pane: " << *seenThere;
    }
    for (std::size_t i = 0; i <= steps.size(); ++i) {
        const Dump& want = sim.dumps[i];
        if (want.status.rfind("exit", 0) == 0) break;
        std::string found;
        const PaneScreen pane_now = pane.waitFor([&](const PaneScreen& now) {
            found = differences(now, want, true, top, paneRows);
            return found.empty();
        });
        ASSERT_EQ(found, "") << "after " << (i == 0 ? std::string("start") : "'" + steps[i - 1].simKeys + "'") << "\n"
                             << paneText(pane_now);
        if (i == 0 && !seen.empty()) {
            EXPECT_NE(pane.capture().find(seen), std::string::npos) << seen;
        }
        if (top > 0) {
            // The header row, its gaps made two blanks, is the title.
            std::string header = want.screen[0];
            while (header.find("   ") != std::string::npos) header.replace(header.find("   "), 3, "  ");
            while (!header.empty() && header.back() == ' ') header.pop_back();
            EXPECT_EQ(pane.title(), header) << "after step " << i;
        }
        if (i == steps.size()) break;
        if (!steps[i].tmuxKeys.empty()) pane.sendKeys(steps[i].tmuxKeys);
        if (!steps[i].typed.empty()) pane.sendText(steps[i].typed);
    }
    if (!finalStatus.empty()) {
        const auto status = terminal_tests::waitForFile(folder.path() / "status");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, finalStatus + "\n");
    }
}

TEST(TerminalView, PaneShowsWhatTheSimulatorDumpsAfterEveryKey) {
    SKIP_WITHOUT_TMUX();
    std::vector<Step> steps;
    steps.push_back({"Down", {"Down"}, ""});
    steps.push_back({"Down", {"Down"}, ""});
    // Pages down across the store's chunk loads, and lines down among them.
    for (int i = 0; i < 9; ++i) steps.push_back({"PgDn", {"NPage"}, ""});
    for (int i = 0; i < 3; ++i) steps.push_back({"Down", {"Down"}, ""});
    steps.push_back({"Up", {"Up"}, ""});
    steps.push_back({"Right", {"Right"}, ""});
    steps.push_back({"Right", {"Right"}, ""});
    steps.push_back({"Left", {"Left"}, ""});
    steps.push_back({"End", {"End"}, ""});
    steps.push_back({"PgUp", {"PPage"}, ""});
    steps.push_back({"Home", {"Home"}, ""});
    // A find, its pattern typed in the command field, and the match shown highlighted.
    steps.push_back({"F", {"F"}, ""});
    steps.push_back({"'needle'", {}, "needle"});
    steps.push_back({"Enter", {"Enter"}, ""});
    steps.push_back({"F1", {"F1"}, ""});
    steps.push_back({"Esc", {"Escape"}, ""});
    expectSameAsSimulator(steps);
}

TEST(TerminalView, ExactPaletteWhereTheTerminalSaysTrueColour) {
    SKIP_WITHOUT_TMUX();
    expectSameAsSimulator({{"PgDn", {"NPage"}, ""},
                           {"Down", {"Down"}, ""},
                           {"Right", {"Right"}, ""},
                           {"Alt-L", {"M-l"}, ""},
                           {"Alt-M", {"M-m"}, ""}},
                          {{"COLORTERM", "truecolor"}}, "0", "\x1b[38;2;170;0;0m");
}

TEST(TerminalView, LinuxConsoleFormsShowTheSame) {
    SKIP_WITHOUT_TMUX();
    // tmux carries out the Linux console's forms too: scrolls by IL and DL, bright as bold.
    expectSameAsSimulator({{"Down", {"Down"}, ""},
                           {"PgDn", {"NPage"}, ""},
                           {"Up", {"Up"}, ""},
                           {"F1", {"F1"}, ""},
                           {"Esc", {"Escape"}, ""},
                           {"Esc", {"Escape"}, ""}},
                          {{"TERM", "linux"}}, "0");
}

TEST(TerminalView, AltPPrintsThroughTheSpooler) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", mixedFile());
    // A stand-in lp that keeps what it is given.
    const std::filesystem::path bin = folder.path() / "bin";
    const std::filesystem::path lp = folder.write("bin/lp", "#!/bin/sh\ncat >> \"$PWD/printed\"\n");
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
    const testing_support::SimResult sim =
        testing_support::runSim({"notes.txt", "--keys", "snap Alt-P snap Down snap Down snap Esc", "--printer",
                                 (folder.path() / "expected").string()},
                                folder.path());
    ASSERT_EQ(sim.dumps.size(), 5u) << sim.errorOutput;

    TmuxPane pane(
        80, 25,
        "PATH=\"" + bin.string() + ":$PATH\" " + QEL_TERMINAL_PATH + " notes.txt; echo $? > status; exec sleep 600",
        folder.path(), {{"QEL_CHARSET", "cp437"}});
    const std::vector<std::vector<std::string>> keys{{"M-p"}, {"Down"}, {"Down"}};
    for (std::size_t i = 0; i < 4; ++i) {
        std::string found;
        const PaneScreen now = pane.waitFor([&](const PaneScreen& screen) {
            found = differences(screen, sim.dumps[i], true);
            return found.empty();
        });
        ASSERT_EQ(found, "") << "step " << i << "\n" << paneText(now);
        if (i < keys.size()) pane.sendKeys(keys[i]);
    }
    pane.sendKeys({"Escape"});
    ASSERT_TRUE(terminal_tests::waitForFile(folder.path() / "status").has_value());
    const auto printed = terminal_tests::waitForFile(folder.path() / "printed");
    ASSERT_TRUE(printed.has_value()) << "lp was given nothing";
    EXPECT_EQ(*printed, testing_support::readFile(folder.path() / "expected"));
}

using testing_support::menuScript;

TEST(TerminalBatch, MenuChoiceIsTheExitStatusAndStaysMarked) {
    SKIP_WITHOUT_TMUX();
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        TempDir folder;
        const std::filesystem::path script = folder.write("menu.sh", menuScript);
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
        // The first item is highlighted: 07h with the mask 18h is bright white on blue.
        auto attributeAt = [](const PaneScreen& screen, int row, int column) {
            return terminal::attributeOf(
                screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].style);
        };
        PaneScreen now = pane.waitFor([&](const PaneScreen& screen) { return attributeAt(screen, 2, 5) == 0x1F; });
        ASSERT_EQ(attributeAt(now, 2, 5), 0x1F) << paneText(now);
        pane.sendKeys({"Down"});
        now = pane.waitFor([&](const PaneScreen& screen) { return attributeAt(screen, 3, 5) == 0x1F; });
        ASSERT_EQ(attributeAt(now, 3, 5), 0x1F) << paneText(now);
        // The item the bar left is back in the PC's plain colours, which are the
        // terminal's own: no explicit grey on black.
        EXPECT_EQ(now.cells[2][5].style, terminal::CellStyle{}) << "the item the bar left is not in default colours";
        pane.sendKeys({cancel ? "Escape" : "Enter"});
        const auto status = terminal_tests::waitForFile(folder.path() / "status");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, cancel ? "0\n" : "2\n");
        now = pane.screen();
        EXPECT_EQ(now.rowText(3).substr(5, 7), "Restore");
        // Chosen, the item keeps its mark: blink and bright flipped, over its whole width.
        for (int column = 5; column < 15; ++column)
            EXPECT_EQ(attributeAt(now, 3, column) & 0x8F, cancel ? 0x07 : 0x8F) << column;
        EXPECT_TRUE(now.cursorVisible);
    }
}

// The same script inside GNU screen, which gives the screen back as text only: the
// items are found by their text, and the choice is the exit status.
TEST(TerminalBatch, MenuInsideGnuScreen) {
    SKIP_WITHOUT_TMUX();
    if (std::system("command -v screen >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU screen is not installed (scripts/ensure-tools.sh installs it)";
    // On 24 rows too, where the hardcopy holds the rows the window has.
    for (const auto& [byHotkey, rows] : {std::pair{false, 25}, std::pair{true, 25}, std::pair{true, 24}}) {
        SCOPED_TRACE(std::string(byHotkey ? "hotkey" : "arrows") + " on " + std::to_string(rows) + " rows");
        TempDir folder;
        const std::filesystem::path script = folder.write("menu.sh", menuScript);
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const std::string session =
            "qel-menu-" + std::to_string(::getpid()) + (byHotkey ? "h" : "a") + std::to_string(rows);
        TmuxPane pane(80, rows, "exec screen -c /dev/null -U -S " + session + " " + script.string(), folder.path(),
                      {{"QEL", QEL_TERMINAL_PATH}});
        const PaneScreen shown =
            pane.waitFor([](const PaneScreen& screen) { return screen.rowText(4).find("Quit") != std::string::npos; });
        ASSERT_NE(shown.rowText(3).find("Restore"), std::string::npos) << paneText(shown);
        // The picker has read the screen and waits for its key once the first item is
        // highlighted.
        const PaneScreen waiting = pane.waitFor(
            [](const PaneScreen& screen) { return terminal::attributeOf(screen.cells[2][5].style) == 0x1F; });
        ASSERT_EQ(terminal::attributeOf(waiting.cells[2][5].style), 0x1F) << paneText(waiting);
        if (byHotkey) {
            pane.sendKeys({"q"});
        } else {
            pane.sendKeys({"Down", "Down"});
            pane.sendKeys({"Enter"});
        }
        const auto status = terminal_tests::waitForFile(folder.path() / "status");
        ASSERT_TRUE(status.has_value()) << paneText(pane.screen());
        EXPECT_EQ(*status, "3\n");
        std::system(("screen -S " + session + " -X quit >/dev/null 2>&1").c_str());
    }
}

TEST(TerminalBatch, FunctionKeyWaitEndsWithTheKeysNumber) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " '*F'; echo $? > status; exec sleep 600", folder.path());
    // Until the key comes, the cursor is hidden and nothing else is drawn.
    const PaneScreen waiting = pane.waitFor([](const PaneScreen& screen) { return !screen.cursorVisible; });
    ASSERT_FALSE(waiting.cursorVisible);
    pane.sendKeys({"a", "Down", "F11", "S-F2"});  // none of these is F1 to F10 unshifted
    pane.sendKeys({"F7"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "7"));
    EXPECT_TRUE(pane.screen().cursorVisible);
}

TEST(TerminalBatch, DissolveLeavesTheWholeAreaGreyBlanks) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    const std::filesystem::path script = folder.write(
        "dissolve.sh",
        "#!/bin/sh\nprintf '\\033[44;93mSome text in colour\\033[m\\n\\342\\224\\214\\342\\224\\200 lines \\303\\251\\n'\n"
        "\"$QEL\" '*D'\necho $? > status\nexec sleep 600\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
    const auto status = terminal_tests::waitForFile(folder.path() / "status", std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, "0\n");
    const PaneScreen now = pane.screen();
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const auto& cell = now.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            ASSERT_EQ(cell.glyph, " ") << row << "," << column << "\n" << paneText(now);
            // Grey blanks are 07h, the terminal's own colours.
            if (cell.reported) {
                ASSERT_EQ(cell.style.background, terminal::TerminalColour{}) << row << "," << column;
            }
        }
}

TEST(TerminalRefusal, SmallerPaneGetsOneLineAndStatus255) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", "some text\n");
    TmuxPane pane(79, 24, std::string(QEL_TERMINAL_PATH) + " notes.txt 2> errors; echo $? > status; exec sleep 600",
                  folder.path());
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "255"));
    EXPECT_EQ(testing_support::readFile(folder.path() / "errors"),
              "qel: needs a terminal of at least 80 x 24; this one is 79 x 24\n");
    // Nothing was drawn and the cursor was not touched.
    const PaneScreen now = pane.screen();
    EXPECT_EQ(paneText(now).find_first_not_of(" \n"), std::string::npos) << paneText(now);
    EXPECT_TRUE(now.cursorVisible);
    EXPECT_EQ(now.cursorRow, 0);
    EXPECT_EQ(now.cursorColumn, 0);
}

TEST(TerminalRefusal, DumbTerminalAndNoTerminalAreRefused) {
    TempDir folder;
    folder.write("notes.txt", "some text\n");
    std::string errors;
    // Started with no controlling terminal at all (setsid), and on TERM=dumb.
    int status = 0;
    const std::string noTerminal = terminal_tests::runCapturing(
        {"setsid", "-w", "sh", "-c", std::string(QEL_TERMINAL_PATH) + " notes.txt 2>&1"}, &status, {"TERM=xterm"});
    EXPECT_EQ(status, 255);
    EXPECT_EQ(noTerminal.rfind("qel: needs a terminal to run on; this process has none", 0), 0u) << noTerminal;
    EXPECT_EQ(std::count(noTerminal.begin(), noTerminal.end(), '\n'), 1);
    const std::string dumb = terminal_tests::runCapturing(
        {"sh", "-c", std::string(QEL_TERMINAL_PATH) + " notes.txt 2>&1"}, &status, {"TERM=dumb"});
    EXPECT_EQ(status, 255);
    EXPECT_EQ(
        dumb,
        "qel: needs a terminal that can move the cursor and show colours (xterm, tmux, linux, ...); TERM is dumb\n");
}

TEST(TerminalSignals, AnEndingSignalDuringAViewLeavesTheTerminalSane) {
    SKIP_WITHOUT_TMUX();
    // kill's default, one a program may send its own kind, and the one of timeout -s ALRM.
    for (const int number : {SIGTERM, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(::strsignal(number));
        TempDir folder;
        folder.write("notes.txt", mixedFile());
        // The view runs as a job of the script, which tells its process id and, afterwards,
        // its status and the terminal's settings.
        const std::filesystem::path script = folder.write(
            "view.sh",
            "#!/bin/sh\n\"$QEL\" notes.txt & echo $! > pid\nwait $!\necho $? > status\nstty -a > settings\n"
            "exec sleep 600\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
        const PaneScreen viewing =
            pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).rfind("QEL notes.txt", 0) == 0; });
        ASSERT_EQ(viewing.rowText(0).rfind("QEL notes.txt", 0), 0u) << paneText(viewing);
        const auto pid = terminal_tests::waitForFile(folder.path() / "pid");
        ASSERT_TRUE(pid.has_value());
        ASSERT_EQ(::kill(std::stoi(*pid), number), 0);
        const auto status = terminal_tests::waitForFile(folder.path() / "status");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, std::to_string(128 + number) + "\n");
        const auto settings = terminal_tests::waitForFile(folder.path() / "settings");
        ASSERT_TRUE(settings.has_value());
        std::string words = " " + *settings + " ";
        std::replace(words.begin(), words.end(), '\n', ' ');
        for (const char* flag : {" icanon ", " echo ", " icrnl ", " opost ", " isig ", " ixon "})
            EXPECT_NE(words.find(flag), std::string::npos) << flag << " in\n" << *settings;
        EXPECT_TRUE(pane.screen().cursorVisible);
    }
}

TEST(TerminalSignals, CtrlZStopsWithTheTerminalBackAndFgRepaints) {
    SKIP_WITHOUT_JOB_CONTROL();
    TempDir folder;
    folder.write("notes.txt", mixedFile());
    // An interactive shell with job control and without line editing, so that at its
    // prompt the terminal is in the settings qel found.
    TmuxPane pane(80, 25, terminal_tests::jobControlShell, folder.path(), {{"PS1", "$ "}});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).rfind("$", 0) == 0; });
    pane.sendText(std::string(QEL_TERMINAL_PATH) + " notes.txt");
    pane.sendKeys({"Enter"});
    auto viewing = [](const PaneScreen& screen) {
        return screen.rowText(0).rfind("QEL notes.txt", 0) == 0 && screen.rowText(1).rfind("line 1:", 0) == 0;
    };
    ASSERT_TRUE(viewing(pane.waitFor(viewing))) << paneText(pane.screen());
    const int terminalDescriptor = ::open(pane.terminalPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalDescriptor, 0);
    auto canonical = [&] {
        termios settings{};
        ::tcgetattr(terminalDescriptor, &settings);
        return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    };
    EXPECT_FALSE(canonical());
    pane.sendKeys({"C-z"});
    // Stopped: the shell has the terminal as qel found it, cursor shown.
    const PaneScreen stopped = pane.waitFor([](const PaneScreen& screen) {
        for (int row = 0; row < 25; ++row)
            if (screen.rowText(row).find("Stopped") != std::string::npos) return true;
        return false;
    });
    EXPECT_NE(paneText(stopped).find("Stopped"), std::string::npos) << paneText(stopped);
    EXPECT_TRUE(canonical());
    EXPECT_TRUE(stopped.cursorVisible);
    // Whatever else used the terminal meanwhile is painted over on return.
    pane.sendText("clear; echo something else was here; fg");
    pane.sendKeys({"Enter"});
    const PaneScreen back = pane.waitFor(viewing);
    EXPECT_TRUE(viewing(back)) << paneText(back);
    EXPECT_EQ(paneText(back).find("something else"), std::string::npos) << paneText(back);
    EXPECT_FALSE(canonical());
    // And the keys work as before.
    pane.sendKeys({"Down"});
    const PaneScreen down =
        pane.waitFor([](const PaneScreen& screen) { return screen.rowText(1).rfind("line 2:", 0) == 0; });
    EXPECT_EQ(down.rowText(1).rfind("line 2:", 0), 0u) << paneText(down);
    pane.sendKeys({"Escape"});
    pane.waitFor([&](const PaneScreen&) { return canonical(); });
    pane.sendText("echo $? > status");
    pane.sendKeys({"Enter"});
    const auto exitStatus = terminal_tests::waitForFile(folder.path() / "status");
    ASSERT_TRUE(exitStatus.has_value());
    EXPECT_EQ(*exitStatus, "0\n");
    ::close(terminalDescriptor);
}

// Run from a script, the script's shell stops at the same Ctrl-Z and the interactive
// shell takes the terminal back at once; after fg the run goes on and ends as asked.
TEST(TerminalSignals, CtrlZAndFgUnderAScriptsShellGoOn) {
    SKIP_WITHOUT_JOB_CONTROL();
    TempDir folder;
    TmuxPane pane(80, 25, terminal_tests::jobControlShell, folder.path(), {{"PS1", "$ "}});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).rfind("$", 0) == 0; });
    const auto says = [](const std::string& text) {
        return [text](const PaneScreen& screen) { return paneText(screen).find(text) != std::string::npos; };
    };
    // The stop comes a moment after the start, as a person's would.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string ended = "ended-" + std::to_string(round) + " 3";
        pane.sendText("clear; sh -c '" + std::string(QEL_TERMINAL_PATH) + " \"*F\"; echo ended-" +
                      std::to_string(round) + " $?'");
        pane.sendKeys({"Enter"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.sendKeys({"C-z"});
        ASSERT_TRUE(says("Stopped")(pane.waitFor(says("Stopped")))) << paneText(pane.screen());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.sendText("fg");
        pane.sendKeys({"Enter"});
        pane.waitFor([](const PaneScreen& screen) { return !screen.cursorVisible; });
        pane.sendKeys({"F3"});
        ASSERT_TRUE(says(ended)(pane.waitFor(says(ended)))) << paneText(pane.screen());
    }
}
TEST(TerminalOutput, ConsoleTextGoesToStandardOutputAndTheScreenToTheTerminal) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", "some text\n");
    const testing_support::SimResult about = testing_support::runSim({}, folder.path());
    ASSERT_FALSE(about.dumps.empty());
    TmuxPane pane(80, 25,
                  std::string(QEL_TERMINAL_PATH) + " > about; " + QEL_TERMINAL_PATH + " nothing.txt > none; " +
                      QEL_TERMINAL_PATH + " notes.txt > viewed; echo $? > status; exec sleep 600",
                  folder.path());
    // The view still shows with standard output redirected.
    const PaneScreen viewing =
        pane.waitFor([](const PaneScreen& screen) { return screen.rowText(1).rfind("some text", 0) == 0; });
    ASSERT_EQ(viewing.rowText(1).rfind("some text", 0), 0u) << paneText(viewing);
    pane.sendKeys({"Escape"});
    ASSERT_TRUE(terminal_tests::waitForFile(folder.path() / "status").has_value());
    // The about text as the lines the simulator's screen shows, and nothing else.
    std::string expected;
    for (const std::string& row : about.last().screen) {
        const std::size_t end = row.find_last_not_of(' ');
        if (end != std::string::npos) expected += row.substr(0, end + 1) + "\n";
    }
    EXPECT_EQ(testing_support::readFile(folder.path() / "about"), "\n" + expected);
    EXPECT_EQ(testing_support::readFile(folder.path() / "none"), "No files match!\n");
    EXPECT_EQ(testing_support::readFile(folder.path() / "viewed"), "");
}

TEST(TerminalOutput, AClosedStandardDescriptorIsAsDevNullAndAFailedWriteIsReported) {
    SKIP_WITHOUT_TMUX();
    struct Row {
        const char* arguments;    // the about text, or "No files match!"
        const char* redirection;  // with "2> errors" added unless standard error is closed
        const char* status;
        const char* errors;
    };
    const char* const full = "qel: cannot write standard output: No space left on device\n";
    const Row rows[] = {
        {"", ">/dev/null", "0", ""},
        {"nomatch", ">/dev/null", "0", ""},
        {"", ">&-", "0", ""},
        {"nomatch", ">&-", "0", ""},
        {"", "<&- >&- 2>&-", "0", nullptr},
        {"nomatch", "<&- >&- 2>&-", "0", nullptr},
        {"", ">/dev/full", "255", full},
        {"nomatch", ">/dev/full", "255", full},
    };
    TempDir folder;
    std::string script;
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const std::string n = std::to_string(k);
        script += std::string(QEL_TERMINAL_PATH) + " " + rows[k].arguments + " " + rows[k].redirection +
                  (rows[k].errors != nullptr ? " 2> errors" + n : "") + "; echo $? > status" + n + "; ";
    }
    TmuxPane pane(80, 25, script + "echo done > finished; exec sleep 600", folder.path());
    ASSERT_TRUE(terminal_tests::waitForFile(folder.path() / "finished").has_value());
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const std::string n = std::to_string(k);
        SCOPED_TRACE(std::string("qel ") + rows[k].arguments + " " + rows[k].redirection);
        EXPECT_EQ(testing_support::readFile(folder.path() / ("status" + n)), std::string(rows[k].status) + "\n");
        if (rows[k].errors != nullptr) {
            EXPECT_EQ(testing_support::readFile(folder.path() / ("errors" + n)), rows[k].errors);
        }
    }
    // Nothing meant for standard output or error reached the terminal.
    const PaneScreen now = pane.screen();
    EXPECT_EQ(paneText(now).find_first_not_of(" \n"), std::string::npos) << paneText(now);
}

TEST(TerminalView, KeysTypedAheadAreReadAtOnce) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", mixedFile());
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " notes.txt; exec sleep 600", folder.path());
    const PaneScreen first =
        pane.waitFor([](const PaneScreen& screen) { return screen.rowText(1).rfind("line 1:", 0) == 0; });
    ASSERT_EQ(first.rowText(1).rfind("line 1:", 0), 0u) << paneText(first);
    // 200 keys in one go; were each one kept waiting for the escape delay, this would
    // take ten seconds.
    const auto start = std::chrono::steady_clock::now();
    pane.sendKeys(std::vector<std::string>(200, "Down"));
    const PaneScreen moved =
        pane.waitFor([](const PaneScreen& screen) { return screen.rowText(1).rfind("line 201:", 0) == 0; });
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(moved.rowText(1).rfind("line 201:", 0), 0u) << paneText(moved);
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(TerminalView, ResizeDrawsTheScreenAfresh) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", mixedFile());
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " notes.txt; exec sleep 600", folder.path());
    auto viewing = [](const PaneScreen& screen) {
        return screen.rowText(0).rfind("QEL notes.txt", 0) == 0 && screen.rowText(1).rfind("line 1:", 0) == 0;
    };
    ASSERT_TRUE(viewing(pane.waitFor(viewing)));
    // Something else writes over the screen; the resize that follows brings the view back.
    const int terminalDescriptor = ::open(pane.terminalPath().c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(terminalDescriptor, 0);
    const std::string scribble = "\x1b[H\x1b[2Jscribbled over";
    ASSERT_EQ(::write(terminalDescriptor, scribble.data(), scribble.size()), static_cast<ssize_t>(scribble.size()));
    ::close(terminalDescriptor);
    ASSERT_FALSE(viewing(pane.waitFor([&](const PaneScreen& screen) { return !viewing(screen); })));
    pane.resize(90, 30);
    const PaneScreen back = pane.waitFor(viewing);
    EXPECT_TRUE(viewing(back)) << paneText(back);
    EXPECT_EQ(back.rowText(24).rfind("Command:", 0), 0u) << paneText(back);
}

// A capture helper that answers with status 0 but garbage: the menu is refused as on a
// terminal that cannot be read back, nothing on the screen is marked.
TEST(TerminalBatch, MenuOverAGarbledCaptureIsRefused) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    std::string noise;
    std::uint32_t state = 7;
    for (int k = 0; k < 20000; ++k) noise.push_back(static_cast<char>((state = state * 1103515245u + 12345u) >> 16));
    folder.write("noise", noise);
    const std::filesystem::path standIn = folder.write(
        "bin/tmux",
        "#!/bin/sh\ncase \"$1\" in capture-pane) cat \"$NOISE\" ;; *) exec \"$REAL_TMUX\" \"$@\" ;; esac\n");
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    const std::filesystem::path script =
        folder.write("menu.sh",
                     "#!/bin/sh\nREAL_TMUX=$(command -v tmux) NOISE=\"$PWD/noise\" PATH=\"$PWD/bin:$PATH\"\n"
                     "export REAL_TMUX NOISE PATH\nclear\nprintf '\\n\\n     Backup\\n     Restore\\n'\n"
                     "\"$QEL\" '*5 2 10 2' 2> errors\necho $? > status\nexec sleep 600\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
    const auto status = terminal_tests::waitForFile(folder.path() / "status", std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, "255\n");
    const std::string errors = testing_support::readFile(folder.path() / "errors");
    EXPECT_EQ(errors, terminal::unreadableScreenMessage);
    const PaneScreen now = pane.screen();
    EXPECT_EQ(now.rowText(2).substr(5, 6), "Backup") << paneText(now);
    for (int column = 5; column < 15; ++column)
        EXPECT_EQ(terminal::attributeOf(now.cells[2][static_cast<std::size_t>(column)].style), 0x07) << column;
}

}  // namespace

namespace {

// What a background job might write over a full-screen program: colours left set, a
// line in the middle, and one at the bottom that scrolls the whole terminal up.
void writeBehindTheProgramsBack(TmuxPane& pane) {
    const int terminalDescriptor = ::open(pane.terminalPath().c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(terminalDescriptor, 0);
    const std::string job = "\x1b[31;42m\x1b[12;30Hbackground job: done\x1b[25;1H[1]+  Done   make\n";
    ASSERT_EQ(::write(terminalDescriptor, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    ::close(terminalDescriptor);
    const PaneScreen garbled =
        pane.waitFor([](const PaneScreen& screen) { return screen.rowText(23).rfind("[1]+  Done", 0) == 0; });
    ASSERT_EQ(garbled.rowText(23).rfind("[1]+  Done", 0), 0u) << paneText(garbled);
}

TEST(TerminalView, CtrlLRepaintsAfterAnOutsideWriteAndTheMovesAfterStayRight) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", mixedFile());
    const testing_support::SimResult sim =
        testing_support::runSim({"notes.txt", "--keys", "snap Down snap PgDn snap Right snap Up snap"}, folder.path());
    ASSERT_GE(sim.dumps.size(), 5u) << sim.errorOutput;
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " notes.txt; echo $? > status; exec sleep 600",
                  folder.path(), {{"QEL_CHARSET", "cp437"}});
    auto expectDump = [&](std::size_t i, const char* when) {
        std::string found;
        const PaneScreen now = pane.waitFor([&](const PaneScreen& screen) {
            found = differences(screen, sim.dumps[i], true);
            return found.empty();
        });
        EXPECT_EQ(found, "") << when << "\n" << paneText(now);
    };
    expectDump(0, "at the start");
    writeBehindTheProgramsBack(pane);
    pane.sendKeys({"C-l"});
    expectDump(0, "after Ctrl-L");
    // The program was given nothing: the next keys do what they always do, on a screen
    // the writer knows again.
    const std::vector<std::string> keys{"Down", "NPage", "Right", "Up"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        pane.sendKeys({keys[i]});
        expectDump(i + 1, keys[i].c_str());
    }
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(TerminalBatch, CtrlLRepaintsTheMenuOverTheScreenItReadBack) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    const std::filesystem::path script = folder.write("menu.sh", menuScript);
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
    auto attributeAt = [](const PaneScreen& screen, int row, int column) {
        return terminal::attributeOf(
            screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].style);
    };
    PaneScreen now = pane.waitFor([&](const PaneScreen& screen) { return attributeAt(screen, 2, 5) == 0x1F; });
    ASSERT_EQ(attributeAt(now, 2, 5), 0x1F) << paneText(now);
    writeBehindTheProgramsBack(pane);
    pane.sendKeys({"C-l"});
    const auto menuShown = [&](const PaneScreen& screen, int highlighted) {
        return screen.rowText(2).substr(5, 6) == "Backup" && screen.rowText(3).substr(5, 7) == "Restore" &&
               screen.rowText(4).substr(5, 4) == "Quit" && screen.rowText(11).find("background") == std::string::npos &&
               screen.rowText(23).find("Done") == std::string::npos && attributeAt(screen, highlighted, 5) == 0x1F;
    };
    now = pane.waitFor([&](const PaneScreen& screen) { return menuShown(screen, 2); });
    ASSERT_TRUE(menuShown(now, 2)) << paneText(now);
    pane.sendKeys({"Down"});
    now = pane.waitFor([&](const PaneScreen& screen) { return menuShown(screen, 3); });
    ASSERT_TRUE(menuShown(now, 3)) << paneText(now);
    EXPECT_EQ(now.cells[2][5].style, terminal::CellStyle{});
    pane.sendKeys({"Enter"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "2"));
}

// ---- terminals of other sizes ----

// On 80 x 24 a view shows the dump's rows 1 to 24: every text row and the command row
// after each key, the typed pattern and the match among them, the about screen whole,
// and the header as the pane's title.
TEST(TerminalSize, ViewOn24RowsShowsTheTextRowsAndTheCommandRow) {
    SKIP_WITHOUT_TMUX();
    expectSameAsSimulator({{"PgDn", {"NPage"}, ""},
                           {"End", {"End"}, ""},
                           {"Home", {"Home"}, ""},
                           {"F", {"F"}, ""},
                           {"'needle'", {}, "needle"},
                           {"Enter", {"Enter"}, ""},
                           {"F1", {"F1"}, ""},
                           {"Esc", {"Escape"}, ""}},
                          {}, "", "", 24);
}

// The title the terminal had comes back when the run stops (Ctrl-Z) and when it ends,
// and a name's controls reach the title as the glyphs the header shows them as.
TEST(TerminalSize, TheTitleBeforeTheRunComesBackAtCtrlZAndAtTheEnd) {
    SKIP_WITHOUT_JOB_CONTROL();
    TempDir folder;
    folder.write("odd\x1b]2;evil\x07name.txt", "some text\n");
    TmuxPane pane(80, 24, terminal_tests::jobControlShell, folder.path(), {{"PS1", "$ "}, {"QEL_CHARSET", "cp437"}});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).rfind("$", 0) == 0; });
    pane.sendText("printf '\\033]2;before the run\\007'; " + std::string(QEL_TERMINAL_PATH) + " odd*");
    pane.sendKeys({"Enter"});
    const auto titleBecomes = [&](const std::function<bool(const std::string&)>& done) {
        std::string title = pane.title();
        for (int tries = 0; tries < 200 && !done(title); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            title = pane.title();
        }
        return title;
    };
    const auto isHeader = [](const std::string& title) { return title.rfind("QEL ", 0) == 0; };
    const auto isBefore = [](const std::string& title) { return title == "before the run"; };
    std::string title = titleBecomes(isHeader);
    EXPECT_EQ(title.rfind("QEL odd\xe2\x86\x90]2;evil\xe2\x80\xa2name.txt  0k ", 0), 0u) << title;
    EXPECT_NE(title.find("printer:off"), std::string::npos) << title;
    EXPECT_EQ(pane.screen().rowText(0).rfind("some text", 0), 0u) << paneText(pane.screen());
    pane.sendKeys({"C-z"});
    EXPECT_EQ(titleBecomes(isBefore), "before the run");
    pane.sendText("fg");
    pane.sendKeys({"Enter"});
    EXPECT_TRUE(isHeader(titleBecomes(isHeader)));
    pane.sendKeys({"M-l", "M-m"});
    EXPECT_EQ(titleBecomes(isBefore), "before the run");
}

// The batch commands on the rows the pane has, one case each: the menu over items on
// rows 3 to 6, one reaching past the last row, the dissolve, and the wait and the sweep
// in a pane of 20 x 5.
TEST(TerminalSize, BatchCommandsWorkOnTheRowsThePaneHas) {
    SKIP_WITHOUT_TMUX();
    const std::string items = "clear\nprintf '\\n\\n\\n   One\\n   Two\\n   Three\\n   Four\\n'\n";
    struct Case {
        const char* name;
        int columns, rows;
        std::string script;             // before the status is written
        std::vector<std::string> keys;  // once the pane shows its first row marked, or at once
        int markedRow;                  // -1: nothing is waited for
        const char* status;
        const char* errors;  // what standard error holds
    };
    const Case cases[] = {
        {"menu on 80 x 24, by hotkey", 80, 24, items + "\"$QEL\" '*3 3 8 4' 2> errors", {"f"}, 3, "4", ""},
        {"menu reaching row 24 on 80 x 24",
         80,
         24,
         items + "\"$QEL\" '*3 21 8 4' 2> errors",
         {},
         -1,
         "255",
         "qel: the menu's last item is on row 24; this terminal has rows 0 to 23 only\n"},
        {"dissolve on 80 x 24",
         80,
         24,
         "printf '\\033[44;93mSome text in colour\\033[m\\n'\nseq 1 30\n\"$QEL\" '*D' 2> errors",
         {},
         -1,
         "0",
         ""},
        {"function-key wait on 20 x 5", 20, 5, "\"$QEL\" '*F' 2> errors", {"a", "F7"}, -1, "7", ""},
        {"sweep on 20 x 5", 20, 5, "\"$QEL\" '*Z' 2> errors", {}, -1, "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::filesystem::path script =
            folder.write("run.sh", "#!/bin/sh\n" + c.script + "\necho $? > status\nexec sleep 600\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        TmuxPane pane(c.columns, c.rows, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
        if (c.markedRow >= 0) {
            const auto marked = [&](const PaneScreen& screen) {
                return terminal::attributeOf(screen.cells[static_cast<std::size_t>(c.markedRow)][3].style) == 0x1F;
            };
            const PaneScreen now = pane.waitFor(marked);
            ASSERT_TRUE(marked(now)) << paneText(now);
        } else if (!c.keys.empty()) {
            // The wait hides the cursor once it waits.
            pane.waitFor([](const PaneScreen& screen) { return !screen.cursorVisible; });
        }
        if (!c.keys.empty()) pane.sendKeys(c.keys);
        EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), c.status));
        EXPECT_EQ(testing_support::readFile(folder.path() / "errors"), c.errors);
        const PaneScreen now = pane.screen();
        if (std::string(c.name).rfind("dissolve", 0) == 0) {
            // Every cell the pane has is a grey blank, in the terminal's own colours.
            for (int row = 0; row < c.rows; ++row)
                for (int column = 0; column < c.columns; ++column) {
                    const auto& cell = now.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
                    ASSERT_EQ(cell.glyph, " ") << row << "," << column << "\n" << paneText(now);
                    if (cell.reported) {
                        ASSERT_EQ(cell.style.background, terminal::TerminalColour{});
                    }
                }
        }
        if (c.markedRow >= 0) {
            EXPECT_EQ(now.rowText(6).substr(3, 4), "Four") << paneText(now);
            EXPECT_EQ(terminal::attributeOf(now.cells[6][3].style) & 0x8F, 0x8F) << "the chosen item stays marked";
        }
        EXPECT_TRUE(now.cursorVisible);
    }
}

// A view through resizes: each size shows its window of the page, a size too small
// shows one line on a cleared screen while the keys typed meanwhile are still taken, and
// a storm of resizes leaves the screen right once it stops.
TEST(TerminalSize, ResizesDrawTheWindowOfEachSize) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", mixedFile());
    const testing_support::SimResult sim =
        testing_support::runSim({"notes.txt", "--keys", "snap PgDn snap Down snap"}, folder.path());
    ASSERT_GE(sim.dumps.size(), 3u) << sim.errorOutput;
    TmuxPane pane(80, 25, "QEL_CHARSET=cp437 " + std::string(QEL_TERMINAL_PATH) + " notes.txt; exec sleep 600",
                  folder.path());
    const auto expectWindow = [&](const Dump& dump, int rows, const char* step) {
        std::string found;
        const PaneScreen now = pane.waitFor([&](const PaneScreen& screen) {
            found = differences(screen, dump, true, 25 - std::min(rows, 25), rows);
            return found.empty();
        });
        EXPECT_EQ(found, "") << step << "\n" << paneText(now);
    };
    struct Resize {
        int columns, rows;
        std::vector<std::string> keysAfter;
        int dump;  // the dump the pane then shows; -1: the notice
    };
    const Resize steps[] = {
        {80, 25, {}, 0}, {80, 24, {}, 0}, {60, 20, {"NPage"}, -1}, {80, 25, {}, 1}, {80, 24, {"Down"}, 1},
    };
    for (const Resize& step : steps) {
        const std::string name = std::to_string(step.columns) + " x " + std::to_string(step.rows);
        pane.resize(step.columns, step.rows);
        if (step.dump >= 0) {
            expectWindow(sim.dumps[static_cast<std::size_t>(step.dump)], step.rows, name.c_str());
        } else {
            const std::string notice = "QEL needs 80 x 24; this terminal is 60 x 20";
            const PaneScreen now =
                pane.waitFor([&](const PaneScreen& screen) { return screen.rowText(0).rfind(notice, 0) == 0; });
            EXPECT_EQ(now.rowText(0).substr(0, notice.size() + 1), notice + " ") << paneText(now);
            // Nothing else: no row of the page, whole or wrapped.
            for (int row = 1; row < 25; ++row)
                EXPECT_EQ(now.rowText(row).find_first_not_of(' '), std::string::npos) << row << "\n" << paneText(now);
        }
        if (!step.keysAfter.empty()) pane.sendKeys(step.keysAfter);
    }
    // Tens of resizes a second, through sizes too small, ending on 80 x 24.
    for (int i = 0; i < 30; ++i) pane.resize(i % 3 == 0 ? 70 : 80, 20 + i % 7);
    pane.resize(80, 24);
    expectWindow(sim.dumps[2], 24, "after the storm");
}

}  // namespace
