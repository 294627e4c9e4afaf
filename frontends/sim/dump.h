// The simulator's dump of the PC's state, and the screen files it reads back, in one
// format: a status line, the video state, the console and printer, then the page's
// glyphs, attributes and character bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace sim {

struct DumpContext {
    std::string_view status;   // "exit N", "waiting" or "snap"
    std::string_view console;  // what DOS string output printed
    std::uint64_t printerBytes = 0;
    std::uint8_t page = 0;  // the page whose cells are dumped
};

// Appends the dump to out. A plain string rather than a stream: the simulator writes it
// through its own output file, and leaving iostreams out of the program keeps the
// library code it touches, and so its resident size, small.
void writeDump(std::string& out, const platform::Pc&, const DumpContext&);

// A page of cells as read from a screen file.
struct ScreenFile {
    platform::PageCells cells;
    std::string error;  // empty when the file was understood
};

// Reads the screen block (glyphs), the attributes block and the characters block of a
// dump; missing attributes are 07h, and characters win over glyphs. Only the first
// dump of a file counts. The file must be UTF-8 text with at least one block, of at
// most 25 rows of at most 80 cells each; shorter rows leave the rest of the page as it
// was (blanks on 07h).
[[nodiscard]] ScreenFile parseScreenFile(std::string_view text);

// The console text with every byte outside 20h-7Eh written as \xhh.
[[nodiscard]] std::string escapeConsole(std::string_view text);

}  // namespace sim
