// What the parsers of read-back share: placing a reply's characters into the cells of
// the PC's page, the cells each character takes, and the PC byte that shows it.
#pragma once

#include <cstdint>
#include <string_view>

#include "frontends/terminal/colours.h"
#include "frontends/terminal/readback_parsers.h"
#include "frontends/terminal/row_text.h"

namespace terminal {

// The cell a character the PC has no glyph for shows.
inline constexpr std::uint8_t unknownGlyph = '?';

// The PC byte that shows a code point, '?' for one the PC has no glyph for.
[[nodiscard]] std::uint8_t pcByteOf(char32_t codePoint);

// Whether a pane of this size holds the PC's rows as wide as they are: 80 columns or
// more, and any rows (terminal row r is PC row r; rows the pane has not got stay blank).
[[nodiscard]] bool holdsThePage(PaneSize pane);

// Whether the whole text is well-formed UTF-8.
[[nodiscard]] bool wholeUtf8(std::string_view text);

// Places characters row by row, refusing any that lie outside the pane; whatever lies
// inside the pane but beyond 80 x 25 is dropped.
class CellWriter {
public:
    explicit CellWriter(PaneSize pane) : pane(pane) {}

    // False for a character that does not fit the pane. codePoint: what the terminal
    // showed, kept in shown where the PC's set has not got it; a mark (width 0) is kept
    // with the character before it, which is then read as '?'. style: what the terminal
    // showed it in, kept in styles where the layer tells it.
    [[nodiscard]] bool put(std::uint8_t character, std::uint8_t attribute, int width, char32_t codePoint = 0,
                           const CellStyle* style = nullptr);
    // False for a row end after the pane's last row.
    [[nodiscard]] bool endRow();

    platform::PageCells cells{};
    ShownCharacters shown{};
    ShownStyles styles{};

private:
    PaneSize pane;
    int row = 0, column = 0;
    int last = -1;  // the cell of the last character put in this row, where its code point is known
    char32_t lastCodePoint = 0;
};

}  // namespace terminal
