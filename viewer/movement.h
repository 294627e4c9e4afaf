// The commands that move the view: a line or a page down or up, the first or the last
// page, four columns left or right. They reach the file only by stepping store
// positions and through the store's loads.
#pragma once

#include "viewer/view.h"

namespace viewer {

inline constexpr std::uint8_t panStep = 4;
inline constexpr std::uint8_t widestOffset = 176;

void lineDown(View&);
void lineUp(View&);
void pageDown(View&);
void pageUp(View&);
void goHome(View&);
void goEnd(View&);
void panLeft(View&);
void panRight(View&);

// Draws the last 23 lines of the store, which ends with the file, from offset 0; a
// store of fewer lines is drawn from its first line.
void showLastPage(View&);
// What End does with a file that fits on one screen: back to offset 0, with a redraw
// when the offset was not 0.
void resetOffsetOfFittingFile(View&);

}  // namespace viewer
