// Positions in the store area. A position is the offset of a LineRecord's first
// byte within the 16,384-byte area, or the area's end (offset 16384 itself), so
// positions compare in file order. noPosition is the one value no position takes;
// the match anchor holds it while no line holds a match.
#pragma once

#include <compare>
#include <cstdint>

namespace store {

inline constexpr std::uint16_t storeAreaSize = 16384;

struct StorePosition {
    std::uint16_t offset = 0;
    auto operator<=>(const StorePosition&) const = default;  // file order
};

inline constexpr StorePosition areaStart{0};
inline constexpr StorePosition areaEnd{storeAreaSize};
inline constexpr StorePosition noPosition{0xFFFF};

// Line indices and positions are 16-bit and wrap; every such sum goes through here
// so that the wrap is visible rather than an accident of promotion to int.
constexpr std::uint16_t wrap16(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace store
