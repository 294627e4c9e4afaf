// The commands that move the view: a line or a page down or up, the first or the last
// page, four columns left or right. They reach the file only by stepping store
// positions and through the store's loads.
#pragma once

#include "startup/program.h"

namespace viewer {

inline constexpr std::uint8_t panStep = 4;
inline constexpr std::uint8_t widestOffset = 176;

void lineDown(startup::Program&);
void lineUp(startup::Program&);
void pageDown(startup::Program&);
void pageUp(startup::Program&);
void goHome(startup::Program&);
void goEnd(startup::Program&);
void panLeft(startup::Program&);
void panRight(startup::Program&);

// Draws the last 23 lines of the store, which ends with the file, from offset 0; a
// store of fewer lines is drawn from its first line.
void showLastPage(startup::Program&);
// What End does with a file that fits on one screen: back to offset 0, with a redraw
// when the offset was not 0.
void resetOffsetOfFittingFile(startup::Program&);

}  // namespace viewer
