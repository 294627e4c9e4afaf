// PC attributes to SGR in each colour mode, and SGR back to the nearest attribute.
#include <gtest/gtest.h>

#include <string>

#include "frontends/terminal/colours.h"

namespace {

using terminal::ColourMode;

std::string change(ColourMode mode, int from, std::uint8_t to) {
    std::string out;
    terminal::appendColourChange(out, mode, from, to);
    return out;
}

TEST(Colours, AttributesBecomeSgr) {
    const struct {
        ColourMode mode;
        int from;
        std::uint8_t to;
        const char* sgr;
    } cases[] = {
        // From colours not known: a reset, then every part.
        {ColourMode::ansi16, -1, 0x07, "\x1b[0m"},  // the PC's plain colours: the terminal's own
        {ColourMode::truecolour, -1, 0x07, "\x1b[0m"},
        {ColourMode::ansi16, -1, 0x87, "\x1b[0;37;40;5m"},   // blinking grey on black is not plain
        {ColourMode::ansi16, -1, 0x1E, "\x1b[0;93;44m"},     // yellow on blue
        {ColourMode::ansi16, -1, 0x34, "\x1b[0;31;46m"},     // red on cyan
        {ColourMode::ansi16, -1, 0x06, "\x1b[0;33;40m"},     // brown is ANSI yellow
        {ColourMode::ansi16, -1, 0x08, "\x1b[0;90;40m"},     // dark grey is bright black
        {ColourMode::ansi16, -1, 0xCF, "\x1b[0;97;41;5m"},   // blink in bit 7
        {ColourMode::linux16, -1, 0x1E, "\x1b[0;1;33;44m"},  // bright as bold on the console
        {ColourMode::truecolour, -1, 0x06, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
        {ColourMode::truecolour, -1, 0x9F, "\x1b[0;38;2;255;255;255;48;2;0;0;170;5m"},
        // From known colours: only what differs.
        {ColourMode::ansi16, 0x07, 0x07, ""},
        {ColourMode::ansi16, 0x07, 0x0F, "\x1b[97;40m"},
        {ColourMode::ansi16, 0x07, 0x17, "\x1b[37;44m"},
        {ColourMode::ansi16, 0x87, 0x07, "\x1b[39;49;25m"},
        {ColourMode::ansi16, 0x0F, 0x07, "\x1b[39;49m"},
        {ColourMode::ansi16, 0x0F, 0x00, "\x1b[30m"},
        {ColourMode::ansi16, 0x41, 0x70, "\x1b[30;47m"},
        {ColourMode::linux16, 0x0F, 0x07, "\x1b[22;39;49m"},
        {ColourMode::linux16, 0x07, 0x0E, "\x1b[1;33;40m"},
        {ColourMode::linux16, 0x0F, 0x08, "\x1b[30m"},
        {ColourMode::truecolour, 0x07, 0x01, "\x1b[38;2;0;0;170;48;2;0;0;0m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sgr);
        EXPECT_EQ(change(c.mode, c.from, c.to), c.sgr);
    }
}

TEST(Colours, SgrGivesTheNearestAttribute) {
    const struct {
        const char* parameters;
        std::uint8_t attribute;
    } cases[] = {
        {"", 0x07},  // the terminal's default is grey on black
        {"31;46", 0x34},
        {"93;44", 0x1E},
        {"1;33", 0x0E},  // bold brightens a dark standard colour
        {"1;93", 0x0E},
        {"100;30", 0x00},  // a bright background gives its dark partner
        {"37;105", 0x57},
        {"5;97;41", 0xCF},
        {"7", 0x70},  // reverse of the default
        {"7;34;43", 0x16},
        {"38;5;4", 0x01},  // indexed 0-15 as the standard colours
        {"38;5;12;48;5;1", 0x49},
        {"38;5;130", 0x06},  // cube #af5f00 is nearest brown
        {"38;5;231", 0x0F},
        {"38;5;244", 0x07},  // grey ramp #808080 is nearer grey than dark grey
        {"38;2;170;85;0;48;2;0;0;170", 0x16},
        {"38:2::255:85:85;48:2::0:170:170", 0x3C},
        {"38:2:255:85:85", 0x0C},
        {"48;2;255;255;255", 0x77},  // a bright background RGB takes the nearest dark one
        {"31;0;32", 0x02},           // a reset inside the sequence
        {"31;39", 0x07},
        {"38;5", 0x07},  // a cut-off colour is no colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        terminal::CellStyle style;
        terminal::applySgr(style, c.parameters);
        EXPECT_EQ(terminal::attributeOf(style), c.attribute);
    }
}

TEST(Colours, EveryAttributeSurvivesTheRoundTripInEveryMode) {
    for (const ColourMode mode : {ColourMode::ansi16, ColourMode::linux16, ColourMode::truecolour})
        for (int attribute = 0; attribute < 256; ++attribute) {
            SCOPED_TRACE(attribute);
            const std::string sgr = change(mode, -1, static_cast<std::uint8_t>(attribute));
            ASSERT_GE(sgr.size(), 3u);
            terminal::CellStyle style;
            terminal::applySgr(style, sgr.substr(2, sgr.size() - 3));
            EXPECT_EQ(terminal::attributeOf(style), attribute);
            // And from every other attribute, the change lands on the same style.
            terminal::CellStyle stepped;
            const std::string start = change(mode, -1, 0x5A);
            terminal::applySgr(stepped, start.substr(2, start.size() - 3));
            const std::string step = change(mode, 0x5A, static_cast<std::uint8_t>(attribute));
            if (!step.empty()) terminal::applySgr(stepped, step.substr(2, step.size() - 3));
            EXPECT_EQ(terminal::attributeOf(stepped), attribute);
        }
}

}  // namespace
