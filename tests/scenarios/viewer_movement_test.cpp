// What a user sees of the moves through a file: line and page scrolls, first and last
// page, panning, the keys that reach them, and how the match highlight and the store's
// chunk loads fare on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/viewer_support.h"

namespace {

using testing_support::Dump;
using testing_support::frameColour;
using testing_support::highlightedRows;
using testing_support::rowHasColour;
using testing_support::SimResult;
using testing_support::TempDir;
using testing_support::textArea;
using testing_support::textColour;
using testing_support::viewFiles;

// A line of the wide fixtures: "line N " and filler up to the width, so a file's size
// is easy to reckon and every row shows its whole line.
std::string wideLine(int n, std::size_t width = 70) {
    std::string text = "line " + std::to_string(n) + " ";
    while (text.size() < width) text += static_cast<char>('a' + text.size() % 26);
    return text;
}

std::vector<std::string> wideLines(int count) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back(wideLine(n));
    return lines;
}

std::vector<std::string> shortLines(int count) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back("line " + std::to_string(n));
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// What a row shows of a display line at a horizontal offset, trailing blanks removed.
std::string shown(const std::string& line, std::size_t offset) {
    if (line.size() <= offset) return "";
    std::string text = line.substr(offset, 80);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The text area for the display lines from the first (counted from 1) on.
std::vector<std::string> pageFrom(const std::vector<std::string>& lines, int first, std::size_t offset = 0) {
    std::vector<std::string> rows;
    for (int n = first; n < first + 23; ++n)
        rows.push_back(n >= 1 && n <= static_cast<int>(lines.size()) ? shown(lines[n - 1], offset) : "");
    return rows;
}

std::string repeated(const std::string& key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += (keys.empty() ? "" : " ") + key;
    return keys;
}

bool textAreaHasColour(const Dump& dump, std::uint8_t colour) {
    for (int row = 1; row <= 23; ++row)
        if (!rowHasColour(dump, row, colour)) return false;
    return true;
}

// A 300-character line of the file, which the store cuts into display lines of 253 and
// 47 characters.
const std::string longSourceLine = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}();

// The display lines of short lines followed by the long line.
std::vector<std::string> withLongLine(int shortCount) {
    std::vector<std::string> lines = shortLines(shortCount);
    lines.push_back(longSourceLine.substr(0, 253));
    lines.push_back(longSourceLine.substr(253));
    return lines;
}

std::string fileWithLongLine(int shortCount) { return joined(shortLines(shortCount)) + longSourceLine + "\r\n"; }

// A large file of wide lines: 850 lines of 72 bytes, some 60 KB, far more than the
// store holds, so long moves load chunks both ways.
constexpr int bigCount = 850;

// --- zero-length files and files that fit ---

TEST(ViewerMovement, ZeroLengthFileShowsABlankFrameUntilAPageIsDrawn) {
    TempDir dir;
    dir.write("empty.txt", "");
    // Keys that must leave the never-drawn text area in the frame colour, and keys
    // that draw an empty page in the text colour.
    struct Case {
        std::string keys;
        std::uint8_t colour;
    };
    for (const Case& c : std::vector<Case>{{"", frameColour},
                                           {"Down Up PgUp PgDn Space KP2 KP3 End Left", frameColour},
                                           {"Home", textColour},
                                           {"Down PgDn Home Down Up PgDn End", textColour}}) {
        SCOPED_TRACE("keys: " + c.keys);
        const SimResult run = viewFiles(dir, {"empty.txt"}, c.keys);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        const Dump& dump = run.last();
        EXPECT_EQ(dump.status, "waiting");
        EXPECT_TRUE(textAreaHasColour(dump, c.colour));
        for (const std::string& row : textArea(dump)) EXPECT_EQ(row, "");
        EXPECT_EQ(dump.cursorColumn, 8u);
        EXPECT_EQ(dump.cursorRow, 24u);
    }
}

TEST(ViewerMovement, ZeroLengthFileKeepsTheOffsetThePreviousFileLeft) {
    TempDir dir;
    dir.write("a.txt", joined(wideLines(40)));
    dir.write("empty.txt", "");
    // The empty file has no first page to set the offset back to 0, so End and Left
    // find the 8 that the first file left and redraw the (empty) page.
    struct Case {
        std::string keys;
        std::uint8_t colour;
    };
    for (const Case& c : std::vector<Case>{{"Right Right Esc End", textColour},
                                           {"Right Right Esc Left", textColour},
                                           {"Esc End Left", frameColour}}) {
        SCOPED_TRACE("keys: " + c.keys);
        const SimResult run = viewFiles(dir, {"a.txt", "empty.txt"}, c.keys);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        EXPECT_EQ(run.last().status, "waiting");
        EXPECT_TRUE(textAreaHasColour(run.last(), c.colour));
        for (const std::string& row : textArea(run.last())) EXPECT_EQ(row, "");
    }
}

TEST(ViewerMovement, FileOf23DisplayLinesFitsAndOnlySidewaysAndHomeEndAct) {
    TempDir dir;
    // 21 short lines and one line of 300 characters: 22 lines of the file, 23 display
    // lines.
    dir.write("fits.txt", fileWithLongLine(21));
    const std::vector<std::string> lines = withLongLine(21);
    ASSERT_EQ(lines.size(), 23u);
    const SimResult run = viewFiles(
        dir, {"fits.txt"},
        "Down Up PgDn Space PgUp KP2 KP3 Home End snap Right Right snap End snap Right Home snap Right F1 x snap Left");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 6u);
    EXPECT_EQ(textArea(run.dumps[0]), pageFrom(lines, 1));  // nothing moved
    EXPECT_EQ(textArea(run.dumps[1]), pageFrom(lines, 1, 8));
    EXPECT_EQ(textArea(run.dumps[2]), pageFrom(lines, 1));     // End only took the offset back
    EXPECT_EQ(textArea(run.dumps[3]), pageFrom(lines, 1));     // so did Home
    EXPECT_EQ(textArea(run.dumps[4]), pageFrom(lines, 1, 4));  // the about screen gone, the page as it was
    EXPECT_EQ(textArea(run.last()), pageFrom(lines, 1));
    EXPECT_TRUE(textAreaHasColour(run.last(), textColour));
}

TEST(ViewerMovement, FileOf24DisplayLinesScrolls) {
    TempDir dir;
    dir.write("long.txt", fileWithLongLine(22));
    const std::vector<std::string> lines = withLongLine(22);
    ASSERT_EQ(lines.size(), 24u);
    const SimResult run = viewFiles(dir, {"long.txt"}, "Down snap Down snap Up snap Up snap PgDn snap PgUp snap");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const std::vector<int> tops = {2, 2, 1, 1, 2, 1};  // the second Down meets the end, the second Up the start
    ASSERT_EQ(run.dumps.size(), tops.size() + 1);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        SCOPED_TRACE("snap " + std::to_string(i));
        EXPECT_EQ(textArea(run.dumps[i]), pageFrom(lines, tops[i]));
        EXPECT_TRUE(textAreaHasColour(run.dumps[i], textColour));
    }
}

// --- page moves near the ends ---

TEST(ViewerMovement, PageDownWithTenLinesLeftEndsWithTheLastLineOnRow23) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(33);
    dir.write("f.txt", joined(lines));
    const SimResult run = viewFiles(dir, {"f.txt"}, "PgDn snap PgDn snap Space snap Down");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 4u);
    for (const Dump& dump : run.dumps) {
        EXPECT_EQ(textArea(dump), pageFrom(lines, 11));
        EXPECT_EQ(testing_support::rowText(dump, 23), "line 33");
    }
    // On the last page the page keys and Down leave every cell as it was.
    for (std::size_t i = 1; i < run.dumps.size(); ++i) {
        EXPECT_EQ(run.dumps[i].characters, run.dumps[0].characters) << "dump " << i;
        EXPECT_EQ(run.dumps[i].attributes, run.dumps[0].attributes) << "dump " << i;
    }
}

TEST(ViewerMovement, PageUpWithFiveLinesAboveEndsWithTheFirstLineOnRow1) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(40);
    dir.write("f.txt", joined(lines));
    const SimResult run = viewFiles(dir, {"f.txt"}, "Down Down Down Down Down snap PgUp snap PgUp snap Up");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 4u);
    EXPECT_EQ(textArea(run.dumps[0]), pageFrom(lines, 6));
    for (std::size_t i = 1; i < run.dumps.size(); ++i) {
        EXPECT_EQ(textArea(run.dumps[i]), pageFrom(lines, 1)) << "dump " << i;
        EXPECT_EQ(run.dumps[i].characters, run.dumps[1].characters);
    }
}

TEST(ViewerMovement, PageKeysStepWholePagesThroughALongFile) {
    TempDir dir;
    const std::vector<std::string> lines = wideLines(bigCount);
    dir.write("big.txt", joined(lines));
    // 30 pages down reach line 691; the 37th would pass the end, which stops the page
    // with line 850 on row 23.
    const SimResult run = viewFiles(dir, {"big.txt"},
                                    repeated("PgDn", 30) + " snap " + repeated("Space", 7) + " snap " +
                                        repeated("PgUp", 5) + " snap " + repeated("PgUp", 40));
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 4u);
    EXPECT_EQ(textArea(run.dumps[0]), pageFrom(lines, 691));
    EXPECT_EQ(textArea(run.dumps[1]), pageFrom(lines, bigCount - 22));
    EXPECT_EQ(textArea(run.dumps[2]), pageFrom(lines, bigCount - 22 - 5 * 23));
    EXPECT_EQ(textArea(run.last()), pageFrom(lines, 1));
}

// --- panning ---

TEST(ViewerMovement, PanningStopsAtOffset176AndAt0) {
    TempDir dir;
    // A line of 253 characters that differ from their neighbours, so every offset
    // shows other text; the line end after it makes an empty display line.
    std::string wide;
    for (int i = 0; i < 253; ++i) wide += static_cast<char>('!' + i % 94);
    dir.write("wide.txt", wide + "\r\n" + joined(shortLines(30)));
    const SimResult run =
        viewFiles(dir, {"wide.txt"},
                  "Right snap " + repeated("Right", 43) + " snap Right snap " + repeated("Left", 44) + " snap Left");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 5u);
    EXPECT_EQ(testing_support::rowText(run.dumps[0], 1), wide.substr(4, 80));
    EXPECT_EQ(testing_support::rowText(run.dumps[0], 3), " 1");
    for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE("dump " + std::to_string(i));
        const Dump& dump = run.dumps[i];
        // At 176 the row shows characters 177 to 253 on columns 0 to 76.
        EXPECT_EQ(testing_support::rowText(dump, 1), wide.substr(176));
        for (int column = 77; column < 80; ++column) EXPECT_EQ(dump.characters[1][column], ' ');
        for (int row = 2; row <= 23; ++row) EXPECT_EQ(testing_support::rowText(dump, row), "") << "row " << row;
    }
    EXPECT_EQ(run.dumps[2].characters, run.dumps[1].characters);  // a 45th Right did nothing
    for (const Dump* dump : {&run.dumps[3], &run.dumps[4]}) {
        EXPECT_EQ(testing_support::rowText(*dump, 1), wide.substr(0, 80));
        EXPECT_EQ(testing_support::rowText(*dump, 3), "line 1");
    }
}

// --- first and last page ---

TEST(ViewerMovement, EndShowsTheLastPageOnceAndKeepsTheMatch) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(100);
    dir.write("f.txt", joined(lines));
    const SimResult run =
        viewFiles(dir, {"f.txt"}, "End snap End snap Home F 'line 95' Enter snap End snap Right End snap Up");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        EXPECT_EQ(textArea(run.dumps[i]), pageFrom(lines, 78));
        EXPECT_EQ(testing_support::rowText(run.dumps[i], 23), "line 100");
        EXPECT_EQ(highlightedRows(run.dumps[i]), (i < 2 ? std::vector<int>{} : std::vector<int>{18}));
    }
    // The page was drawn from line 78 with the right line count: Up goes on from there.
    EXPECT_EQ(textArea(run.last()), pageFrom(lines, 77));
    EXPECT_EQ(highlightedRows(run.last()), std::vector<int>{19});
}

TEST(ViewerMovement, EndOfALongFileShowsItsLastLinesFromTheEndLoad) {
    TempDir dir;
    const std::vector<std::string> lines = wideLines(bigCount);
    dir.write("big.txt", joined(lines));
    // End, then up and down through the loads back towards the start, then Home.
    const SimResult run = viewFiles(dir, {"big.txt"},
                                    "End snap Down snap End snap " + repeated("Up", 400) + " snap " +
                                        repeated("Down", 150) + " snap End snap Home snap PgUp");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const std::vector<int> tops = {828, 828, 828, 428, 578, 828, 1};
    ASSERT_EQ(run.dumps.size(), tops.size() + 1);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        EXPECT_EQ(textArea(run.dumps[i]), pageFrom(lines, tops[i]));
        EXPECT_TRUE(textAreaHasColour(run.dumps[i], textColour));
    }
    EXPECT_EQ(testing_support::rowText(run.dumps[0], 23), lines.back());
    EXPECT_EQ(textArea(run.last()), pageFrom(lines, 1));
}

TEST(ViewerMovement, OnlyTheEndLoadLosesTheMatch) {
    TempDir dir;
    std::vector<std::string> lines = wideLines(bigCount);
    lines[839] = "line 840 marker";
    dir.write("big.txt", joined(lines));
    struct Case {
        std::string keys;
        std::vector<int> highlighted;
    };
    // The search walks to line 840 and leaves the file's end in the store: End then
    // has nothing to load and the match keeps its row. After Home has read the start
    // again, End rebuilds the store from the last chunk and the match is forgotten.
    for (const Case& c : std::vector<Case>{{"F 'marker' Enter", {13}},
                                           {"F 'marker' Enter End", {13}},
                                           {"F 'marker' Enter Right End", {13}},
                                           {"F 'marker' Enter Home End", {}},
                                           {"F 'marker' Enter Home End Up", {}}}) {
        SCOPED_TRACE("keys: " + c.keys);
        const SimResult run = viewFiles(dir, {"big.txt"}, c.keys);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        const bool up = c.keys.size() > 3 && c.keys.substr(c.keys.size() - 3) == " Up";
        EXPECT_EQ(textArea(run.last()), pageFrom(lines, bigCount - 22 - (up ? 1 : 0)));
        EXPECT_EQ(highlightedRows(run.last()), c.highlighted);
    }
}

TEST(ViewerMovement, HomeReloadsOnlyWhenTheStartOfTheFileHasLeftTheStore) {
    TempDir dir;
    std::vector<std::string> lines = wideLines(bigCount);
    lines[2] = "line 3 marker";
    dir.write("big.txt", joined(lines));
    struct Case {
        int pages;  // PgDn presses before Home
        std::vector<int> highlighted;
    };
    // Two pages keep line 3 in the store, and its highlight comes back; twelve pages
    // move some 20 KB on, so Home reads the file's start again and the match is gone.
    for (const Case& c : std::vector<Case>{{2, {3}}, {12, {}}}) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages");
        const SimResult run =
            viewFiles(dir, {"big.txt"}, "F 'marker' Enter snap " + repeated("PgDn", c.pages) + " snap Home");
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        ASSERT_EQ(run.dumps.size(), 3u);
        EXPECT_EQ(textArea(run.dumps[0]), pageFrom(lines, 1));
        EXPECT_EQ(highlightedRows(run.dumps[0]), std::vector<int>{3});
        EXPECT_EQ(textArea(run.dumps[1]), pageFrom(lines, 1 + 23 * c.pages));
        EXPECT_EQ(highlightedRows(run.dumps[1]), std::vector<int>{});
        EXPECT_EQ(textArea(run.last()), pageFrom(lines, 1));
        EXPECT_EQ(highlightedRows(run.last()), c.highlighted);
    }
}

TEST(ViewerMovement, HomeOnTheFirstPageOnlyTakesTheOffsetBack) {
    TempDir dir;
    const std::vector<std::string> lines = wideLines(60);
    dir.write("f.txt", joined(lines));
    const SimResult run = viewFiles(dir, {"f.txt"}, "Home snap Right Right Home snap Down Right Home");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 3u);
    for (const Dump& dump : run.dumps) EXPECT_EQ(textArea(dump), pageFrom(lines, 1));
}

// --- line moves across chunk loads ---

TEST(ViewerMovement, DownAndUpCarryThePageAcrossChunkLoads) {
    TempDir dir;
    const std::vector<std::string> lines = wideLines(bigCount);
    dir.write("big.txt", joined(lines));
    // 400 lines are some 29 KB: the Downs load forward chunks and drop the start,
    // the Ups load it back.
    const SimResult run =
        viewFiles(dir, {"big.txt"},
                  repeated("Down", 130) + " snap " + repeated("Down", 270) + " snap " + repeated("Up", 250) + " snap " +
                      repeated("Up", 150) + " snap Up snap " + repeated("Down", 900) + " snap");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const std::vector<int> tops = {131, 401, 151, 1, 1, bigCount - 22};
    ASSERT_EQ(run.dumps.size(), tops.size() + 1);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        EXPECT_EQ(textArea(run.dumps[i]), pageFrom(lines, tops[i]));
        EXPECT_TRUE(textAreaHasColour(run.dumps[i], textColour));
    }
}

TEST(ViewerMovement, LongLinesStayOnThePageThroughEveryLoad) {
    TempDir dir;
    // Lines of 200 to 253 characters: a chunk holds only 30 to 40 of them, so the
    // loads' discards come close to the page. The page is checked after every step.
    for (const std::size_t width : {std::size_t{200}, std::size_t{252}, std::size_t{253}}) {
        SCOPED_TRACE("width " + std::to_string(width));
        std::vector<std::string> source;
        for (int n = 1; n <= 200; ++n) source.push_back(wideLine(n, width));
        dir.write("long.txt", joined(source));
        // Read forwards, a line of 253 characters is followed by an empty display line
        // for its line end; read backwards from the end load, it is not.
        std::vector<std::string> lines;
        for (const std::string& line : source) {
            lines.push_back(line);
            if (width == 253) lines.push_back("");
        }
        const std::vector<std::string>& backLines = source;
        const int count = static_cast<int>(backLines.size());
        const int steps = 120;
        const SimResult run =
            viewFiles(dir, {"long.txt"}, repeated("Down snap", steps) + " End snap " + repeated("Up snap", steps));
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        ASSERT_EQ(run.dumps.size(), static_cast<std::size_t>(2 * steps + 2));
        for (int i = 0; i < steps; ++i)
            ASSERT_EQ(textArea(run.dumps[i]), pageFrom(lines, 2 + i)) << "after Down " << i + 1;
        ASSERT_EQ(textArea(run.dumps[steps]), pageFrom(backLines, count - 22)) << "after End";
        for (int i = 0; i < steps; ++i)
            ASSERT_EQ(textArea(run.dumps[steps + 1 + i]), pageFrom(backLines, count - 23 - i)) << "after Up " << i + 1;
    }
}

TEST(ViewerMovement, EndAndHomeInFilesAroundTheChunkSizes) {
    TempDir dir;
    // Files of one chunk, of one chunk and a few bytes, of two chunks and of a full
    // store, with lines of 40 bytes that straddle the chunk edges differently.
    for (const int count : {204, 205, 206, 230, 409, 410, 411, 600}) {
        SCOPED_TRACE(std::to_string(count) + " lines");
        std::vector<std::string> lines;
        for (int n = 1; n <= count; ++n) lines.push_back(wideLine(n, 38));
        dir.write("f.txt", joined(lines));
        const SimResult run =
            viewFiles(dir, {"f.txt"}, "End snap " + repeated("PgUp", count / 23 + 1) + " snap End snap Home");
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        ASSERT_EQ(run.dumps.size(), 4u);
        EXPECT_EQ(textArea(run.dumps[0]), pageFrom(lines, count - 22));
        EXPECT_EQ(textArea(run.dumps[1]), pageFrom(lines, 1));
        EXPECT_EQ(textArea(run.dumps[2]), pageFrom(lines, count - 22));
        EXPECT_EQ(textArea(run.last()), pageFrom(lines, 1));
    }
}

// --- the match highlight under moves ---

TEST(ViewerMovement, TheMatchHighlightTravelsWithItsLine) {
    TempDir dir;
    std::vector<std::string> lines = shortLines(100);
    lines[29] = "line 30 marker";
    dir.write("f.txt", joined(lines));
    // The match is placed on row 10 of a page from line 21; Up brings it down, PgUp
    // takes it off the page, Downs scroll it in again at the bottom.
    const SimResult run =
        viewFiles(dir, {"f.txt"},
                  "F 'marker' Enter snap Down Down Down snap " + repeated("Up", 12) + " snap PgUp snap " +
                      repeated("Down", 7) + " snap Right snap " + repeated("Right", 3) + " snap");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    struct Expected {
        int top;
        std::size_t offset;
        std::vector<int> highlighted;
    };
    const std::vector<Expected> expected = {{21, 0, {10}}, {24, 0, {7}}, {12, 0, {19}}, {1, 0, {}},
                                            {8, 0, {23}},  {8, 4, {23}}, {8, 16, {23}}};
    ASSERT_EQ(run.dumps.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        EXPECT_EQ(textArea(run.dumps[i]), pageFrom(lines, expected[i].top, expected[i].offset));
        EXPECT_EQ(highlightedRows(run.dumps[i]), expected[i].highlighted);
    }
    // At offset 16 every line lies left of the screen; the match row is a highlighted
    // empty row.
    for (const std::string& row : textArea(run.dumps[6])) EXPECT_EQ(row, "");
}

TEST(ViewerMovement, MovesKeepTrackOfTheMatchRow) {
    TempDir dir;
    std::vector<std::string> lines = shortLines(100);
    lines[4] = "line 5 alpha";
    lines[11] = "line 12 bravo";
    lines[94] = "line 95 charlie";
    dir.write("f.txt", joined(lines));
    std::vector<std::string> big = wideLines(bigCount);
    big[404] = "line 405 delta";
    dir.write("big.txt", joined(big));
    // After each move the match stands on a known row; a new Find must take the
    // highlight off that row, which it finds from the page's line numbers.
    struct Case {
        std::string file, keys;
        int top, matchRow;  // 0: no row highlighted
    };
    const std::vector<Case> cases = {
        {"f.txt", "F 'alpha' Enter Down Down", 3, 3},
        {"f.txt", "F 'bravo' Enter Up", 2, 11},
        {"f.txt", "F 'bravo' Enter PgUp", 1, 12},
        {"f.txt", "F 'bravo' Enter Home", 1, 12},
        {"f.txt", "F 'bravo' Enter Right", 3, 10},
        {"f.txt", "F 'charlie' Enter Home End", 78, 18},
        {"f.txt", "F 'charlie' Enter PgUp PgDn", 78, 18},
        {"big.txt", repeated("Down", 400) + " F 'delta' Enter Down Down", 398, 8},
        {"big.txt", repeated("Down", 400) + " F 'delta' Enter " + repeated("Up", 30) + " " + repeated("Down", 30), 396,
         10},
        // 300 lines up are more than the store holds below the page: the match line is
        // dropped from the store, and no row is highlighted when it comes back.
        {"big.txt", repeated("Down", 400) + " F 'delta' Enter " + repeated("Up", 300) + " " + repeated("Down", 300),
         396, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.keys.substr(c.keys.size() > 60 ? c.keys.size() - 60 : 0));
        const std::vector<std::string>& text = c.file == "big.txt" ? big : lines;
        const SimResult run = viewFiles(dir, {c.file}, c.keys + " snap F Esc");
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        ASSERT_EQ(run.dumps.size(), 2u);
        const std::size_t offset = c.keys.find("Right") != std::string::npos ? 4 : 0;
        EXPECT_EQ(textArea(run.dumps[0]), pageFrom(text, c.top, offset));
        EXPECT_EQ(highlightedRows(run.dumps[0]), c.matchRow == 0 ? std::vector<int>{} : std::vector<int>{c.matchRow});
        EXPECT_EQ(highlightedRows(run.last()), std::vector<int>{});
        EXPECT_EQ(textArea(run.last()), pageFrom(text, c.top, offset));
    }
}

// --- keys ---

TEST(ViewerMovement, KeysActByTheirCodes) {
    TempDir dir;
    const std::vector<std::string> lines = wideLines(100);
    dir.write("f.txt", joined(lines));
    struct Case {
        std::string keys;
        int top;
        std::size_t offset;
    };
    // The keypad digits with Num Lock on carry the digit as character code; the grey
    // keys of an enhanced keyboard carry E0h. Only the scan code counts.
    const std::vector<Case> cases = {
        {"KP2", 2, 0},
        {"KP2 KP2 KP8", 2, 0},
        {"KP3", 24, 0},
        {"KP3 KP3 KP9", 24, 0},
        {"KP1", 78, 0},
        {"KP1 KP7", 1, 0},
        {"KP6 KP6", 1, 8},
        {"KP6 KP6 KP4", 1, 4},
        {"key:50E0", 2, 0},
        {"key:50E0 key:48E0", 1, 0},
        {"key:51E0", 24, 0},
        {"key:51E0 key:49E0", 1, 0},
        {"key:4FE0", 78, 0},
        {"key:4DE0", 1, 4},
        {"key:5032 key:5032", 3, 0},
        // Other keys with these characters but other scan codes do nothing.
        {"2 3 8 9 1 6", 1, 0},
        // After Alt-L only Alt-M, Alt-P, F1 and A count: a move key is used up.
        {"Alt-L Down Down", 2, 0},
        {"Alt-L PgDn", 1, 0},
        {"Alt-L End", 1, 0},
        {"Alt-L Right", 1, 0},
        // The F and S keys start a search only with their own letter or above in the
        // character code; below it the key is no command, and Down then moves.
        {"key:2145 Down", 2, 0},
        {"key:1F52 Down", 2, 0},
        {"key:2100 Down", 2, 0},
        {"key:1F13 Down", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("keys: " + c.keys);
        const SimResult run = viewFiles(dir, {"f.txt"}, c.keys);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        EXPECT_EQ(textArea(run.last()), pageFrom(lines, c.top, c.offset));
        EXPECT_EQ(testing_support::rowText(run.last(), 24).substr(0, 8), "Command:");
    }
}

TEST(ViewerMovement, EscLeavesTheFileWithTheCursorOnTheCommandField) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(40);
    dir.write("f.txt", joined(lines));
    // Alt-L then Esc is a two-key quit that was not finished: the file stays open.
    const SimResult run = viewFiles(dir, {"f.txt"}, "Down Alt-L Esc snap Down Esc");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 2u);
    EXPECT_EQ(run.dumps[0].status, "snap");
    EXPECT_EQ(textArea(run.dumps[0]), pageFrom(lines, 2));
    const Dump& dump = run.last();
    EXPECT_EQ(dump.status, "exit 0");
    // The last page stays on the screen, the cursor where the key loop put it.
    EXPECT_EQ(textArea(dump), pageFrom(lines, 3));
    EXPECT_EQ(dump.cursorColumn, 8u);
    EXPECT_EQ(dump.cursorRow, 24u);

    const SimResult waiting = viewFiles(dir, {"f.txt"}, "Alt-L Esc");
    ASSERT_EQ(waiting.exitStatus, 0) << waiting.errorOutput;
    EXPECT_EQ(waiting.last().status, "waiting");
}

}  // namespace
