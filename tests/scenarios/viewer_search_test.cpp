// What a user sees of Find, Scan and Again: the prompts and the pattern field, which
// lines match in each mode, where the match is placed on the page and how it is
// highlighted, where Again starts, what a failed or cancelled search leaves, and the
// keys that start them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/viewer_support.h"

namespace {

using testing_support::Dump;
using testing_support::fieldColour;
using testing_support::frameColour;
using testing_support::highlightedRows;
using testing_support::numberedLines;
using testing_support::numberedPage;
using testing_support::rowHasColour;
using testing_support::rowText;
using testing_support::SimResult;
using testing_support::TempDir;
using testing_support::textArea;
using testing_support::textColour;

using Rows = std::vector<int>;

// The lines, each ended by CR LF.
std::string fileOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Views one file with the key script; the run must end waiting for a key.
SimResult viewText(const std::string& contents, const std::string& keys, const std::vector<std::string>& options = {}) {
    TempDir folder;
    folder.write("f.txt", contents);
    SimResult run = testing_support::viewFiles(folder, {"f.txt"}, keys, options);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_FALSE(run.dumps.empty());
    if (!run.dumps.empty()) {
        EXPECT_EQ(run.last().status, "waiting");
    }
    return run;
}

// The character bytes of columns from to to - 1 of a row.
std::string cells(const Dump& dump, int row, int from, int to) {
    std::string text;
    for (int column = from; column < to; ++column) text.push_back(static_cast<char>(dump.characters[row][column]));
    return text;
}

// The command row at rest: the prompt given, an empty field in its colour, the frame
// colour around it and the cursor at the field's start.
void expectCommandRow(const Dump& dump, const std::string& prompt = "Command:", const std::string& field = "") {
    EXPECT_EQ(cells(dump, 24, 0, 8), prompt);
    EXPECT_EQ(cells(dump, 24, 8, 48), field + std::string(40 - field.size(), ' '));
    for (int column = 0; column < 80; ++column) {
        const bool inField = column >= 8 && column <= 47;
        ASSERT_EQ(dump.attributes[24][column], inField ? fieldColour : frameColour) << "column " << column;
    }
    EXPECT_EQ(dump.cursorColumn, 8u + field.size());
    EXPECT_EQ(dump.cursorRow, 24u);
}

// The text area shows the rows given; the highlighted rows are in the field colour
// over all 80 cells and every other row is in the text colour.
void expectPage(const Dump& dump, const std::vector<std::string>& rows, const Rows& highlighted) {
    EXPECT_EQ(textArea(dump), rows);
    EXPECT_EQ(highlightedRows(dump), highlighted);
    for (int row = 1; row <= 23; ++row) {
        bool lit = false;
        for (const int h : highlighted) lit = lit || h == row;
        if (!lit) {
            EXPECT_TRUE(rowHasColour(dump, row, textColour)) << "row " << row;
        }
    }
}

// F then Esc after a match: the page stays and its highlight is gone, which finds a
// match row that the indices no longer place where the screen shows it.
void expectHighlightTakenOff(const Dump& before, const Dump& after) {
    expectPage(after, textArea(before), {});
    expectCommandRow(after);
}

// The printer state in the header.
std::string printerState(const Dump& dump) { return cells(dump, 0, 77, 80); }

// A file longer than one screen: "line 1" to "line 100".
const std::string hundredLines = numberedLines(100);

// Lines of exactly 32 bytes with CR LF, "line 00001 ..." on, so that the chunks of
// the walk fall on known lines: the first chunk gives lines 1-255 (the LF at its end
// may pair with a CR beyond it), and the walk's next loads begin at 256, 511 and 718.
std::string paddedLine(int number, const std::string& mark = "") {
    std::string digits = std::to_string(number);
    std::string text = "line " + std::string(5 - digits.size(), '0') + digits + " " + mark;
    return text + std::string(30 - text.size(), '.');
}
std::string paddedFile(int count, const std::vector<int>& marked = {}) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        bool mark = false;
        for (const int m : marked) mark = mark || m == i;
        text += paddedLine(i, mark ? "@" : "") + "\r\n";
    }
    return text;
}
std::vector<std::string> paddedPage(int first, int last, const std::vector<int>& marked = {}) {
    std::vector<std::string> rows;
    for (int i = first; i < first + 23; ++i) {
        bool mark = false;
        for (const int m : marked) mark = mark || m == i;
        rows.push_back(i <= last ? paddedLine(i, mark ? "@" : "") : "");
    }
    return rows;
}

TEST(SearchScenario, MatchingInAFileThatFits) {
    const std::string cutLine = std::string(250, 'x') + "PQRSy";
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string keys;
        Rows match;
    } cases[] = {
        {"Find abc finds xABCx", {"nothing", "a bc", "xABCx"}, "F 'abc' Enter", {3}},
        {"Find abc finds AbC", {"ab", "AbC"}, "F 'abc' Enter", {2}},
        {"Find with capitals typed finds small letters", {"x", "abc"}, "F 'ABC' Enter", {2}},
        {"Scan abc passes over xABCx and AbC", {"xABCx", "AbC", "abc"}, "S 'abc' Enter", {3}},
        {"Scan ABC passes over abc", {"abc", "xABCx"}, "S 'ABC' Enter", {2}},
        {"Find E9h passes over C9h", {"a\xC9z", "a\xE9z"}, "F key:00E9 Enter", {2}},
        {"Find C9h passes over E9h", {"a\xE9z", "a\xC9z"}, "F key:00C9 Enter", {2}},
        {"Scan E9h passes over C9h", {"\xC9", "\xE9"}, "S key:00E9 Enter", {2}},
        {"Find FFh passes over DFh", {"\xDF", "\xFF"}, "F key:00FF Enter", {2}},
        {"Find folds only a to z: { is not [", {"[", "{"}, "F '{' Enter", {2}},
        {"Find folds only a to z: ` is not @", {"@", "`"}, "F '`' Enter", {2}},
        {"a match after a partial one", {"aab", "aaab"}, "S 'aaab' Enter", {2}},
        {"aab in aaab", {"a ab", "aaab"}, "S 'aab' Enter", {2}},
        {"abc in ababc", {"abab", "ababc"}, "S 'abc' Enter", {2}},
        {"a pattern ending the line", {"ab", "xxabc"}, "S 'abc' Enter", {2}},
        {"never across a line end", {"xab", "cx", "abc"}, "S 'abc' Enter", {3}},
        {"never across the cut of a long line", {cutLine, "QRS"}, "S 'QRS' Enter", {3}},
        {"the first piece of a cut line ends at 253", {cutLine}, "S 'xPQR' Enter", {1}},
        {"tabs are searched as the blanks they became", {"a b", "a\tb"}, "S 'a       b' Enter", {2}},
        {"an empty line never matches", {"", "q"}, "S 'q' Enter", {2}},
        {"nothing matches", {"abc", "def"}, "S 'abd' Enter", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult run = viewText(fileOf(c.lines), "snap " + c.keys);
        ASSERT_EQ(run.dumps.size(), 2u);
        // The page is left as it was; only the match row's colour changes.
        expectPage(run.last(), textArea(run.dumps[0]), c.match);
        expectCommandRow(run.last());
    }
}

TEST(SearchScenario, PromptAndPatternField) {
    const struct {
        const char* key;
        const char* prompt;
        std::string shown;
    } cases[] = {
        {"F", "   Find:", "ABC\xE9[{"},  // small letters folded, E9h and { left as typed
        {"S", "   Scan:", "aBc\xE9[{"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const SimResult run =
            viewText(fileOf({"one", "two"}), std::string("snap ") + c.key + " snap 'aBc' key:00E9 '[{' snap Enter");
        ASSERT_EQ(run.dumps.size(), 4u);
        expectCommandRow(run.dumps[0]);
        expectCommandRow(run.dumps[1], c.prompt);
        expectCommandRow(run.dumps[2], c.prompt, c.shown);
        // The search over, the pattern is gone from the field.
        expectCommandRow(run.last());
        EXPECT_EQ(rowText(run.last(), 0).substr(0, 3), "QEL");
    }
}

TEST(SearchScenario, KeysThatStartFindAndScan) {
    const struct {
        const char* key;
        const char* prompt;
    } cases[] = {
        {"F", "   Find:"},
        {"f", "   Find:"},
        {"S", "   Scan:"},
        {"s", "   Scan:"},
        {"Ctrl-F", "Command:"},
        {"Alt-F", "Command:"},
        {"Ctrl-S", "Command:"},
        {"Alt-S", "Command:"},
        // The letter's character code from F (S) on: both cases, nothing below.
        {"key:2146", "   Find:"},
        {"key:2145", "Command:"},
        {"key:1F53", "   Scan:"},
        {"key:1F52", "Command:"},
        // After Alt-L only Alt-P, F1 and A are taken.
        {"Alt-L F", "Command:"},
        {"Alt-L s", "Command:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const SimResult run = viewText(hundredLines, std::string(c.key) + " x");
        const bool started = std::string(c.prompt) != "Command:";
        // A started search has taken the x into its field; otherwise x did nothing.
        expectCommandRow(run.last(), c.prompt, started ? (c.prompt[3] == 'F' ? "X" : "x") : "");
        expectPage(run.last(), numberedPage(1, 100), {});
    }
}

TEST(SearchScenario, KeysThatRunAgain) {
    // Scan "line 1" matches line 1; Again then finds line 10.
    const struct {
        const char* key;
        Rows match;
    } cases[] = {
        {"A", {10}},     {"a", {10}},    {"Alt-L a", {10}},     {"key:1E41", {10}},
        {"Ctrl-A", {1}}, {"Alt-A", {1}}, {"Alt-L Ctrl-A", {1}}, {"key:1E40", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const SimResult run = viewText(numberedLines(23), std::string("S 'line 1' Enter ") + c.key);
        expectPage(run.last(), numberedPage(1, 23), c.match);
        expectCommandRow(run.last());
    }
}

TEST(SearchScenario, PlacingTheMatchInALongFile) {
    const struct {
        std::string keys;
        int top;
        Rows match;
    } cases[] = {
        {"S 'line 5' Enter", 1, {5}},  // within the first 9 lines: the page from line 1
        {"Down Down S 'line 7' Enter", 1, {7}},
        {"S 'line 10' Enter", 1, {10}},  // 9 lines above it: exactly the first page
        {"S 'line 11' Enter", 2, {10}},
        {"S 'line 50' Enter", 41, {10}},
        {"S 'line 87' Enter", 78, {10}},  // the page just reaches the last line
        {"S 'line 88' Enter", 78, {11}},  // the page would run past it: the last 23 lines
        {"S 'line 99' Enter", 78, {22}},
        {"S 'line 100' Enter", 78, {23}},      // the last line of the file on row 23
        {"PgDn S 'line 24' Enter", 15, {10}},  // the top line itself is searched
        {"PgDn S 'line 5' Enter", 41, {10}},   // forward only: line 50, not line 5
        {"F 'LiNe 60' Enter", 51, {10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const SimResult run = viewText(hundredLines, c.keys + " snap F Esc");
        ASSERT_EQ(run.dumps.size(), 2u);
        expectPage(run.dumps[0], numberedPage(c.top, 100), c.match);
        expectCommandRow(run.dumps[0]);
        expectHighlightTakenOff(run.dumps[0], run.last());
    }
}

TEST(SearchScenario, WalkAcrossChunkLoads) {
    // Each search starts from the first page; Home reloads the file's start after a
    // walk has left it. Lines 256, 511 and 718 are the first of the walk's second,
    // third and fourth chunks, the lines before them the last of the chunk before;
    // 1500 lies 48 KB into the file.
    const std::string file = paddedFile(5000);
    const int targets[] = {254, 255, 256, 257, 509, 510, 511, 512, 716, 717, 718, 719, 1500};
    std::string keys;
    for (const int t : targets) keys += "Home S '" + paddedLine(t).substr(0, 10) + "' Enter snap F Esc snap ";
    const SimResult run = viewText(file, keys);
    ASSERT_EQ(run.dumps.size(), 2 * std::size(targets) + 1);
    for (std::size_t k = 0; k < std::size(targets); ++k) {
        SCOPED_TRACE("line " + std::to_string(targets[k]));
        expectPage(run.dumps[2 * k], paddedPage(targets[k] - 9, 5000), {10});
        expectCommandRow(run.dumps[2 * k]);
        expectHighlightTakenOff(run.dumps[2 * k], run.dumps[2 * k + 1]);
    }
}

TEST(SearchScenario, FarIntoALongFile) {
    const std::string file = paddedFile(5000, {300, 1200, 4999});
    std::string pageDowns;
    for (int i = 0; i < 150; ++i) pageDowns += "PgDn ";  // the top line is then 3451
    std::string endThenUp = "End ";
    for (int i = 0; i < 10; ++i) endThenUp += "PgUp ";
    endThenUp += "Up Up ";  // the top line is then 4746
    const struct {
        std::string keys;
        int top;
        Rows match;
        int after;
    } runs[] = {
        {"S 'line 05000' Enter", 4978, {23}, 4977},
        {"S 'line 04993' Enter", 4978, {16}, 4977},
        {"S 'line 03333' Enter", 3324, {10}, 3323},
        {"S 'zzz' Enter", 4978, {}, 4977},
        {pageDowns + "F 'LINE 04980' Enter", 4971, {10}, 4970},
        {pageDowns + "S 'line 03451' Enter", 3442, {10}, 3441},
        {pageDowns + "S 'line 00005' Enter", 4978, {}, 4977},
        // From the end load's store, with the top line at its first line: placing
        // the match steps back into lines not yet read.
        {endThenUp + "S 'line 04750' Enter", 4741, {10}, 4740},
        {endThenUp + "S 'line 04746' Enter", 4737, {10}, 4736},
        {"End S 'line 04990' Enter", 4978, {13}, 4977},
        // Again across loads, to marks far apart, then past the last one.
        {"S '@' Enter", 291, {10}, 290},
        {"S '@' Enter A", 1191, {10}, 1190},
        {"S '@' Enter A A", 4978, {22}, 4977},
        {"S '@' Enter A A A", 4978, {}, 4977},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.keys.substr(r.keys.size() > 40 ? r.keys.size() - 40 : 0));
        const SimResult run = viewText(file, r.keys + " snap Up snap F Esc");
        ASSERT_EQ(run.dumps.size(), 3u);
        expectPage(run.dumps[0], paddedPage(r.top, 5000, {300, 1200, 4999}), r.match);
        expectCommandRow(run.dumps[0]);
        // The anchors still agree with the page: Up brings in the line above, and the
        // highlight moves down with its line.
        EXPECT_EQ(rowText(run.dumps[1], 1), paddedLine(r.after, r.after == 300 || r.after == 1200 ? "@" : ""));
        EXPECT_EQ(rowText(run.dumps[1], 2), rowText(run.dumps[0], 1));
        EXPECT_EQ(highlightedRows(run.dumps[1]), r.match.empty() || r.match[0] == 23 ? Rows{} : Rows{r.match[0] + 1});
        expectHighlightTakenOff(run.dumps[1], run.last());
    }
}

TEST(SearchScenario, AgainFindsTheNextMatchingLine) {
    // Scan "line 1" over 100 lines: 1, 10 to 19 and 100, then nothing, then 100 again.
    const struct {
        int top;
        Rows match;
    } steps[] = {
        {1, {1}},
        {1, {10}},
        {2, {10}},
        {3, {10}},
        {4, {10}},
        {5, {10}},
        {6, {10}},
        {7, {10}},
        {8, {10}},
        {9, {10}},
        {10, {10}},
        {78, {23}},
        {78, {}},
        // With no match left, Again starts at the top line, and line 100 is on the page.
        {78, {23}},
    };
    std::string keys = "S 'line 1' Enter snap";
    for (std::size_t i = 1; i < std::size(steps); ++i) keys += " A snap";
    const SimResult run = viewText(hundredLines, keys);
    ASSERT_EQ(run.dumps.size(), std::size(steps) + 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("after " + std::to_string(i) + " Again");
        expectPage(run.dumps[i], numberedPage(steps[i].top, 100), steps[i].match);
        expectCommandRow(run.dumps[i]);
    }
}

TEST(SearchScenario, AgainInAFileThatFits) {
    // Scan "line 2" over 23 lines: 2, 20 to 23, then nothing, then from the top line
    // again; the page never moves.
    const Rows steps[] = {{2}, {20}, {21}, {22}, {23}, {}, {2}};
    std::string keys = "S 'line 2' Enter snap";
    for (std::size_t i = 1; i < std::size(steps); ++i) keys += " A snap";
    const SimResult run = viewText(numberedLines(23), keys);
    ASSERT_EQ(run.dumps.size(), std::size(steps) + 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("after " + std::to_string(i) + " Again");
        expectPage(run.dumps[i], numberedPage(1, 23), steps[i]);
        expectCommandRow(run.dumps[i]);
    }
}

TEST(SearchScenario, WhereAgainStarts) {
    // "mark" on lines 1, 2, 12, 13 and 40 of 100.
    std::string file;
    for (int i = 1; i <= 100; ++i) {
        const bool mark = i == 1 || i == 2 || i == 12 || i == 13 || i == 40;
        file += "line " + std::to_string(i) + (mark ? " mark" : "") + "\r\n";
    }
    auto page = [](int top) {
        std::vector<std::string> rows;
        for (int i = top; i < top + 23; ++i) {
            const bool mark = i == 1 || i == 2 || i == 12 || i == 13 || i == 40;
            rows.push_back("line " + std::to_string(i) + (mark ? " mark" : ""));
        }
        return rows;
    };
    const struct {
        const char* keys;
        int top;
        Rows match;
    } cases[] = {
        // The match scrolled off the top: from the top line, so line 2 is passed over.
        {"S 'mark' Enter Down Down A", 3, {10}},
        // Still on the page after a scroll: from the line after it, not the top line.
        {"S 'mark' Enter A Down A", 3, {10}},
        {"S 'mark' Enter A A Down A", 4, {10}},
        // Off the bottom after Up: from the top line, not from the line after it.
        {"S 'mark' Enter A A A A Up Up Up Up Up Up Up Up Up Up Up Up Up Up A", 31, {10}},
        // Not yet off the bottom: from the line after it, and nothing is left.
        {"S 'mark' Enter A A A A Up Up Up Up Up Up Up Up Up Up Up Up Up A", 78, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const SimResult run = viewText(file, c.keys);
        expectPage(run.last(), page(c.top), c.match);
    }
}

TEST(SearchScenario, AgainBeforeAnySearchInThisFile) {
    TempDir folder;
    folder.write("a.txt", hundredLines);
    folder.write("b.txt", hundredLines);
    // In the second file Again does nothing, though the first file's Scan left its
    // pattern behind.
    const SimResult run =
        testing_support::viewFiles(folder, {"a.txt", "b.txt"}, "PgDn snap A snap S 'line 5' Enter Esc PgDn snap A");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 4u);
    for (const std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        const Dump& before = run.dumps[i];
        const Dump& after = run.dumps[i + 1];
        expectPage(after, numberedPage(24, 100), {});
        EXPECT_EQ(after.screen, before.screen);
        EXPECT_EQ(after.attributes, before.attributes);
        expectCommandRow(after);
    }
    EXPECT_NE(run.last().screen[0].find("b.txt"), std::string::npos);
}

TEST(SearchScenario, AgainAfterScrollingAcrossALoad) {
    // Marks on lines 240 and 250; scrolling down from the first match loads the chunk
    // after line 255, and the match must still be known to be on the page.
    const SimResult run = viewText(paddedFile(5000, {240, 250}), "S '@' Enter snap Down Down Down Down Down snap A");
    ASSERT_EQ(run.dumps.size(), 3u);
    expectPage(run.dumps[0], paddedPage(231, 5000, {240, 250}), {10});
    expectPage(run.dumps[1], paddedPage(236, 5000, {240, 250}), {5});
    expectPage(run.last(), paddedPage(241, 5000, {240, 250}), {10});
}

TEST(SearchScenario, AgainAfterTheMatchWasDiscarded) {
    // Marks on lines 100 and 105. Five pages down and back keep line 100 in the store;
    // twenty pages down discard it, and coming back shows it unlit and unknown.
    const std::vector<int> marks = {100, 105};
    const struct {
        int pages;
        Rows lit;
        int againTop;
    } cases[] = {{5, {10}, 96}, {20, {}, 91}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        std::string keys = "S '@' Enter ";
        for (int i = 0; i < c.pages; ++i) keys += "PgDn ";
        for (int i = 0; i < c.pages; ++i) keys += "PgUp ";
        const SimResult run = viewText(paddedFile(5000, marks), keys + "snap A");
        ASSERT_EQ(run.dumps.size(), 2u);
        expectPage(run.dumps[0], paddedPage(91, 5000, marks), c.lit);
        // From the line after a match still known; from the top line otherwise.
        expectPage(run.last(), paddedPage(c.againTop, 5000, marks), {10});
    }
}

TEST(SearchScenario, EmptyFile) {
    // Nothing to search: the text area keeps the frame colour the file's view left.
    for (const char* keys : {"S 'x' Enter", "F Enter A", "S 'x' Esc A"}) {
        SCOPED_TRACE(keys);
        const SimResult run = viewText("", keys);
        for (int row = 1; row <= 23; ++row) EXPECT_TRUE(rowHasColour(run.last(), row, frameColour)) << row;
        expectCommandRow(run.last());
    }
    // An offset left by the file before is reset like End would, drawing the empty page.
    TempDir folder;
    folder.write("a.txt", hundredLines);
    folder.write("b.txt", "");
    const SimResult run = testing_support::viewFiles(folder, {"a.txt", "b.txt"}, "Right Right Esc snap S 'x' Enter");
    ASSERT_EQ(run.dumps.size(), 2u);
    EXPECT_TRUE(rowHasColour(run.dumps[0], 1, frameColour));
    expectPage(run.last(), std::vector<std::string>(23, ""), {});
    expectCommandRow(run.last());
}

TEST(SearchScenario, HighlightFollowsItsLine) {
    // Scan "line 50" puts it on row 10 of the page from line 41.
    const struct {
        const char* keys;
        int top;
        Rows match;
    } cases[] = {
        {"Down", 42, {9}},
        {"Up Up", 39, {12}},
        {"Up Up Up Up Up Up Up Up Up Up Up Up Up", 28, {23}},
        {"Up Up Up Up Up Up Up Up Up Up Up Up Up Up", 27, {}},
        {"Up Up Up Up Up Up Up Up Up Up Up Up Up Up Down", 28, {23}},  // drawn in again, lit
        {"PgDn", 64, {}},
        {"PgDn PgUp", 41, {10}},
        {"Home End", 78, {}},
        {"End Home", 1, {}},
        {"Home S 'line 50' Enter Home", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const SimResult run = viewText(hundredLines, std::string("S 'line 50' Enter ") + c.keys);
        expectPage(run.last(), numberedPage(c.top, 100), c.match);
        if (!c.match.empty()) {
            EXPECT_EQ(rowText(run.last(), c.match[0]), "line 50");
        }
    }
}

TEST(SearchScenario, MatchBeyondTheOffsetIsAHighlightedEmptyRow) {
    std::string file;
    for (int i = 1; i <= 100; ++i)
        file += (i == 50 ? "short 50" : "line " + std::to_string(i) + std::string(40, '-')) + "\r\n";
    // Panned after the search, or searched at the offset: the page keeps the offset.
    for (const char* keys : {"S 'short' Enter Right Right Right", "Right Right Right S 'short' Enter"}) {
        SCOPED_TRACE(keys);
        const SimResult run = viewText(file, keys);
        const Dump& dump = run.last();
        EXPECT_EQ(highlightedRows(dump), Rows{10});
        EXPECT_EQ(rowText(dump, 10), "");
        for (int row = 1; row <= 23; ++row) {
            if (row == 10) continue;
            SCOPED_TRACE(row);
            EXPECT_TRUE(rowHasColour(dump, row, textColour));
            // "line 41" to "line 63", 7 characters and 40 hyphens, from column 12.
            EXPECT_EQ(rowText(dump, row), std::string(35, '-'));
        }
    }
    // Back at offset 0 the text is there again, still lit.
    const SimResult back = viewText(file, "S 'short' Enter Right Right Right Left Left Left");
    EXPECT_EQ(highlightedRows(back.last()), Rows{10});
    EXPECT_EQ(rowText(back.last(), 10), "short 50");
}

TEST(SearchScenario, AboutScreenThenAnyKeyRedrawsTheHighlight) {
    for (const std::string& file : {hundredLines, numberedLines(20)}) {
        const SimResult run = viewText(file, "S 'line 15' Enter snap F1 snap Esc");
        ASSERT_EQ(run.dumps.size(), 3u);
        EXPECT_NE(run.dumps[1].screen[2].find("v0.92"), std::string::npos);
        EXPECT_EQ(run.last().screen, run.dumps[0].screen);
        EXPECT_EQ(run.last().attributes, run.dumps[0].attributes);
        EXPECT_EQ(highlightedRows(run.last()).size(), 1u);
    }
}

TEST(SearchScenario, FailedSearch) {
    const struct {
        const char* name;
        std::string file;
        std::string keys;
        std::vector<std::string> page;
    } cases[] = {
        {"long file: the last page, no highlight", hundredLines, "S 'line 50' Enter S 'zzz' Enter",
         numberedPage(78, 100)},
        {"long file: at offset 0 again", hundredLines, "S 'line 50' Enter Right Right S 'zzz' Enter",
         numberedPage(78, 100)},
        {"long file: Again past the last match", hundredLines, "S 'line 99' Enter A", numberedPage(78, 100)},
        {"file that fits: the page stays", numberedLines(20), "S 'line 5' Enter S 'zzz' Enter", numberedPage(1, 20)},
        {"file that fits: Again past the last match", numberedLines(20), "S 'line 20' Enter A", numberedPage(1, 20)},
        // An offset that is not 0 is reset, with the page drawn again from column 0.
        {"file that fits, at an offset", numberedLines(20), "Right Right S 'zzz' Enter", numberedPage(1, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult run = viewText(c.file, c.keys);
        expectPage(run.last(), c.page, {});
        expectCommandRow(run.last());
    }
    // At the offset the rows were blank ("line N" is at most 7 long), so the redraw shows.
    const SimResult shifted = viewText(numberedLines(20), "Right Right snap");
    EXPECT_EQ(rowText(shifted.last(), 1), "");
}

TEST(SearchScenario, TypingThePattern) {
    const std::string forty = "abcdefghij0123456789ABCDEFGHIJ!#$%&()*+,";
    ASSERT_EQ(forty.size(), 40u);
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string keys;  // a snap stands where the field is checked
        std::string shown;
        Rows match;
    } cases[] = {
        // The 41st character is dropped from the field and from the pattern.
        {"41 characters keep 40", {"x" + forty + "-x", "x" + forty + "k"}, "S '" + forty + "k' snap Enter", forty, {1}},
        {"40 characters and Esc, then Again",
         {"x" + forty.substr(0, 39), "x" + forty},
         "S '" + forty + "' snap Esc A",
         forty,
         {2}},
        {"Backspace at the first position", {"xabc"}, "S Backspace Backspace 'abc' snap Enter", "abc", {1}},
        {"Backspace mid-way erases the character", {"abx", "abc"}, "S 'abx' Backspace snap 'c' Enter", "ab", {2}},
        {"the erased byte is not part of the pattern", {"zab", "abc"}, "S 'abc' Backspace snap Enter", "ab", {1}},
        {"Backspace at 40 makes room for one more",
         {"x" + forty.substr(0, 39) + "y"},
         "S '" + forty + "' Backspace 'y' 'z' snap Enter",
         forty.substr(0, 39) + "y",
         {1}},
        {"control characters and extended keys are not typed",
         {"a b", "ab"},
         "S 'a' Tab Left Ctrl-B F1 'b' snap Enter",
         "ab",
         {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult run = viewText(fileOf(c.lines), c.keys);
        ASSERT_EQ(run.dumps.size(), 2u);
        expectCommandRow(run.dumps[0], "   Scan:", c.shown);
        // Column 48 is the frame's blank before the key help, never a typed character.
        EXPECT_EQ(run.dumps[0].characters[24][48], ' ');
        EXPECT_EQ(highlightedRows(run.last()), c.match);
        expectCommandRow(run.last());
    }
}

TEST(SearchScenario, EmptyAndCancelledInput) {
    const struct {
        const char* name;
        std::string keys;
        int top;
        Rows match;
    } cases[] = {
        {"Enter on an empty field searches nothing", "PgDn F Enter", 24, {}},
        {"then Again matches the line it starts at", "PgDn F Enter A", 15, {10}},
        {"Esc searches nothing", "PgDn F 'line 50' Esc", 24, {}},
        // The earlier match was forgotten by S: Again starts at the top line, where
        // the empty pattern matches.
        {"Esc on an empty field, then Again", "PgDn S 'line 30' Enter S Esc A", 12, {10}},
        // What was typed before Esc is the pattern: "7" over "line 50".
        {"Esc keeps what was typed", "S 'line 50' Enter S '7' Esc A", 38, {10}},
        {"Esc keeps what was typed after Backspace", "S 'line 50' Enter S '71' Backspace Esc A", 38, {10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult run = viewText(hundredLines, c.keys);
        expectPage(run.last(), numberedPage(c.top, 100), c.match);
        expectCommandRow(run.last());
    }

    // Esc and an empty Enter change nothing at all, prompt included.
    for (const char* keys : {"PgDn Right snap F 'abc' Esc", "PgDn Right snap S Enter", "snap F 'abc' Backspace Esc"}) {
        SCOPED_TRACE(keys);
        const SimResult run = viewText(hundredLines, keys);
        ASSERT_EQ(run.dumps.size(), 2u);
        EXPECT_EQ(run.last().screen, run.dumps[0].screen);
        EXPECT_EQ(run.last().attributes, run.dumps[0].attributes);
        EXPECT_EQ(run.last().cursorColumn, run.dumps[0].cursorColumn);
        EXPECT_EQ(run.last().cursorRow, run.dumps[0].cursorRow);
    }

    // Find forgets the earlier match before the pattern is typed, so Esc leaves it
    // unlit; in a file that fits no redraw does that for it.
    const SimResult fits = viewText(numberedLines(20), "S 'line 15' Enter snap F Esc");
    EXPECT_EQ(highlightedRows(fits.dumps[0]), Rows{15});
    expectHighlightTakenOff(fits.dumps[0], fits.last());

    // A cancelled input still sets the mode: Scan's "abc", not Find's.
    const SimResult mode = viewText(fileOf({"one", "xABCx", "three", "abc"}), "F 'abc' Enter snap S 'abc' Esc A");
    EXPECT_EQ(highlightedRows(mode.dumps[0]), Rows{2});
    EXPECT_EQ(highlightedRows(mode.last()), Rows{4});
}

TEST(SearchScenario, FindAndScanSwitchTheEchoOffAgainLeavesIt) {
    const SimResult run = viewText(hundredLines, "Alt-P snap S 'line 5' Enter snap Alt-P snap A snap Down snap F Esc");
    ASSERT_EQ(run.dumps.size(), 6u);
    const std::uint64_t page = run.dumps[0].printerBytes;
    EXPECT_EQ(printerState(run.dumps[0]), " on");
    EXPECT_GT(page, 0u);
    EXPECT_EQ(printerState(run.dumps[1]), "off");
    EXPECT_EQ(run.dumps[1].printerBytes, page);
    EXPECT_EQ(printerState(run.dumps[2]), " on");
    const std::uint64_t twice = run.dumps[2].printerBytes;
    EXPECT_GT(twice, page);
    // Again moves the page to line 50 without printing and with the echo still on.
    EXPECT_EQ(printerState(run.dumps[3]), " on");
    EXPECT_EQ(run.dumps[3].printerBytes, twice);
    expectPage(run.dumps[3], numberedPage(41, 100), {10});
    // The next Down prints the line it brings in.
    EXPECT_EQ(run.dumps[4].printerBytes, twice + std::string("line 64\r\n").size());
    EXPECT_EQ(printerState(run.last()), "off");
    expectCommandRow(run.last());
}

}  // namespace
