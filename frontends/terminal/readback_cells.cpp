/*
 * Places the characters of a layer's reply on the PC's page. A parser hands put a byte, an
 * attribute and a width, and calls endRow at each row end, since put never wraps. The cells, shown
 * and styles arrays share one index, so each character's entries stay together.
 */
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
    // A byte found for only part of the encoding does not count.
    return byte && position == glyph.size() ? *byte : unknownGlyph;
}

bool holdsThePage(PaneSize pane) { return pane.columns >= platform::screenColumns && pane.rows >= 1; }

bool wholeUtf8(std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        const platform::Utf8Read read = platform::readUtf8(text, position);
        if (read.form != platform::Utf8Form::character) return false;
        position += read.length;
    }
    return true;
}

bool CellWriter::put(std::uint8_t character, std::uint8_t attribute, int width, char32_t codePoint,
                     const CellStyle* style) {
    // In an 80-column pane, a wide character at column 79 is refused (79 + 2 > 80), while a mark
    // at column 80 still passes (80 + 0).
    if (row >= pane.rows || column + width > pane.columns) return false;
    if (width == 0) {
        // A mark that combines with the character before takes no cell of its own; that
        // character with its marks is one the PC's set has not got. Other characters of
        // no width are left out.
        if (last >= 0 && codePoint != 0 && drawnAs(codePoint) == Drawn::mark) {
            const auto before = static_cast<std::size_t>(last);
            cells[before].character = unknownGlyph;
            styles[before].character = unknownGlyph;
            // A second mark finds the base character already kept.
            if (shown[before].character == 0) shown[before].character = lastCodePoint;
            shown[before].marks.add(codePoint);
        }
        return true;
    }
    const auto cell = static_cast<std::size_t>(row * platform::screenColumns + column);
    // A mark after a dropped character must not join an earlier cell.
    last = -1;
    // Without the column check, row 0, column 100 of a wider pane would land in cell 100, which is
    // row 1, column 20.
    if (row < platform::screenRows && column < platform::screenColumns) {
        cells[cell] = {character, attribute};
        styles[cell] = style != nullptr ? ShownStyle{true, character, attribute, *style} : ShownStyle{};
        // A real '?' gets no entry.
        if (character == unknownGlyph && codePoint != unknownGlyph) shown[cell].character = codePoint;
        if (codePoint != 0) {
            last = static_cast<int>(cell);
            lastCodePoint = codePoint;
        }
    }
    // The second cell of a wide character shows nothing of its own.
    if (width == 2 && row < platform::screenRows && column + 1 < platform::screenColumns) {
        cells[cell + 1] = {platform::blankCharacter, attribute};
        styles[cell + 1] =
            style != nullptr ? ShownStyle{true, platform::blankCharacter, attribute, *style} : ShownStyle{};
    }
    column += width;
    return true;
}

bool CellWriter::endRow() {
    // A 25-row pane takes 25 row ends; the 26th is refused.
    if (row >= pane.rows) return false;
    ++row;
    column = 0;
    last = -1;
    return true;
}

}  // namespace terminal
