// GNU screen's hardcopy: plain text, one line per row.
#include <cstddef>
#include <optional>

#include "frontends/terminal/readback_cells.h"
#include "frontends/terminal/readback_parsers.h"
#include "platform/utf8.h"

namespace terminal {

std::optional<platform::PageCells> parseHardcopy(std::string_view text, PaneSize pane) {
    if (!holdsThePage(pane)) return std::nullopt;
    const bool utf8 = wholeUtf8(text);
    CellWriter writer(pane);
    std::size_t position = 0;
    while (position < text.size()) {
        char32_t codePoint = static_cast<unsigned char>(text[position]);
        std::size_t length = 1;
        if (utf8) {
            const platform::Utf8Read read = platform::readUtf8(text, position);
            codePoint = read.codePoint;
            length = read.length;
        }
        position += length;
        if (codePoint == '\n') {
            if (!writer.endRow()) return std::nullopt;
            continue;
        }
        // Every other byte stood for a cell; one that cannot be what the cell showed (a
        // control, or the low byte of a character beyond Latin-1) is '?'.
        const bool shown = codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint < 0xA0);
        const int width = !shown ? 1 : utf8 ? cellWidth(codePoint) : 1;
        if (!writer.put(shown ? pcByteOf(codePoint) : unknownGlyph, platform::plainAttribute, width))
            return std::nullopt;
    }
    return writer.cells;
}

}  // namespace terminal
