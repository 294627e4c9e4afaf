// The PC's text attributes as terminal colours, and terminal colours back as the
// nearest PC attribute. An attribute holds the foreground in bits 0-3 (bit 3 bright),
// the background in bits 4-6 and blink in bit 7.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/palette.h"
#include "platform/pc.h"

namespace terminal {

// Appends the decimal digits of value, as the parameters of escape sequences are written.
void appendNumber(std::string& out, int value);

// The PC's colours, kept in platform/ for every front end.
using platform::pcPalette;
using platform::Rgb;

// How colours are asked of the terminal.
enum class ColourMode {
    ansi16,      // 30-37 and 90-97 for the foreground, 40-47 for the background
    linux16,     // the Linux console: bright foregrounds as bold with 30-37
    truecolour,  // 38;2 and 48;2 with the exact palette
};

// PC colours run black, blue, green, cyan, red, magenta, brown, grey; ANSI's run black,
// red, green, yellow, blue, magenta, cyan, white. The swap is its own inverse.
[[nodiscard]] constexpr int ansiColourOf(int pcColour) {
    constexpr int swap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return swap[pcColour & 7];
}

// The SGR sequence that turns the terminal's colours from attribute `from` to `to`
// (only what differs), appended to out; from < 0 means the terminal's colours are not
// known, and every part is set after a reset. Nothing is appended when they agree.
// The PC's plain colours, 07h, are the terminal's default foreground and background
// (SGR 39 and 49), so that they look as the terminal's theme does; every other
// attribute is drawn in its own colours, grey on black included where it blinks or
// where either colour differs.
void appendColourChange(std::string& out, ColourMode, int from, std::uint8_t to);

// A colour as a terminal names it.
struct TerminalColour {
    enum class Kind : std::uint8_t { standard, indexed, direct };
    Kind kind = Kind::standard;
    int index = -1;  // standard: 0-15 in ANSI order, -1 the terminal's default; indexed: 0-255
    Rgb rgb{};       // direct
    bool operator==(const TerminalColour&) const = default;
};

// The colour of an entry of xterm's 256-colour table: 16-231 the 6x6x6 cube, 232-255
// the grey ramp; 0-15 as the PC shows the ANSI colours.
[[nodiscard]] Rgb rgbOfIndexed(int index);
// The nearest PC colour: 0-15 for a foreground, 0-7 for a background. The 16 standard
// colours map exactly (a bright one as a background gives its dark partner); the
// terminal's default is grey on black.
[[nodiscard]] std::uint8_t pcColourOf(const TerminalColour&, bool background);

// The state that SGR sequences build up for the cells written after them.
struct CellStyle {
    TerminalColour foreground, background;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const CellStyle&) const = default;
};

// Applies the parameters of one SGR sequence (what stands between CSI and "m", in
// ";" or ":" form); unknown parameters are skipped.
void applySgr(CellStyle&, std::string_view parameters);
// The PC attribute nearest to the style: bold brightens a standard dark foreground,
// as the Linux console and many terminals show it; reverse swaps the two colours.
[[nodiscard]] std::uint8_t attributeOf(const CellStyle&);

// The style the terminal is asked for to show an attribute in this mode, as
// appendColourChange draws it: 07h as the terminal's default colours.
[[nodiscard]] CellStyle styleOfAttribute(ColourMode, std::uint8_t attribute);

// The style of a cell read back as `read` and shown in `shown`, once the program has
// changed only its blink and intensity bits, to `now`: its colours stay as shown, and
// each bit changed adds its own effect or takes it away: blink, and brightness as the
// bright form of one of the eight standard colours or else as bold.
inline constexpr std::uint8_t lookBits = 0x88;
[[nodiscard]] CellStyle styleWithBits(CellStyle shown, std::uint8_t read, std::uint8_t now);

// Appends the SGR parameters that set the style after a reset (";"-separated, with a
// ";" before each): nothing for the terminal's defaults.
void appendStyleParameters(std::string& out, const CellStyle&);

// How a cell of a screen read back from the terminal was shown, where its layer tells
// the colours: the PC cell it was read as, and the style it was shown in. A cell the
// program writes back as it read it (or with only its blink and intensity bits changed)
// is drawn in that style again, not in the PC colours it was read as.
struct ShownStyle {
    bool known = false;
    std::uint8_t character = 0, attribute = 0;
    CellStyle style;
    bool operator==(const ShownStyle&) const = default;
};
using ShownStyles = std::array<ShownStyle, platform::screenCells>;

}  // namespace terminal
