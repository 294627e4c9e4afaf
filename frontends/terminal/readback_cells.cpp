#include "frontends/terminal/readback_cells.h"

#include <cstddef>
#include <optional>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace terminal {

std::uint8_t pcByteOf(char32_t codePoint) {
    char encoded[platform::utf8MaxLength];
    const std::string_view glyph(encoded, platform::writeUtf8(codePoint, encoded));
    std::size_t position = 0;
    const std::optional<std::uint8_t> byte = platform::cp437Byte(glyph, position);
    return byte && position == glyph.size() ? *byte : unknownGlyph;
}

int cellWidth(char32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x200B && c <= 0x200F) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0xFE20 && c <= 0xFE2F))
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

bool holdsThePage(PaneSize pane) {
    return pane.columns >= platform::screenColumns && pane.rows >= platform::screenRows;
}

bool wholeUtf8(std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        const platform::Utf8Read read = platform::readUtf8(text, position);
        if (read.form != platform::Utf8Form::character) return false;
        position += read.length;
    }
    return true;
}

bool CellWriter::put(std::uint8_t character, std::uint8_t attribute, int width) {
    if (row >= pane.rows || column + width > pane.columns) return false;
    // A mark that combines with the character before takes no cell of its own.
    if (width == 0) return true;
    const auto cell = static_cast<std::size_t>(row * platform::screenColumns + column);
    if (row < platform::screenRows && column < platform::screenColumns) cells[cell] = {character, attribute};
    // The second cell of a wide character shows nothing of its own.
    if (width == 2 && row < platform::screenRows && column + 1 < platform::screenColumns)
        cells[cell + 1] = {platform::blankCharacter, attribute};
    column += width;
    return true;
}

bool CellWriter::endRow() {
    if (row >= pane.rows) return false;
    ++row;
    column = 0;
    return true;
}

}  // namespace terminal
