// The video services: teletype output, the window scrolls, mode sets and the cells.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/pc.h"
#include "testing/fake_devices.h"

namespace {

using platform::Cell;
using platform::CursorPosition;
using platform::Pc;
using testing_support::Devices;

// A page filled with the row's letter on a colour of the row's own, to see moves.
void fillRows(Pc& pc) {
    // Row r gets the letter 'A' + r on colour 0x10 + r, so any cell tells which row it came from:
    // row 3 holds 'D' on 0x13 and row 24 'Y' on 0x28.
    for (std::uint8_t row = 0; row < 25; ++row)
        for (std::uint8_t column = 0; column < 80; ++column)
            pc.putCellAt(0, {column, row},
                         Cell{static_cast<std::uint8_t>('A' + row), static_cast<std::uint8_t>(0x10 + row)});
}

TEST(PcTeletype, ControlBytesAndGlyphs) {
    const struct {
        const char* name;
        CursorPosition start;
        std::uint8_t byte;
        CursorPosition end;
        // 'D' is what fillRows left in row 3, so it means the byte drew nothing. For a glyph it is
        // the byte itself.
        std::uint8_t characterAtStart;  // what the start cell holds afterwards
    } cases[] = {
        {"bell writes nothing", {5, 3}, 0x07, {5, 3}, 'D'},
        {"backspace moves left without erasing", {5, 3}, 0x08, {4, 3}, 'D'},
        {"backspace stays at column 0", {0, 3}, 0x08, {0, 3}, 'D'},
        {"carriage return goes to column 0", {5, 3}, 0x0D, {0, 3}, 'D'},
        {"line feed keeps the column", {5, 3}, 0x0A, {5, 4}, 'D'},
        {"00h is a glyph", {5, 3}, 0x00, {6, 3}, 0x00},
        {"tab is a glyph", {5, 3}, 0x09, {6, 3}, 0x09},
        {"FFh is a glyph", {5, 3}, 0xFF, {6, 3}, 0xFF},
        {"column 79 wraps to the next row", {79, 3}, 'x', {0, 4}, 'x'},
    };
    // Fresh devices and a fresh screen for each case, so neither the bell count nor the cells
    // carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Devices devices;
        Pc pc(devices.keys, devices.display, devices.speaker);
        fillRows(pc);
        pc.setCursorPosition(0, c.start);
        pc.teletypeOutput(c.byte);
        EXPECT_EQ(pc.getCursorPosition(0), c.end);
        // Teletype output writes the character only: the cell keeps its colour.
        EXPECT_EQ(pc.cellAt(0, c.start), (Cell{c.characterAtStart, static_cast<std::uint8_t>(0x10 + c.start.row)}));
        EXPECT_EQ(devices.speaker.bells, c.byte == 0x07 ? 1 : 0);
    }
}

TEST(PcTeletype, MovingBelowTheLastRowScrollsInTheCursorCellsColour) {
    // There are two ways past the last row: a line feed, which keeps column 7, and a character at
    // column 79, which wraps to column 0.
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "a character at column 79 of row 24" : "a line feed on row 24");
        Devices devices;
        Pc pc(devices.keys, devices.display, devices.speaker);
        fillRows(pc);
        // The marked cell is where the cursor lands, not where the character was written. After a
        // wrap that is column 0, so the new row takes the 0x5E found there and not the 0x28 of
        // column 79.
        pc.putCellAt(0, {wrap ? std::uint8_t{0} : std::uint8_t{7}, 24}, Cell{'y', 0x5E});
        pc.setCursorPosition(0, {wrap ? std::uint8_t{79} : std::uint8_t{7}, 24});
        pc.teletypeOutput(wrap ? 'z' : 0x0A);
        EXPECT_EQ(pc.getCursorPosition(0), (CursorPosition{wrap ? std::uint8_t{0} : std::uint8_t{7}, 24}));
        EXPECT_EQ(pc.cellAt(0, {0, 0}), (Cell{'B', 0x11}));  // row 0 is gone
        // The last row has moved up to row 23. It ends in the 'z' just written, or in the 'Y' of
        // the fill when only a line feed was sent.
        EXPECT_EQ(pc.cellAt(0, {79, 23}).character, wrap ? 'z' : 'Y');
        for (std::uint8_t column = 0; column < 80; ++column) EXPECT_EQ(pc.cellAt(0, {column, 24}), (Cell{' ', 0x5E}));
    }
}

TEST(PcTeletype, WritesOnTheActivePageOnly) {
    Devices devices;
    Pc pc(devices.keys, devices.display, devices.speaker);
    pc.setActivePage(2);
    pc.setCursorPosition(2, {1, 1});
    pc.teletypeOutput('Q');
    EXPECT_EQ(pc.cellAt(2, {1, 1}).character, 'Q');
    EXPECT_EQ(pc.cellAt(0, {1, 1}).character, ' ');
    EXPECT_EQ(pc.getCursorPosition(0), (CursorPosition{0, 0}));
    // A page takes 0x100 paragraphs, so page 2 starts 0x200 past B800h. Row 1 begins 160 bytes in,
    // and column 1 is 2 bytes further.
    EXPECT_EQ(pc.textMemory.at(0xB800 + 0x200, 160 + 2), 'Q');
}

TEST(PcVideo, ScrollWindowMovesOneRowOrBlanksTheWindow) {
    Devices devices;
    Pc pc(devices.keys, devices.display, devices.speaker);
    fillRows(pc);
    // The order is top, left, bottom, right, all inclusive: rows 1 to 23 over the full width, with
    // rows 0 and 24 left outside.
    const platform::Window text{1, 0, 23, 79};
    // Row 2, 'C' on 0x12, moves to row 1, and row 23 is blanked in the fill colour.
    pc.scrollWindowUp(1, 0x34, text);
    EXPECT_EQ(pc.cellAt(0, {0, 0}).character, 'A');  // outside the window
    EXPECT_EQ(pc.cellAt(0, {0, 1}), (Cell{'C', 0x12}));
    EXPECT_EQ(pc.cellAt(0, {79, 23}), (Cell{' ', 0x34}));
    EXPECT_EQ(pc.cellAt(0, {0, 24}).character, 'Y');
    // This undoes the first scroll except at the top. 'C' returns to row 2 and 'X' to row 23,
    // pushing out the blank row, while row 1 is now blank because its 'B' was already lost.
    pc.scrollWindowDown(1, 0x21, text);
    EXPECT_EQ(pc.cellAt(0, {5, 1}), (Cell{' ', 0x21}));
    EXPECT_EQ(pc.cellAt(0, {5, 2}), (Cell{'C', 0x12}));
    EXPECT_EQ(pc.cellAt(0, {5, 23}), (Cell{'X', 0x10 + 23}));
    // A count of 0 blanks the window instead of moving it. The checks at columns 7, 8, 47 and 48
    // show that both edges belong to the window and nothing beyond them is touched.
    pc.scrollWindowUp(0, 0x70, platform::Window{24, 8, 24, 47});
    EXPECT_EQ(pc.cellAt(0, {7, 24}).character, 'Y');
    EXPECT_EQ(pc.cellAt(0, {8, 24}), (Cell{' ', 0x70}));
    EXPECT_EQ(pc.cellAt(0, {47, 24}), (Cell{' ', 0x70}));
    EXPECT_EQ(pc.cellAt(0, {48, 24}).character, 'Y');
}

// The display is told of each scroll as it took effect: the window as clamped to the
// page, the rows moved (the window's height where it was blanked), the way and the fill.
TEST(PcVideo, TheDisplayIsToldOfEachScroll) {
    struct ToldDisplay final : platform::Display {
        std::vector<platform::WindowScroll> told;
        // Keeps a copy of every report, so the tests can count them as well as read them.
        void scrolled(const Pc&, const platform::WindowScroll& scroll) override { told.push_back(scroll); }
    } display;
    Devices devices;
    Pc pc(devices.keys, display, devices.speaker);
    using Direction = platform::WindowScroll::Direction;
    const struct {
        const char* name;
        bool up;
        std::uint8_t rows;
        platform::Window window;
        // False where no report at all is expected, as for the window whose top row 9 lies below
        // its bottom row 8.
        bool told;
        platform::Window toldWindow;
        // The rows really moved: 40 asked of the three rows 2 to 4 is told as 3, and 0 on rows 1
        // to 23 as 23.
        std::uint8_t toldRows;
    } cases[] = {
        {"a line up", true, 1, {1, 0, 23, 79}, true, {1, 0, 23, 79}, 1},
        {"a line down", false, 1, {1, 0, 23, 79}, true, {1, 0, 23, 79}, 1},
        {"0 blanks the window", true, 0, {1, 0, 23, 79}, true, {1, 0, 23, 79}, 23},
        {"more rows than the window", false, 40, {2, 0, 4, 79}, true, {2, 0, 4, 79}, 3},
        {"a window past the page is clamped", true, 2, {20, 10, 60, 200}, true, {20, 10, 24, 79}, 2},
        {"an empty window moves nothing", true, 1, {9, 0, 8, 79}, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display.told.clear();
        if (c.up) pc.scrollWindowUp(c.rows, 0x34, c.window);
        else pc.scrollWindowDown(c.rows, 0x34, c.window);
        // ASSERT, because element 0 is read below. Exactly one report per call also rules out a
        // scroll being told row by row.
        ASSERT_EQ(display.told.size(), c.told ? 1u : 0u);
        if (!c.told) continue;
        const platform::WindowScroll& scroll = display.told[0];
        EXPECT_EQ(scroll.direction, c.up ? Direction::up : Direction::down);
        EXPECT_EQ(scroll.rows, c.toldRows);
        EXPECT_EQ(scroll.fillAttribute, 0x34);
        EXPECT_EQ(scroll.page, 0);
        EXPECT_EQ((std::array{scroll.window.top, scroll.window.left, scroll.window.bottom, scroll.window.right}),
                  (std::array{c.toldWindow.top, c.toldWindow.left, c.toldWindow.bottom, c.toldWindow.right}));
    }
    // Teletype output below the last row scrolls the screen up a row, in the colour of
    // the cell the cursor stands on.
    display.told.clear();
    // Column 0 of row 24 gets a colour unlike the 0x34 of the window scrolls, so the fill told
    // below can only come from the cursor's cell.
    pc.putCellAt(0, {0, 24}, Cell{'z', 0x1E});
    pc.setCursorPosition(0, {0, 24});
    pc.teletypeOutput(0x0A);
    ASSERT_EQ(display.told.size(), 1u);
    EXPECT_EQ(display.told[0].rows, 1);
    EXPECT_EQ(display.told[0].fillAttribute, 0x1E);
    EXPECT_EQ(display.told[0].window.bottom, 24);
}

TEST(PcVideo, CellServicesWorkAtThePagesCursor) {
    Devices devices;
    Pc pc(devices.keys, devices.display, devices.speaker);
    pc.setCursorPosition(1, {10, 5});
    pc.writeCell(1, Cell{'m', 0x1F});
    EXPECT_EQ(pc.getCursorPosition(1), (CursorPosition{10, 5}));
    EXPECT_EQ(pc.readCell(1), (Cell{'m', 0x1F}));
    // Page 0 still holds its starting blank on 0x07, so the write went to the page named and not
    // to the active one.
    EXPECT_EQ(pc.readCell(0), (Cell{' ', 0x07}));
}

TEST(PcVideo, SettingATextModeClearsTheAdapterAndResetsPagesAndCursors) {
    Devices devices;
    Pc pc(devices.keys, devices.display, devices.speaker);
    fillRows(pc);
    // Page and cursor are moved away from their starting values first, so the zeros checked below
    // can only come from the mode set.
    pc.setActivePage(3);
    pc.setCursorPosition(3, {4, 4});
    pc.setVideoMode(2);
    const platform::VideoMode video = pc.getVideoMode();
    EXPECT_EQ(video.mode, 2);
    EXPECT_EQ(video.activePage, 0);
    EXPECT_EQ(pc.getCursorPosition(3), (CursorPosition{0, 0}));
    // The whole 32 KB is checked, not just the visible page. Even offsets hold characters, 20h for
    // a blank, and odd ones hold attributes, 07h. ASSERT stops at the first wrong byte.
    for (std::uint32_t offset = 0; offset < 0x8000; ++offset)
        ASSERT_EQ(pc.textMemory.at(0xB800, static_cast<std::uint16_t>(offset)), offset % 2 ? 0x07 : 0x20);

    // Mode 7 uses the monochrome adapter, so page 0 moves from B800h to B000h and the attributes
    // there are set too.
    pc.setVideoMode(7);
    EXPECT_EQ(pc.pageSegment(0), 0xB000);
    EXPECT_EQ(pc.textMemory.at(0xB000, 1), 0x07);
    // Modes the program cannot use are still accepted and reported back.
    pc.setVideoMode(0x13);
    EXPECT_EQ(pc.getVideoMode().mode, 0x13);
    pc.setVideoMode(1);
    EXPECT_EQ(pc.getVideoMode().columns, 40);
}

TEST(PcSpeaker, PortStartsAt30hAndWritesCarryTheVirtualTime) {
    Devices devices;
    Pc pc(devices.keys, devices.display, devices.speaker);
    EXPECT_EQ(pc.readSpeakerPort(), 0x30);
    pc.wait(1000);
    // Each write is recorded with the time waited so far: 1000 for this one, then 1000 + 24 = 1024
    // for the next.
    pc.writeSpeakerPort(0x4F);
    pc.wait(24);
    pc.writeSpeakerPort(0x30);
    EXPECT_EQ(pc.readSpeakerPort(), 0x30);
    EXPECT_EQ(devices.speaker.writes,
              (std::vector<std::pair<std::uint64_t, std::uint8_t>>{{1000, 0x4F}, {1024, 0x30}}));
}

TEST(PcTextMemory, AddressesOutsideTheAdaptersNeverReachTheirBytes) {
    Devices devices;
    Pc pc(devices.keys, devices.display, devices.speaker);
    // A copy of all the bytes, so a stray write anywhere in the adapters' memory shows.
    const auto before = pc.textMemory.bytes;
    // Segment times 16 plus offset: A0000h + FFFFh is AFFFFh, one byte short of the adapters. The
    // write is accepted and changes nothing in their memory.
    pc.textMemory.at(0xA000, 0xFFFF) = 0x55;  // just below B0000h
    pc.textMemory.at(0xC000, 0) = 0x66;       // just past BFFFFh
    EXPECT_EQ(pc.textMemory.bytes, before);
    // BFFF0h + Fh is BFFFFh, the last address inside, so this write has to land in the final byte.
    pc.textMemory.at(0xBFFF, 0xF) = 0x77;  // the last byte of the colour adapter
    EXPECT_EQ(pc.textMemory.bytes.back(), 0x77);
    // Reading through a const reference takes the read-only access. It gives 0 outside the
    // adapters, not the 0x66 written to that address above.
    const platform::Pc& readOnly = pc;
    EXPECT_EQ(readOnly.textMemory.at(0xC000, 0), 0);
}

}  // namespace
