// The screen writer's escape sequences as bytes, one row of the table each, and the
// lengths the writer weighs them by, which must be the lengths of those bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frontends/terminal/escapes.h"

namespace {

using namespace terminal;

// One row pairs a call with the exact bytes it must append. The name only labels a failure, since
// the escape bytes themselves would be hard to read in a report.
struct Sequence {
    const char* name;
    // Each lambda fixes its own arguments, so functions with different parameter lists all fit
    // this one signature and a single loop can run them.
    std::function<void(std::string&)> write;
    std::string bytes;
};

TEST(Escapes, EachSequenceIsItsBytes) {
    // Positions go in counted from 0 and come out counted from 1: row 24, column 79 gives 25;80.
    // Parameters equal to the default are dropped where possible, so a count of 1 leaves no digits
    // and row 4, column 0 gives just 5, but row 0, column 9 must keep its 1 to hold the column's
    // place. The last argument of scrollMargins is the screen's height: rows 0 to 23 of 24 are the
    // whole screen, which needs no numbers.
    const Sequence table[] = {
        {"CUP home", [](std::string& o) { escapes::cursorPosition(o, 0, 0); }, "\x1b[H"},
        {"CUP first column", [](std::string& o) { escapes::cursorPosition(o, 4, 0); }, "\x1b[5H"},
        {"CUP row and column", [](std::string& o) { escapes::cursorPosition(o, 24, 79); }, "\x1b[25;80H"},
        {"CUP top row, a column", [](std::string& o) { escapes::cursorPosition(o, 0, 9); }, "\x1b[1;10H"},
        {"CUU one", [](std::string& o) { escapes::cursorUp(o, 1); }, "\x1b[A"},
        {"CUD", [](std::string& o) { escapes::cursorDown(o, 3); }, "\x1b[3B"},
        {"CUF", [](std::string& o) { escapes::cursorForward(o, 12); }, "\x1b[12C"},
        {"CUB", [](std::string& o) { escapes::cursorBack(o, 2); }, "\x1b[2D"},
        {"DECSTBM band", [](std::string& o) { escapes::scrollMargins(o, 1, 22, 25); }, "\x1b[2;23r"},
        {"DECSTBM whole screen", [](std::string& o) { escapes::scrollMargins(o, 0, 23, 24); }, "\x1b[r"},
        {"DECSTBM reset", [](std::string& o) { escapes::wholeScreenScrolls(o); }, "\x1b[r"},
        {"SU one", [](std::string& o) { escapes::scrollUp(o, 1); }, "\x1b[S"},
        {"SD", [](std::string& o) { escapes::scrollDown(o, 23); }, "\x1b[23T"},
        {"IL", [](std::string& o) { escapes::insertLines(o, 2); }, "\x1b[2L"},
        {"DL one", [](std::string& o) { escapes::deleteLines(o, 1); }, "\x1b[M"},
        {"ICH", [](std::string& o) { escapes::insertCharacters(o, 8); }, "\x1b[8@"},
        {"DCH", [](std::string& o) { escapes::deleteCharacters(o, 16); }, "\x1b[16P"},
        {"ECH", [](std::string& o) { escapes::eraseCharacters(o, 100); }, "\x1b[100X"},
        {"EL", [](std::string& o) { escapes::eraseToLineEnd(o); }, "\x1b[K"},
        {"ED", [](std::string& o) { escapes::clearScreen(o); }, "\x1b[H\x1b[2J"},
        {"SGR reset", [](std::string& o) { escapes::resetAttributes(o); }, "\x1b[m"},
        {"SGR 16 colours from unknown", [](std::string& o) { escapes::colourChange(o, ColourMode::ansi16, -1, 0x1E); },
         "\x1b[0;93;44m"},
        {"SGR 16 colours, foreground only",
         [](std::string& o) { escapes::colourChange(o, ColourMode::ansi16, 0x1E, 0x1F); }, "\x1b[97m"},
        {"SGR plain is the default", [](std::string& o) { escapes::colourChange(o, ColourMode::ansi16, 0x1E, 0x07); },
         "\x1b[39;49m"},
        {"SGR Linux console bright as bold",
         [](std::string& o) { escapes::colourChange(o, ColourMode::linux16, -1, 0x1E); }, "\x1b[0;1;33;44m"},
        {"SGR true colour", [](std::string& o) { escapes::colourChange(o, ColourMode::truecolour, -1, 0x1E); },
         "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
        {"SGR agreeing colours", [](std::string& o) { escapes::colourChange(o, ColourMode::ansi16, 0x1E, 0x1E); }, ""},
        {"DECTCEM show", [](std::string& o) { escapes::cursorVisibility(o, true); }, "\x1b[?25h"},
        {"DECTCEM hide", [](std::string& o) { escapes::cursorVisibility(o, false); }, "\x1b[?25l"},
        {"DECSCUSR default", [](std::string& o) { escapes::cursorStyle(o, CursorStyle::terminalDefault, false); },
         "\x1b[0 q"},
        {"DECSCUSR block", [](std::string& o) { escapes::cursorStyle(o, CursorStyle::block, false); }, "\x1b[1 q"},
        {"DECSCUSR underline", [](std::string& o) { escapes::cursorStyle(o, CursorStyle::underline, false); },
         "\x1b[3 q"},
        {"console cursor default", [](std::string& o) { escapes::cursorStyle(o, CursorStyle::terminalDefault, true); },
         "\x1b[?0c"},
        {"console cursor block", [](std::string& o) { escapes::cursorStyle(o, CursorStyle::block, true); }, "\x1b[?6c"},
        {"console cursor underline", [](std::string& o) { escapes::cursorStyle(o, CursorStyle::underline, true); },
         "\x1b[?2c"},
    };
    for (const Sequence& sequence : table) {
        // Text already in the string shows that a sequence is appended and nothing before it is
        // lost. It also gives the row of agreeing colours something to check: the string must stay
        // exactly as it was.
        std::string out = "before";
        sequence.write(out);
        EXPECT_EQ(out, "before" + sequence.bytes) << sequence.name;
    }
}

// The writer chooses between moves by these lengths: a length short of the bytes would
// make it pick a move that costs more than it thinks.
TEST(Escapes, LengthsAreThoseOfTheBytes) {
    // Every cell of a 25 by 80 screen is tried because the length changes with the digits and with
    // what is left out: 3 bytes at 0,0, 4 at 4,0, 7 at 0,9 and 8 at 24,79.
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            // A new string for each position, as its whole size is taken as the length.
            std::string out;
            escapes::cursorPosition(out, row, column);
            ASSERT_EQ(static_cast<int>(out.size()), escapes::cursorPositionLength(row, column)) << row << "," << column;
        }
    // The counts lie on both sides of each change in length: 1 is not written and gives 3 bytes, 2
    // and 9 give 4, 10 and 99 give 5, 100 and 250 give 6.
    for (const int count : {1, 2, 9, 10, 99, 100, 250}) {
        std::string out;
        escapes::eraseCharacters(out, count);
        EXPECT_EQ(static_cast<int>(out.size()), escapes::controlLength(count)) << count;
    }
    // This sequence takes no parameter, so its length is a constant, here compared with the 3
    // bytes written.
    std::string out;
    escapes::eraseToLineEnd(out);
    EXPECT_EQ(static_cast<int>(out.size()), escapes::eraseToLineEndLength);
}

}  // namespace
