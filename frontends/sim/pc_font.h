// The PC's 8 x 16 text font, which the simulator's pictures are drawn in; pc_font.cpp
// holds it, with the notice of the font it was made from.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

inline constexpr int glyphWidth = 8, glyphHeight = 16;

// A character's 16 rows of dots, top first, the leftmost dot of a row in bit 7.
using PcGlyph = std::array<std::uint8_t, glyphHeight>;

// The glyph of each character byte, as the PC's VGA shows code page 437.
extern const std::array<PcGlyph, 256> pcFont;

}  // namespace sim
