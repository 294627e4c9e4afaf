// Start-up's settling of the screen, and the two ScreenText printers.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/screen_text.h"
#include "startup/program.h"
#include "startup/startup.h"
#include "testing/fake_devices.h"

namespace {

using namespace std::string_view_literals;
using platform::CursorPosition;
using testing_support::Devices;

// Members are initialised in declaration order, and each later one is built from those before it:
// pc and dos from devices, program from pc and dos. Reordering them would pass on members not yet
// constructed.
struct Machine {
    Devices devices;
    platform::Pc pc{devices.keys, devices.display, devices.speaker};
    platform::Dos dos{devices.printer, devices.console, ""};
    startup::Program program{pc, dos};
};

// Modes 2, 3 and 7 are kept with their page and cursor position. The other modes tried, 1 and 12h,
// end in mode 2 on page 0 with the cursor at 0,0.
TEST(StartUp, SettlesTheModeAndRecordsTheCursor) {
    const struct {
        const char* name;
        std::uint8_t mode, page;
        std::uint8_t startMode, startPage;
        // The segment includes the page: a text page takes 1000h bytes, or 100h paragraphs, so
        // page 2 in colour is B800h + 200h = BA00h.
        std::uint16_t videoSegment;
        std::uint8_t mask;
        CursorPosition saved;
    } cases[] = {
        {"colour text", 3, 0, 3, 0, 0xB800, 0x18, {7, 9}},
        {"colour text on page 2", 3, 2, 3, 2, 0xBA00, 0x18, {7, 9}},
        {"mode 2", 2, 0, 2, 0, 0xB800, 0x18, {7, 9}},
        {"monochrome", 7, 0, 7, 0, 0xB000, 0x7F, {7, 9}},
        {"40 columns is switched to mode 2", 1, 0, 2, 0, 0xB800, 0x18, {0, 0}},
        {"graphics is switched to mode 2", 0x12, 1, 2, 0, 0xB800, 0x18, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each row, so that no mode, page or cursor carries over from the one
        // before.
        Machine m;
        // The mode goes first, because setting it resets the cursor that the lines below set up.
        m.pc.setVideoMode(c.mode);
        m.pc.setActivePage(c.page);
        m.pc.setCursorPosition(c.page, {7, 9});
        // Differs from the 0607h expected after a forced mode set, so the check can tell a kept
        // shape from a new one.
        m.pc.setCursorShape(0x0D0E);
        startup::startUp(m.program);
        EXPECT_EQ(m.program.startupVideo.startMode, c.startMode);
        EXPECT_EQ(m.program.startupVideo.startPage, c.startPage);
        EXPECT_EQ(m.program.settings.videoSegment, c.videoSegment);
        EXPECT_EQ(m.program.settings.menuHighlightMask, c.mask);
        EXPECT_EQ(m.program.startupVideo.savedCursorPosition, c.saved);
        // A forced mode set gives the cursor the new mode's shape, and that is what
        // the run puts back.
        EXPECT_EQ(m.program.startupVideo.savedCursorShape, c.mode == c.startMode ? 0x0D0E : 0x0607);
        // Start-up leaves the cursor hidden, so the shape it saves has to be read before the
        // hiding.
        EXPECT_EQ(m.pc.getCursorShape(), platform::hiddenCursorShape);
    }
}

// FFh takes the next two bytes as column and row whatever they are: FF 00 18 moves to column 0,
// row 24, and its 00h does not end the text. FF FF FF is one whole move, so the FFh after it
// starts another. The literal is split because A to F after \x18 would be read as more hex digits.
TEST(ScreenText, MovesTakeAnyBytesAsColumnAndRow) {
    Machine m;
    platform::printScreenText(m.pc, 0,
                              "\xFF\x00\x18"
                              "AB"
                              "\xFF\x05\x00"
                              "C"
                              "\xFF\xFF\xFF"
                              "\xFF\x03\x02"
                              "D\x00"
                              "E"sv);
    EXPECT_EQ(m.pc.cellAt(0, {0, 24}).character, 'A');
    EXPECT_EQ(m.pc.cellAt(0, {1, 24}).character, 'B');
    EXPECT_EQ(m.pc.cellAt(0, {5, 0}).character, 'C');
    EXPECT_EQ(m.pc.cellAt(0, {3, 2}).character, 'D');
    EXPECT_EQ(m.pc.cellAt(0, {4, 2}).character, ' ');  // 00h ended the text before E
    // The cursor rests just past D, the last character printed.
    EXPECT_EQ(m.pc.getCursorPosition(0), (CursorPosition{4, 2}));
}

// The move's column and row are consumed but not used. From row 1 the first move starts row 2, and
// the second, despite its 40h and 10h, starts row 3.
TEST(ScreenText, LineFormTurnsMovesIntoLineEnds) {
    Machine m;
    // Starting at column 6 shows that a line end also returns to column 0.
    m.pc.setCursorPosition(0, {6, 1});
    platform::printScreenTextAsLines(m.pc,
                                     "\xFF\x00\x00"
                                     "one"
                                     "\xFF\x40\x10"
                                     "two"sv);
    EXPECT_EQ(m.pc.cellAt(0, {0, 2}).character, 'o');
    EXPECT_EQ(m.pc.cellAt(0, {0, 3}).character, 't');
    EXPECT_EQ(m.pc.getCursorPosition(0), (CursorPosition{3, 3}));
}

TEST(ScreenText, PositionedOnThePageFoundAtStartUp) {
    Machine m;
    // Must come before startUp, which records the active page that the print below uses.
    m.pc.setActivePage(1);
    startup::startUp(m.program);
    platform::printScreenText(m.pc, m.program.startupVideo.startPage,
                              "\xFF\x02\x03"
                              "P"sv);
    EXPECT_EQ(m.pc.cellAt(1, {2, 3}).character, 'P');
    EXPECT_EQ(m.pc.cellAt(0, {2, 3}).character, ' ');
}

}  // namespace
