// Putting stored lines on the screen: one line on one row at the horizontal offset,
// a page of 23 rows from a store position, the colour of a row, and the one-row
// scrolls of the text area.
#pragma once

#include <cstdint>

#include "store/store_position.h"
#include "viewer/view.h"

namespace viewer {

// Whether a row shows the match: in the field colour, or the text colour as any other.
enum class Highlight : bool { none, match };

// Sets the colour of all 80 cells of the row: the field colour for the match, else the
// text colour. The characters stay.
void paintRow(View&, std::uint8_t row, Highlight);
// Draws the line at p on a blank row from the horizontal offset on, highlighting the
// row first when the line holds the match.
void drawLine(View&, store::StorePosition p, std::uint8_t row);
// Clears the text area and draws up to 23 lines from p, which becomes topLine, loading
// the next chunk when the page runs past the store; sets belowLine. topIndex is the
// caller's to set.
void drawPage(View&, store::StorePosition p);
// The text area up or down by one row; the row let in is blank in the text colour.
void scrollTextUp(View&);
void scrollTextDown(View&);

// The row on which the line of the given index stands, the page starting at topIndex.
[[nodiscard]] std::uint8_t rowOfIndex(const View&, std::uint16_t index);
// Whether the position lies on the page: at or after topLine, before belowLine.
[[nodiscard]] bool isOnPage(const View&, store::StorePosition p);

}  // namespace viewer
