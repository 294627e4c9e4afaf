// The Linux console's own dump of its screen, cell by cell.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "frontends/terminal/readback_cells.h"
#include "frontends/terminal/readback_parsers.h"

namespace terminal {

std::optional<platform::PageCells> parseConsoleDump(std::string_view vcsa, std::string_view vcsu) {
    if (vcsa.size() < 4) return std::nullopt;
    const int rows = static_cast<unsigned char>(vcsa[0]), columns = static_cast<unsigned char>(vcsa[1]);
    const int cursorColumn = static_cast<unsigned char>(vcsa[2]), cursorRow = static_cast<unsigned char>(vcsa[3]);
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    if (!holdsThePage({columns, rows}) || vcsa.size() != 4 + cells * 2 || cursorColumn >= columns || cursorRow >= rows)
        return std::nullopt;
    // Without the code points (a kernel that has not got vcsu) the font's own bytes are
    // taken; code points of another size than the screen's are another screen's.
    const bool unicode = !vcsu.empty();
    if (unicode && vcsu.size() != cells * 4) return std::nullopt;
    platform::PageCells screen{};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            std::uint8_t character = static_cast<std::uint8_t>(vcsa[4 + cell * 2]);
            const auto attribute = static_cast<std::uint8_t>(vcsa[4 + cell * 2 + 1]);
            if (unicode) {
                std::uint32_t codePoint = 0;
                std::memcpy(&codePoint, vcsu.data() + cell * 4, 4);
                if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return std::nullopt;
                character = codePoint < 0x20 ? platform::blankCharacter : pcByteOf(codePoint);
            }
            if (row < platform::screenRows && column < platform::screenColumns)
                screen[static_cast<std::size_t>(row * platform::screenColumns + column)] = {character, attribute};
        }
    }
    return screen;
}

}  // namespace terminal
