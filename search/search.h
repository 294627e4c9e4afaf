// Find, Scan and Again: a forward search of the stored display lines for a typed
// pattern, letters a to z folded (Find) or every byte exact (Scan). A match becomes
// the match line, highlighted and brought to row 10 where the file allows; when none
// is found the view goes to the end of the file.
#pragma once

#include <cstdint>

#include "startup/program.h"
#include "store/store_position.h"

namespace search {

// F and S: asks for a pattern in the command field and searches from the top line.
void startSearch(startup::Program&, std::uint8_t mode);
// The same by the line-by-line walk (see searchFromLineByLine).
void startSearchLineByLine(startup::Program&, std::uint8_t mode);
// A: the last Find or Scan of this file again, from the line after the match when
// the match is still on the page.
void searchAgain(startup::Program&);
// The same by the line-by-line walk (see searchFromLineByLine).
void searchAgainLineByLine(startup::Program&);

// Reads the pattern typed in the command field; false when cancelled with Esc. Either
// way the pattern ends where typing stopped.
bool readPattern(startup::Program&);
// Whether the text of the line at p holds the pattern, in the current mode.
[[nodiscard]] bool lineMatches(const startup::Program&, store::StorePosition p);
// Walks forward from p (index i) to the first matching line and places the page.
// Stretches of the file whose raw bytes cannot hold the pattern are passed over
// without decoding their lines; the store, the anchors and the screen end exactly as
// the plain walk leaves them.
void searchFrom(startup::Program&, store::StorePosition p, std::uint16_t i);
// The same by the plain walk, line by line through every load: the reference the
// faster walk is held to.
void searchFromLineByLine(startup::Program&, store::StorePosition p, std::uint16_t i);
// Clears the command field and prints the "Command:" prompt.
void restorePrompt(startup::Program&);

// The match test on a text of n bytes, pattern ended by its terminator: every
// occurrence counts, overlapping starts included.
[[nodiscard]] bool textHoldsPattern(const std::uint8_t* text, std::uint8_t n, const std::uint8_t* pattern,
                                    bool foldLetters);

}  // namespace search
