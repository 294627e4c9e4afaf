// Attributes to SGR sequences and back.
#include "frontends/terminal/colours.h"

#include <charconv>
#include <vector>

#include "platform/pc.h"

namespace terminal {

void appendNumber(std::string& out, int value) {
    // Room for the sign and ten digits of a 32-bit int, so the conversion cannot run out of space
    // and its error code is not looked at.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

namespace {

// Writes the parameters with no separator before or after them, as in "38;2;255;0;0"; the caller
// adds what stands around them.
void appendRgb(std::string& out, int selector, Rgb rgb) {
    appendNumber(out, selector);
    out += ";2;";
    appendNumber(out, rgb.red);
    out += ';';
    appendNumber(out, rgb.green);
    out += ';';
    appendNumber(out, rgb.blue);
}

void appendForeground(std::string& out, ColourMode mode, int colour) {
    switch (mode) {
    // ansiColourOf looks at the low three bits only, so the bright bit picks the base: PC colour
    // 12 is 90 + 1 = 91, colour 4 is 30 + 1 = 31.
    case ColourMode::ansi16: appendNumber(out, ((colour & 8) ? 90 : 30) + ansiColourOf(colour)); break;
    // The bright bit is lost here on purpose: appendColourChange sends it separately as bold.
    case ColourMode::linux16: appendNumber(out, 30 + ansiColourOf(colour)); break;
    case ColourMode::truecolour: appendRgb(out, 38, pcPalette[static_cast<std::size_t>(colour & 15)]); break;
    }
}

void appendBackground(std::string& out, ColourMode mode, int colour) {
    // A background has three bits, so both 16-colour modes share 40-47: PC blue, 1, becomes 44.
    if (mode == ColourMode::truecolour) appendRgb(out, 48, pcPalette[static_cast<std::size_t>(colour & 7)]);
    else appendNumber(out, 40 + ansiColourOf(colour));
}

// Good for comparing only, so no root is taken. With channels of 0-255 the largest result is
// 195075.
int squaredDistance(Rgb a, Rgb b) {
    const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// Searches the first candidates entries of the palette, so 8 keeps the answer within the dark
// colours a background can hold. The comparison is strict: on a tie the lower number wins.
std::uint8_t nearestPcColour(Rgb rgb, int candidates) {
    int best = 0;
    for (int colour = 1; colour < candidates; ++colour)
        if (squaredDistance(rgb, pcPalette[static_cast<std::size_t>(colour)]) <
            squaredDistance(rgb, pcPalette[static_cast<std::size_t>(best)]))
            best = colour;
    return static_cast<std::uint8_t>(best);
}

// Returns -1 for anything but digits and for values above 100000. The limit is tested after every
// digit, so the product never comes near overflowing an int. Empty text gives 0.
int toNumber(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > 100000) return -1;
    }
    return value;
}

// An extended colour (38 or 48 and what follows) from its numbers; consumed tells how
// many numbers after the selector it took.
bool extendedColour(const std::vector<int>& numbers, std::size_t at, bool colonForm, TerminalColour& colour,
                    std::size_t& consumed) {
    if (at >= numbers.size()) return false;
    if (numbers[at] == 5 && at + 1 < numbers.size()) {
        // Set before the values are checked, so it means something to the caller only when the
        // result is true.
        consumed = 2;
        if (numbers[at + 1] < 0 || numbers[at + 1] > 255) return false;
        colour = {TerminalColour::Kind::indexed, numbers[at + 1], {}};
        return true;
    }
    if (numbers[at] == 2) {
        // The colon form may carry a colour space number before the three values.
        std::size_t first = at + 1;
        // With at = 1, "38:2::255:0:0" leaves five numbers from the 2 on, and the empty colour
        // space is stepped over; "38:2:255:0:0" leaves four, and the values start right after the
        // 2.
        if (colonForm && numbers.size() - at == 5) ++first;
        if (first + 3 > numbers.size()) return false;
        // Counts the 2 as well as the values: four in the semicolon form, which is how far
        // applySgr has to move on.
        consumed = first + 3 - at;
        for (std::size_t i = first; i < first + 3; ++i)
            if (numbers[i] < 0 || numbers[i] > 255) return false;
        // The index is -1 as in styleOfAttribute, since the defaulted comparison of two colours
        // looks at the index even where only the RGB values matter.
        colour = {TerminalColour::Kind::direct,
                  -1,
                  {static_cast<std::uint8_t>(numbers[first]), static_cast<std::uint8_t>(numbers[first + 1]),
                   static_cast<std::uint8_t>(numbers[first + 2])}};
        return true;
    }
    return false;
}

}  // namespace

namespace {

// What the terminal is asked for to show an attribute. The PC's plain colours, 07h, are
// the terminal's own default colours, so that a cleared screen looks as the terminal's
// theme does; every other attribute names its colours.
struct SgrParts {
    int foreground = -1;  // PC colour 0-15; -1 the terminal's default
    int background = -1;  // PC colour 0-7; -1 the terminal's default
    bool blink = false;
};

// 1Eh splits into foreground 14, background 1 and no blink. Because 07h gives -1 rather than 7 and
// 0, a change from 07h to 17h names the grey foreground too, although its bits stay the same.
SgrParts partsOf(std::uint8_t attribute) {
    if (attribute == platform::plainAttribute) return {};
    return {attribute & 15, (attribute >> 4) & 7, (attribute & 0x80) != 0};
}

}  // namespace

// Splits both attributes into parts and sends the parts that differ. From 07h to 1Eh that is
// "93;44" in ansi16 and "1;33;44" in linux16, where bold carries the brightness.
void appendColourChange(std::string& out, ColourMode mode, int from, std::uint8_t to) {
    if (from == to) return;
    const bool known = from >= 0;
    // The default parts are what the terminal has after the reset sent below, so comparing against
    // them leaves just the parts the reset does not already set.
    const SgrParts was = known ? partsOf(static_cast<std::uint8_t>(from)) : SgrParts{};
    const SgrParts now = partsOf(to);
    // The Linux console shows a bright foreground as bold with the dark colour.
    const auto bold = [](const SgrParts& parts) { return parts.foreground >= 8; };
    // In linux16 only the dark colour is compared, so going from 4 to 12 sends bold alone. The
    // default stays -1, distinct from every named colour.
    const auto foregroundCode = [&](const SgrParts& parts) {
        return mode == ColourMode::linux16 && parts.foreground >= 0 ? parts.foreground & 7 : parts.foreground;
    };
    // Different attributes always differ in at least one part, so a parameter is sure to follow.
    // That matters, since the sequence with no parameters would be a full reset.
    out += "\x1b[";
    bool first = true;
    auto separate = [&] {
        if (!first) out += ';';
        first = false;
    };
    if (!known) {
        out += '0';
        first = false;
    }
    if (mode == ColourMode::linux16 && bold(was) != bold(now)) {
        separate();
        out += bold(now) ? "1" : "22";
    }
    if (foregroundCode(was) != foregroundCode(now)) {
        separate();
        if (now.foreground < 0) out += "39";
        else appendForeground(out, mode, now.foreground);
    }
    if (was.background != now.background) {
        separate();
        if (now.background < 0) out += "49";
        else appendBackground(out, mode, now.background);
    }
    if (was.blink != now.blink) {
        separate();
        out += now.blink ? "5" : "25";
    }
    out += 'm';
}

// The index must be within 0-255; nothing here checks it.
Rgb rgbOfIndexed(int index) {
    if (index < 16) {
        // The low three bits change order and the bright bit stays: index 9 becomes PC colour 12.
        const int pc = ansiColourOf(index & 7) | (index & 8);
        return pcPalette[static_cast<std::size_t>(pc)];
    }
    if (index < 232) {
        constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
        // The index is read as three base-6 digits, red first: 208 gives 192, digits 5, 2 and 0,
        // so 255, 135, 0.
        const int cube = index - 16;
        return {levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
    }
    // Runs from 8 at 232 to 238 at 255, so it fits a byte.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

std::uint8_t pcColourOf(const TerminalColour& colour, bool background) {
    switch (colour.kind) {
    case TerminalColour::Kind::standard:
        if (colour.index < 0) return background ? 0 : 7;
        // The mask drops the bright bit for a background: index 9 is 12 as a foreground and 4 as a
        // background.
        return static_cast<std::uint8_t>((ansiColourOf(colour.index & 7) | (colour.index & 8)) & (background ? 7 : 15));
    case TerminalColour::Kind::indexed:
        // The first 16 entries take the exact mapping instead of a search by distance. The call
        // goes one level deep, as it passes the standard kind.
        if (colour.index < 16) return pcColourOf({TerminalColour::Kind::standard, colour.index, {}}, background);
        return nearestPcColour(rgbOfIndexed(colour.index), background ? 8 : 16);
    case TerminalColour::Kind::direct: return nearestPcColour(colour.rgb, background ? 8 : 16);
    }
    return 0;
}

void applySgr(CellStyle& style, std::string_view parameters) {
    // Numbers of ";"-separated groups; a group with ":" inside is one colour of its own.
    std::vector<std::string_view> groups;
    std::size_t start = 0;
    // Running one step past the end closes the last group. Empty parameters therefore make one
    // empty group, which reads as 0 and resets the style, as a bare "CSI m" does.
    for (std::size_t i = 0; i <= parameters.size(); ++i) {
        if (i == parameters.size() || parameters[i] == ';') {
            groups.push_back(parameters.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<int> numbers;
    // Groups act from left to right on the style as it stands, so a 0 undoes what came before it
    // and a later colour replaces an earlier one.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string_view group = groups[g];
        if (group.find(':') != std::string_view::npos) {
            std::vector<int> subs;
            std::size_t from = 0;
            for (std::size_t i = 0; i <= group.size(); ++i) {
                if (i == group.size() || group[i] == ':') {
                    const std::string_view part = group.substr(from, i - from);
                    // An unreadable part becomes -1, which extendedColour refuses as a colour
                    // value.
                    subs.push_back(part.empty() ? 0 : toNumber(part));
                    from = i + 1;
                }
            }
            if ((subs[0] == 38 || subs[0] == 48) && subs.size() > 1) {
                TerminalColour colour;
                std::size_t consumed = 0;
                if (extendedColour(subs, 1, true, colour, consumed))
                    (subs[0] == 38 ? style.foreground : style.background) = colour;
            }
            // Any other group with colons is skipped whole, so the 3 in "4:3" is never taken for a
            // parameter of its own.
            continue;
        }
        const int value = group.empty() ? 0 : toNumber(group);
        if (value == 38 || value == 48) {
            numbers.clear();
            // Five groups are more than the longest form here takes; extendedColour decides how
            // many belong to the colour.
            for (std::size_t rest = g + 1; rest < groups.size() && rest < g + 6; ++rest)
                numbers.push_back(groups[rest].empty() ? 0 : toNumber(groups[rest]));
            TerminalColour colour;
            std::size_t consumed = 0;
            if (extendedColour(numbers, 0, false, colour, consumed)) {
                (value == 38 ? style.foreground : style.background) = colour;
                // The loop's own step passes the last number: in "38;5;208;1", g goes from 0 to 2
                // and then to 3, where the 1 is read as bold.
                g += consumed;
            } else {
                g = groups.size();  // a malformed colour spoils the rest of the sequence
            }
            continue;
        }
        switch (value) {
        case 0: style = CellStyle{}; break;
        case 1: style.bold = true; break;
        case 22: style.bold = false; break;
        case 5:
        case 6: style.blink = true; break;
        case 25: style.blink = false; break;
        case 7: style.reverse = true; break;
        case 27: style.reverse = false; break;
        case 39: style.foreground = {}; break;
        case 49: style.background = {}; break;
        // Unreadable numbers arrive as -1 and match no range, so they change nothing.
        default:
            if (value >= 30 && value <= 37) style.foreground = {TerminalColour::Kind::standard, value - 30, {}};
            else if (value >= 90 && value <= 97)
                style.foreground = {TerminalColour::Kind::standard, value - 90 + 8, {}};
            else if (value >= 40 && value <= 47) style.background = {TerminalColour::Kind::standard, value - 40, {}};
            else if (value >= 100 && value <= 107)
                style.background = {TerminalColour::Kind::standard, value - 100 + 8, {}};
            break;
        }
    }
}

std::uint8_t attributeOf(const CellStyle& style) {
    const TerminalColour& foreground = style.reverse ? style.background : style.foreground;
    const TerminalColour& background = style.reverse ? style.foreground : style.background;
    std::uint8_t colour = pcColourOf(foreground, false);
    // As a foreground, a default colour reads as grey, but reversed it is the default background,
    // which is black. With the matching line for the background below, a reversed default cell
    // becomes 70h.
    if (style.reverse && foreground.kind == TerminalColour::Kind::standard && foreground.index < 0) colour = 0;
    std::uint8_t back = pcColourOf(background, true);
    if (style.reverse && background.kind == TerminalColour::Kind::standard && background.index < 0) back = 7;
    // The default counts as standard here, so bold on it gives 0Fh. Colours from the cube, the
    // grey ramp or RGB values are left alone, since bold does not change their hue.
    const bool darkStandard = (foreground.kind == TerminalColour::Kind::standard ||
                               (foreground.kind == TerminalColour::Kind::indexed && foreground.index < 8)) &&
                              colour < 8;
    if (style.bold && darkStandard) colour |= 8;
    return static_cast<std::uint8_t>(colour | back << 4 | (style.blink ? 0x80 : 0));
}

CellStyle styleOfAttribute(ColourMode mode, std::uint8_t attribute) {
    CellStyle style;
    if (attribute == platform::plainAttribute) return style;
    const int foreground = attribute & 15, background = (attribute >> 4) & 7;
    style.blink = (attribute & 0x80) != 0;
    switch (mode) {
    case ColourMode::ansi16:
        style.foreground = {TerminalColour::Kind::standard, ansiColourOf(foreground) | (foreground & 8), {}};
        style.background = {TerminalColour::Kind::standard, ansiColourOf(background), {}};
        break;
    case ColourMode::linux16:
        style.foreground = {TerminalColour::Kind::standard, ansiColourOf(foreground), {}};
        // The index stays dark and bold holds the brightness: colour 14 is index 3 with bold,
        // which attributeOf turns back into 14.
        style.bold = foreground >= 8;
        style.background = {TerminalColour::Kind::standard, ansiColourOf(background), {}};
        break;
    case ColourMode::truecolour:
        style.foreground = {TerminalColour::Kind::direct, -1, pcPalette[static_cast<std::size_t>(foreground)]};
        style.background = {TerminalColour::Kind::direct, -1, pcPalette[static_cast<std::size_t>(background)]};
        break;
    }
    return style;
}

CellStyle styleWithBits(CellStyle style, std::uint8_t read, std::uint8_t now) {
    // Only the blink and bright bits of the difference are looked at; a change in the colour bits
    // has no effect here.
    const std::uint8_t changed = read ^ now;
    if ((changed & 0x80) != 0) style.blink = (now & 0x80) != 0;
    if ((changed & 0x08) != 0) {
        const bool bright = (now & 0x08) != 0;
        // Reversed, the colour the text shows in is the one named as the background.
        TerminalColour& text = style.reverse ? style.background : style.foreground;
        // The default has to be kept out: its index is -1, and masking that with 7 would turn it
        // into white.
        const bool standard = text.kind == TerminalColour::Kind::standard && text.index >= 0;
        if (bright) {
            if (standard) text.index |= 8;
            else style.bold = true;
        } else {
            if (standard) text.index &= 7;
            // Cleared for standard colours too, since their brightness may have come from bold
            // over a dark index, as in linux16.
            style.bold = false;
        }
    }
    return style;
}

namespace {

void appendColourParameters(std::string& out, const TerminalColour& colour, bool background) {
    switch (colour.kind) {
    case TerminalColour::Kind::standard:
        // The reset before these parameters has already set the default.
        if (colour.index < 0) return;
        out += ';';
        // Index 12 gives 94 as a foreground and 104 as a background.
        appendNumber(out, (colour.index >= 8 ? (background ? 100 : 90) : (background ? 40 : 30)) + (colour.index & 7));
        return;
    case TerminalColour::Kind::indexed:
        out += background ? ";48;5;" : ";38;5;";
        appendNumber(out, colour.index);
        return;
    case TerminalColour::Kind::direct:
        out += ';';
        // appendRgb starts with its selector, so the separator is added here.
        appendRgb(out, background ? 48 : 38, colour.rgb);
        return;
    }
}

}  // namespace

// Works only behind a first parameter, such as the 0 that shownStyle writes: bold on ANSI blue
// adds ";1;34".
void appendStyleParameters(std::string& out, const CellStyle& style) {
    if (style.bold) out += ";1";
    if (style.blink) out += ";5";
    if (style.reverse) out += ";7";
    appendColourParameters(out, style.foreground, false);
    appendColourParameters(out, style.background, true);
}

}  // namespace terminal
