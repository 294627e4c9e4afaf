// How a row of the PC's screen becomes the characters of a terminal row, and which of
// the two ways of reading its bytes the terminal is given.
//
// The PC's rows hold bytes, each shown as its code page 437 glyph. On a terminal whose
// locale is UTF-8, most text files are UTF-8 too, and their bytes from 80h up are parts
// of characters, not glyphs of their own. A stretch of a row in one attribute whose
// bytes from 80h up all belong to well-formed UTF-8 sequences is therefore drawn with
// each sequence as its character, the rest of the stretch moving left to close the gap
// and blanks filling its end in its attribute; any other stretch is drawn byte by byte
// in code page 437, so box drawing, binary files and Latin-1 text look as they always
// did. A sequence cut by either end of a stretch (a pan cuts a line's characters at the
// left edge, the right edge cuts them too) shows as one blank and does not turn the
// stretch back to code page 437. Stretches end where the attribute changes, so the
// fields of a screen laid out in colours keep their columns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/pc.h"

namespace terminal {

enum class Charset { cp437, utf8 };

// The charset asked for by QEL_CHARSET ("cp437", "utf-8" or "utf8", in any case), or,
// where it is not set or empty, by the locale: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, UTF-8 when its codeset says so. None for any other value
// of QEL_CHARSET.
[[nodiscard]] std::optional<Charset> charsetOf(const char* qelCharset, const char* lcAll, const char* lcCtype,
                                               const char* lang);

// The columns a character takes on a terminal: marks that combine with the character
// before take none, the wide characters of East Asian scripts and emoji take two.
[[nodiscard]] int terminalWidth(char32_t);

// One terminal cell of a row: the character it shows and the PC attribute it is drawn
// in. A wide character's second cell holds wideRight.
struct GlyphCell {
    char32_t character = U' ';
    std::uint8_t attribute = platform::plainAttribute;
    bool operator==(const GlyphCell&) const = default;
};
inline constexpr char32_t wideRight = 0x110000;

struct LaidOutRow {
    std::array<GlyphCell, platform::screenColumns> cells{};
    // For each of the PC's columns, the terminal column its byte is shown in (or the
    // column of the character it is part of).
    std::array<std::uint8_t, platform::screenColumns> columnOf{};
};

// Lays out one row of the PC's screen (screenColumns cells).
void layOutRow(const platform::Cell* row, Charset, LaidOutRow&);

// For each cell of a screen read back from the terminal, the character it showed where
// the PC's set has not got it (the cell then holds '?'), 0 elsewhere. While such a cell
// still holds its '?', it is drawn as that character again (a menu item written back
// after the bar leaves it looks as the script wrote it).
using ShownCharacters = std::array<char32_t, platform::screenCells>;
inline constexpr std::uint8_t unshownCharacter = '?';

// Puts the characters shown back into a laid-out row (row number r of page), where its
// cells still hold '?' and were laid out in place; forgets those whose cell changed.
void restoreShownCharacters(const platform::Cell* row, int r, ShownCharacters&, LaidOutRow&);

}  // namespace terminal
