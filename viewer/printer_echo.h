// The printer echo: Alt-P prints the page and, in a file longer than one screen,
// echoes every line that Down scrolls in, until a movement switches it off.
#pragma once

#include <cstdint>

#include "store/store_position.h"
#include "viewer/view.h"

namespace viewer {

// Alt-P: off when on; otherwise prints the page and switches the echo on, unless the
// page is the whole file.
void toggleEcho(View&);
// Switches the echo off and shows "off" in the header, also when it was off.
void echoOff(View&);
// Prints the lines of the page; false at the first line the printer refused.
bool printCurrentPage(View&);
// Prints the whole text of the line at p, whatever the offset, then CR LF; false at
// the first byte the printer refused.
bool printLine(View&, store::StorePosition p);
// One byte to the standard printer device; false when it reports an error.
bool printByte(View&, std::uint8_t byte);

}  // namespace viewer
