// What the parsers of read-back share: placing a reply's characters into the cells of
// the PC's page, the cells each character takes, and the PC byte that shows it.
#pragma once

#include <cstdint>
#include <string_view>

#include "frontends/terminal/readback_parsers.h"

namespace terminal {

// The cell a character the PC has no glyph for shows.
inline constexpr std::uint8_t unknownGlyph = '?';

// The PC byte that shows a code point, '?' for one the PC has no glyph for.
[[nodiscard]] std::uint8_t pcByteOf(char32_t codePoint);

// Cells a character takes on a terminal: marks that combine with the character before
// take none, the wide characters of East Asian scripts and emoji take two.
[[nodiscard]] int cellWidth(char32_t c);

// Whether a pane of this size holds the whole of the PC's page.
[[nodiscard]] bool holdsThePage(PaneSize pane);

// Whether the whole text is well-formed UTF-8.
[[nodiscard]] bool wholeUtf8(std::string_view text);

// Places characters row by row, refusing any that lie outside the pane; whatever lies
// inside the pane but beyond 80 x 25 is dropped.
class CellWriter {
public:
    explicit CellWriter(PaneSize pane) : pane(pane) {}

    // False for a character that does not fit the pane.
    [[nodiscard]] bool put(std::uint8_t character, std::uint8_t attribute, int width);
    // False for a row end after the pane's last row.
    [[nodiscard]] bool endRow();

    platform::PageCells cells{};

private:
    PaneSize pane;
    int row = 0, column = 0;
};

}  // namespace terminal
