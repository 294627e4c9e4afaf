// What a search looks for: a typed pattern of up to 40 bytes, ended by its terminator,
// and whether letters are compared without regard to case (Find) or every byte exactly
// (Scan).
#pragma once

#include <array>
#include <cstdint>

namespace search {

// Which search the view last started: Find, Scan, or none yet (Again then does nothing).
enum class SearchMode : std::uint8_t { find, scan, none };

// The pattern holds up to this many bytes, then the terminator.
inline constexpr std::uint8_t patternCapacity = 40;
inline constexpr std::uint8_t patternEnd = 0x0A;
using Pattern = std::array<std::uint8_t, patternCapacity + 1>;

// Find compares its pattern, typed with a to z as capitals, against the text folded
// the same way.
[[nodiscard]] constexpr std::uint8_t foldLetter(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c & ~0x20) : c;
}

}  // namespace search
