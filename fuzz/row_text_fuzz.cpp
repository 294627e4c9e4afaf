// Feeds arbitrary rows to the row rule under both charsets: every cell it gives is a
// character a terminal draws as text (no control, no surrogate, no half of a wide one
// on its own), in the attribute of a cell of the row; each PC column is shown at or left
// of its own place, in order; and under CP437 every cell is its byte's glyph, in place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frontends/terminal/row_text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes of the row, then where its attribute changes: one bit per column.
    std::array<platform::Cell, platform::screenColumns> row{};
    std::uint8_t attribute = 0x34;
    for (std::size_t column = 0; column < row.size(); ++column) {
        const std::size_t bit = row.size() + column / 8;
        if (bit < size && (data[bit] >> (column % 8) & 1) != 0) attribute = static_cast<std::uint8_t>(attribute + 0x11);
        row[column] = {column < size ? data[column] : static_cast<std::uint8_t>(' '), attribute};
    }
    for (const terminal::Charset charset : {terminal::Charset::cp437, terminal::Charset::utf8}) {
        terminal::LaidOutRow laid;
        terminal::layOutRow(row.data(), charset, laid);
        for (std::size_t column = 0; column < row.size(); ++column) {
            const terminal::GlyphCell cell = laid.cells[column];
            // Stretches keep their columns: a cell is in the attribute of the PC's cell there.
            check(cell.attribute == row[column].attribute);
            check(laid.columnOf[column] <= column);
            if (column > 0) check(laid.columnOf[column] >= laid.columnOf[column - 1]);
            if (cell.character == terminal::wideRight) {
                check(column > 0 && laid.cells[column - 1].character != terminal::wideRight);
                check(terminal::terminalWidth(laid.cells[column - 1].character) == 2);
                check(laid.cells[column - 1].attribute == cell.attribute);
                continue;
            }
            check(cell.character >= 0x20 && cell.character != 0x7F &&
                  !(cell.character >= 0x80 && cell.character < 0xA0));
            check(cell.character < 0xD800 || (cell.character > 0xDFFF && cell.character < 0x110000));
            check(terminal::terminalWidth(cell.character) >= 1);
            if (terminal::terminalWidth(cell.character) == 2)
                check(column + 1 < row.size() && laid.cells[column + 1].character == terminal::wideRight);
            if (charset == terminal::Charset::cp437) {
                check(platform::readUtf8(platform::cp437Glyph(row[column].character), 0).codePoint == cell.character);
                check(laid.columnOf[column] == column);
            }
        }
    }
    return 0;
}
