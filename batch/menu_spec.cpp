// The menu geometry parser. It is strict on purpose: a script that gets the numbers
// wrong hears the sweep and sees the dissolve rather than a menu in the wrong place.
#include "batch/menu_spec.h"

#include <array>

#include "platform/ascii.h"

namespace batch {

namespace {

using platform::ascii::blank;
using platform::ascii::carriageReturn;
constexpr std::uint8_t fieldCount = 5;
constexpr std::uint8_t maxDigits = 2;
constexpr int lastScreenRow = platform::lastRow;

// Every sum and product is taken in int, so a large step cannot wrap round onto the
// screen.
bool fitsOnScreen(const MenuSpec& menu, std::uint8_t screenColumns) {
    const int lastRow = int{menu.row} + (int{menu.count} - 1) * int{menu.step};
    return menu.column < screenColumns && menu.row <= lastScreenRow && menu.width >= 1 && menu.count >= 1 &&
           int{menu.column} + int{menu.width} <= int{screenColumns} && lastRow <= lastScreenRow && menu.step >= 1;
}

}  // namespace

bool parseMenuSpec(const std::uint8_t* tail, MenuSpec& menu, std::uint8_t screenColumns) {
    std::array<std::uint8_t, fieldCount> fields{};
    std::uint8_t current = 0;  // the field being read; the ones before it are complete
    std::uint8_t digits = 0;   // digits read into the current field
    for (const std::uint8_t* read = tail;; ++read) {
        // A third digit is refused whatever follows it, the carriage return included.
        if (digits > maxDigits) return false;
        const std::uint8_t byte = *read;
        if (byte >= '0' && byte <= '9') {
            fields[current] = static_cast<std::uint8_t>(fields[current] * 10 + (byte - '0'));
            ++digits;
        } else if (byte == blank) {
            if (digits == 0) continue;
            // Nothing may follow the fifth number, not even a blank.
            if (current == fieldCount - 1) return false;
            ++current;
            digits = 0;
        } else if (byte == carriageReturn) {
            const std::uint8_t complete = static_cast<std::uint8_t>(current + (digits > 0 ? 1 : 0));
            if (complete < fieldCount - 1) return false;
            if (complete == fieldCount - 1) fields[fieldCount - 1] = 1;
            break;
        } else {
            return false;
        }
    }
    menu = MenuSpec{fields[0], fields[1], fields[2], fields[3], fields[4]};
    return fitsOnScreen(menu, screenColumns);
}

}  // namespace batch
