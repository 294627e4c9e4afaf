// What a user sees of start-up and dispatch: the about text on the console, the choice
// between batch commands and file lists, the cursor put back, and bad command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runner.h"

namespace {

using testing_support::Dump;
using testing_support::runSim;
using testing_support::SimResult;
using testing_support::TempDir;

const std::vector<std::string> aboutLines = {
    "QEL - a quick viewer for text files, and screen tools for scripts",
    "v0.92",
    "Views files of any size in a fixed window of memory, a page at a time.",
    "Gives shell scripts a menu picker, a function-key wait and two effects.",
    "Free to use, copy and pass on. It comes with no warranty of any kind;",
    "you use it at your own risk. Keep this notice with every copy.",
    "Questions and reports: see the README that comes with QEL.",
    "<ALT><P> toggles printer",
};

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// A screen whose rows read "row 00" to "row 24", so moves and scrolls show.
std::string numberedRows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back("row " + std::string(r < 10 ? "0" : "") + std::to_string(r));
    return testing_support::screenFile(rows);
}

bool isDissolved(const Dump& dump) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (dump.characters[r][c] != 0x20 || dump.attributes[r][c] != 0x07) return false;
    return true;
}

TEST(StartupScenario, AboutTextAsConsoleLinesBelowTheCursor) {
    const SimResult run = runSim({"--cursor", "5,3"});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const Dump& dump = run.last();
    EXPECT_EQ(dump.status, "exit 0");
    for (int r = 0; r < 25; ++r) {
        const bool text = r >= 4 && r < 12;
        EXPECT_EQ(dump.screen[r], padded(text ? aboutLines[r - 4] : "")) << "row " << r;
    }
    EXPECT_EQ(dump.cursorColumn, 0u);
    EXPECT_EQ(dump.cursorRow, 12u);
    EXPECT_EQ(dump.console, "");  // through the video BIOS, not the console
}

TEST(StartupScenario, AboutTextFromTheBottomRowScrollsTheScreen) {
    TempDir dir;
    std::array<std::array<std::uint8_t, 80>, 25> characters{}, attributes{};
    for (int r = 0; r < 25; ++r) {
        characters[r].fill(' ');
        attributes[r].fill(r == 24 ? 0x2A : 0x07);
        const std::string label = "row " + std::to_string(r);
        for (std::size_t c = 0; c < label.size(); ++c) characters[r][c] = static_cast<std::uint8_t>(label[c]);
    }
    const auto screen = dir.write("screen", testing_support::screenFileOfCells(characters, attributes));
    const SimResult run = runSim({"--screen", screen.string(), "--cursor", "10,24"});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const Dump& dump = run.last();
    // Nine line feeds on the bottom row: the original rows 9 to 24 move to the top,
    // the eight lines follow, and every row let in took the bottom row's colour.
    for (int r = 0; r < 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const std::string expected = r <= 15 ? "row " + std::to_string(r + 9) : r <= 23 ? aboutLines[r - 16] : "";
        EXPECT_EQ(dump.screen[r], padded(expected));
        for (int c = 0; c < 80; ++c) ASSERT_EQ(dump.attributes[r][c], r >= 15 ? 0x2A : 0x07) << "column " << c;
    }
    EXPECT_EQ(dump.cursorColumn, 0u);
    EXPECT_EQ(dump.cursorRow, 24u);
}

TEST(StartupScenario, DispatchOnTheFirstNonBlankByte) {
    TempDir dir;  // an empty folder to run in: no specification matches anything
    TempDir fixtures;
    const auto screen = fixtures.write("screen", numberedRows());
    enum class Outcome { about, noFiles, sweep, dissolve, sweepThenDissolve, functionKey };
    const struct {
        const char* tail;
        Outcome outcome;
    } cases[] = {
        {"", Outcome::about},
        {"   ", Outcome::about},
        {"*.TXT", Outcome::noFiles},
        {"* ", Outcome::noFiles},
        {"*", Outcome::noFiles},
        {"*ZEBRA", Outcome::sweep},
        {"*z1", Outcome::sweep},
        {"*d", Outcome::dissolve},
        {"   *F", Outcome::functionKey},
        {"*f", Outcome::functionKey},
        {"notes.txt *F", Outcome::noFiles},
        {"*A.TXT", Outcome::sweepThenDissolve},
        {"\t*F", Outcome::noFiles},  // a tab is not a blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("tail '") + c.tail + "'");
        const auto speaker = fixtures.path() / "speaker";
        const SimResult run =
            runSim({"--tail", c.tail, "--screen", screen.string(), "--speaker", speaker.string(), "--keys", "x F3"},
                   dir.path());
        ASSERT_FALSE(run.dumps.empty()) << run.errorOutput;
        const Dump& dump = run.last();
        const bool swept = !testing_support::readFile(speaker).empty();
        EXPECT_EQ(swept, c.outcome == Outcome::sweep || c.outcome == Outcome::sweepThenDissolve);
        EXPECT_EQ(isDissolved(dump), c.outcome == Outcome::dissolve || c.outcome == Outcome::sweepThenDissolve);
        EXPECT_EQ(dump.console, c.outcome == Outcome::noFiles ? "No files match!" : "");
        EXPECT_EQ(run.exitStatus, c.outcome == Outcome::functionKey ? 3 : 0);
        EXPECT_EQ(dump.status, c.outcome == Outcome::functionKey ? "exit 3" : "exit 0");
        EXPECT_EQ(dump.screen[1].substr(0, 6), c.outcome == Outcome::about ? "QEL - "
                                               : isDissolved(dump)         ? "      "
                                                                           : "row 01");
    }
}

TEST(StartupScenario, ExitsPutTheCursorBackAsTheirPathSays) {
    // After the function-key wait both the position and the shape come back.
    SimResult run = runSim({"--tail", "*F", "--cursor", "5,3", "--shape", "0d0e", "--keys", "F2"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.last().shape, 0x0D0Eu);
    EXPECT_EQ(run.last().cursorColumn, 5u);
    EXPECT_EQ(run.last().cursorRow, 3u);
    // While the program waits, the cursor is hidden.
    run = runSim({"--tail", "*F", "--shape", "0d0e"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.last().status, "waiting");
    EXPECT_EQ(run.last().shape, 0x3030u);
    // After the about text only the shape comes back; the cursor stays below the text.
    run = runSim({"--cursor", "5,3", "--shape", "0d0e"});
    EXPECT_EQ(run.last().shape, 0x0D0Eu);
    EXPECT_EQ(run.last().cursorRow, 12u);
}

TEST(StartupScenario, ForcedSwitchToMode2ClearsTheScreenFirst) {
    TempDir dir;
    const auto screen = dir.write("screen", numberedRows());
    for (const char* mode : {"1", "4", "19"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const SimResult run = runSim({"--mode", mode, "--screen", screen.string(), "--cursor", "0,20"});
        const Dump& dump = run.last();
        EXPECT_EQ(dump.mode, 2u);
        EXPECT_EQ(dump.screen[0], padded(""));
        EXPECT_EQ(dump.screen[1], padded(aboutLines[0]));  // the cursor went to 0,0 with the mode
        EXPECT_EQ(dump.shape, 0x0607u);
    }
}

TEST(StartupScenario, BadCommandLinesWorkOrFailCleanly) {
    TempDir dir;
    // A tail far longer than DOS allowed, and one with a name longer than any path.
    std::string longTail;
    for (int i = 0; i < 2000; ++i) longTail += "name" + std::to_string(i) + ".txt ";
    longTail += std::string(5000, 'x');
    SimResult run = runSim({"--tail", longTail}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.last().console, "No files match!");

    // Bytes above 7Fh: a file list of them, or a malformed menu.
    run = runSim({"--tail", "\xE9t\xFF.txt"}, dir.path());
    EXPECT_EQ(run.last().console, "No files match!");
    run = runSim({"--tail", "*\xC1\x80"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(isDissolved(run.last()));

    // Thousands of separate names, some with blanks in them.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("missing file " + std::to_string(i));
    run = runSim(names, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.last().console, "No files match!");
}

TEST(StartupScenario, TerminalProgramWithoutATerminalSaysSoAndFails) {
    std::string errors;
    const int status = testing_support::runProgram(QEL_TERMINAL_PATH, {"*F"}, &errors);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    EXPECT_NE(errors.find("terminal"), std::string::npos);
}

TEST(SimulatorScenario, ScreenFilesRoundTripThroughDumps) {
    TempDir dir;
    std::array<std::array<std::uint8_t, 80>, 25> characters{}, attributes{};
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            characters[r][c] = static_cast<std::uint8_t>(r * 80 + c);
            attributes[r][c] = static_cast<std::uint8_t>(255 - (r * 80 + c) % 256);
        }
    const auto cells = dir.write("cells", testing_support::screenFileOfCells(characters, attributes));
    // Waiting for a key, the PC is dumped as it was set up; that dump read back as a
    // screen (glyphs only) gives the same characters, 00h aside, which shows as a blank.
    const SimResult first = runSim({"--tail", "*F", "--screen", cells.string()});
    ASSERT_EQ(first.last().status, "waiting");
    EXPECT_EQ(first.last().characters, characters);
    EXPECT_EQ(first.last().attributes, attributes);
    std::string glyphsOnly = first.dumpText.substr(0, first.dumpText.find("attributes\n"));
    const auto screen = dir.write("glyphs", glyphsOnly);
    const SimResult second = runSim({"--tail", "*F", "--screen", screen.string()});
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(second.last().characters[r][c], characters[r][c] == 0 ? 0x20 : characters[r][c]);
            ASSERT_EQ(second.last().attributes[r][c], 0x07);
        }
    // A key script it cannot read, or an unknown option, fails before anything runs.
    EXPECT_EQ(runSim({"--keys", "Escape"}).exitStatus, 255);
    EXPECT_EQ(runSim({"--bogus", "1"}).exitStatus, 255);
}

TEST(SimulatorScenario, SnapsDumpBetweenKeys) {
    const SimResult run = runSim({"--tail", "*F", "--keys", "a snap b snap F4"});
    ASSERT_EQ(run.dumps.size(), 3u);
    EXPECT_EQ(run.dumps[0].status, "snap");
    EXPECT_EQ(run.dumps[1].status, "snap");
    EXPECT_EQ(run.dumps[2].status, "exit 4");
}

}  // namespace
