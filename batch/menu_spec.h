// The geometry of a screen menu as a shell script types it after the asterisk: the
// first column, the first row, the width of every item, the number of items and the
// rows from one item to the next.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace batch {

struct MenuSpec {
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    std::uint8_t width = 0;
    std::uint8_t count = 0;
    std::uint8_t step = 0;  // 1 when the script gives only four numbers

    // The first column after the items.
    [[nodiscard]] std::uint8_t endColumn() const { return static_cast<std::uint8_t>(column + width); }
    // The row of item k, counted from 0.
    [[nodiscard]] std::uint8_t itemRow(std::uint8_t k) const { return static_cast<std::uint8_t>(row + k * step); }
};

// One item to a row at most.
inline constexpr std::uint8_t maxMenuItems = platform::screenRows;

// Reads four or five numbers of one or two digits, separated by blanks, from tail up to
// its carriage return, and checks that every item fits on a screen of screenColumns by
// 25 cells. False for anything else; menu is then not to be used. The tail must hold a
// carriage return: nothing after the first one is read.
[[nodiscard]] bool parseMenuSpec(const std::uint8_t* tail, MenuSpec& menu,
                                 std::uint8_t screenColumns = platform::screenColumns);

}  // namespace batch
