// The simulator's pictures: a page of text memory drawn as the PC's VGA shows it in its
// 80 x 25 text mode, each cell a glyph of the PC's 8 x 16 font in the PC's sixteen
// colours, and written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/sim/pc_font.h"
#include "platform/pc.h"

namespace sim {

inline constexpr int pictureWidth = platform::screenColumns * glyphWidth;
inline constexpr int pictureHeight = platform::screenRows * glyphHeight;

// The page's dots, three bytes (red, green, blue) each, row by row from the top left.
// An attribute's bits 0-3 give the foreground and bits 4-7 the background: bit 7 shows
// as a bright background, as the PC shows it with blinking turned off, so a still
// picture keeps every cell's text. The cursor is not drawn.
[[nodiscard]] std::vector<std::uint8_t> drawPage(const platform::PageCells& cells);

// The dots as a PNG file's bytes; empty when they cannot be encoded, with the reason in
// error.
[[nodiscard]] std::string encodePng(const std::vector<std::uint8_t>& dots, std::string& error);

}  // namespace sim
