// How the screen writer compares cells: a cell's look as one number, shared by the
// writer's model and frame (screen_writer.cpp) and its moves of rows (screen_writer_moves.cpp).
// Only these two include it.
#pragma once

#include <cstdint>

#include "frontends/terminal/screen_writer.h"

namespace terminal {

namespace looks {

constexpr bool isBlank(char32_t character) { return character == U' '; }
// The background a blank shows: the PC's plain colours are the terminal's own, which
// no PC background is.
// A style read back is taken to show a background of its own.
constexpr int backgroundOf(int attribute) {
    return attribute == platform::plainAttribute ? 8 : attribute >= firstShownStyle ? attribute : (attribute >> 4) & 7;
}

// How a cell looks, as one number: two cells look alike when these are equal. A blank
// shows only its background; a cell whose contents are not known looks like no cell.
// A character is below 2^21 and an ink below 2^10, so a look fits in 31 bits, with the
// top bit for the blank's mark.
constexpr int lookShift = 10;
static_assert(firstShownStyle + 768 <= (1 << lookShift));
constexpr std::uint32_t noLook = ~std::uint32_t{0};
constexpr std::uint32_t lookOf(char32_t character, int attribute) {
    if (isBlank(character)) return (std::uint32_t{1} << 31) | static_cast<std::uint32_t>(backgroundOf(attribute));
    return (static_cast<std::uint32_t>(character) << lookShift) | static_cast<std::uint32_t>(attribute);
}

}  // namespace looks

inline std::uint32_t ScreenWriter::lookOfShown(Shown shownCell) {
    return shownCell.character == unknown ? looks::noLook : looks::lookOf(shownCell.character, shownCell.attribute);
}

// As lookOfShown(shownCell) == lookOf(cell), with no look made: different characters
// never look alike, and the same one in other colours only when both are blanks of one
// background.
inline bool ScreenWriter::looksSame(Shown shownCell, GlyphCell cell) {
    if (shownCell.character != cell.character) return false;
    if (shownCell.attribute == cell.attribute) return shownCell.character != unknown;
    return looks::isBlank(cell.character) &&
           looks::backgroundOf(shownCell.attribute) == looks::backgroundOf(cell.attribute);
}

}  // namespace terminal
