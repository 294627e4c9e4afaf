// Find, Scan and Again on the viewer's screen: the pattern typed in the command field,
// "!!Wait!!" while the search walks, and the match highlighted and brought to row 10
// where the file allows; when none is found the view goes to the end of the file.
#pragma once

#include <cstdint>

#include "search/search.h"
#include "store/store_position.h"
#include "viewer/view.h"

namespace viewer {

// F and S: asks for a pattern in the command field and searches from the top line.
void startSearch(View&, search::SearchMode mode, search::Walk = search::Walk::passingOver);
// A: the last Find or Scan of this file again, from the line after the match when
// the match is still on the page.
void searchAgain(View&, search::Walk = search::Walk::passingOver);

// Reads the pattern typed in the command field; false when cancelled with Esc. Either
// way the pattern ends where typing stopped.
bool readPattern(View&);
// Whether the text of the line at p holds the pattern, in the current mode.
[[nodiscard]] bool lineMatches(const View&, store::StorePosition p);
// Walks forward from p (index i) to the first matching line and places the page.
void searchFrom(View&, store::StorePosition p, std::uint16_t i, search::Walk = search::Walk::passingOver);
// Clears the command field and prints the "Command:" prompt.
void restorePrompt(View&);

}  // namespace viewer
