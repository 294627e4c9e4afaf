// Feeds arbitrary command tails to the menu geometry parser. Whatever it accepts must
// put every item on the screen; a tail must never be read past its first
// carriage return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "batch/menu_spec.h"
#include "platform/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The tail as DOS hands it over ends with a carriage return; the copy is exactly as
    // long as that, so reading beyond it is caught by the address sanitizer.
    const std::size_t length = std::min<std::size_t>(size, 126);
    const std::unique_ptr<std::uint8_t[]> tail(new std::uint8_t[length + 1]);
    if (length > 0) std::memcpy(tail.get(), data, length);
    tail[length] = 0x0D;

    batch::MenuSpec menu;
    if (!batch::parseMenuSpec(tail.get(), menu)) return 0;
    const int lastRow = menu.row + (menu.count - 1) * menu.step;
    const bool fits = menu.column < platform::screenColumns && menu.width >= 1 &&
                      menu.column + menu.width <= platform::screenColumns && menu.count >= 1 && menu.step >= 1 &&
                      menu.row <= platform::lastRow && lastRow <= platform::lastRow;
    if (!fits) std::abort();
    return 0;
}
