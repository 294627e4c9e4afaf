// The PC character set as UTF-8 glyphs, both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The UTF-8 glyph of a character byte; 00h gives a blank.
[[nodiscard]] std::string_view cp437Glyph(std::uint8_t byte);
// The character byte whose glyph stands at text[position], advancing position past it;
// none when no glyph of the set starts there.
[[nodiscard]] std::optional<std::uint8_t> cp437Byte(std::string_view text, std::size_t& position);

}  // namespace platform
