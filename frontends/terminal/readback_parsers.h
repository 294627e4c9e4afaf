// The replies of the terminal's layers turned into the cells of the PC's page: pure
// functions of the bytes a layer gave back, knowing nothing of processes or terminals.
// One file each holds the parser of one kind of reply: readback_styled.cpp (text with
// colour escapes), readback_hardcopy.cpp (GNU screen) and readback_console.cpp (the Linux
// console's dump); kitty's request and JSON reply are frontends/common/kitty_remote.h's,
// as qel-host asks kitty too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/colours.h"
#include "frontends/terminal/row_text.h"
#include "platform/pc.h"

namespace terminal {

// Every parser gives the terminal's top-left cells as the PC's page, row after row.
//
// A reply is taken only when it is a whole screen that fits the pane it was read from:
// a reply with more rows than the pane, a row wider than the pane once its escape
// sequences are taken out, or bytes no cell can show (NULs, malformed UTF-8, controls)
// is refused, none, as if nothing had answered. Only a pane of at least 80 columns holds
// the PC's rows; on a pane of fewer than 25 rows, terminal row r is PC row r and the PC's
// rows past the pane's last are blanks.

struct PaneSize {
    int columns = 0, rows = 0;
};

// Text with ECMA-48 colour sequences, as tmux (capture-pane -e), kitty (get-text with
// ansi) and WezTerm (get-text --escapes) give it: one line per row, the colours carried
// from one line to the next. SGR in its 16-colour, 256-colour and RGB forms, with ';'
// or ':' between the numbers, is mapped to the nearest PC attribute; other sequences are
// skipped, and one cut short is refused. A lone CR ends a row as LF does (kitty's mark of
// a wrapped line); CR LF is one row end. Glyphs become their code page 437 bytes; a glyph
// the PC has not got is '?'. The colours are mapped as colours.h maps them. shown, where
// given, gets the characters that became '?'; styles, the style each character was
// shown in (the cells no character was given for are left unknown).
[[nodiscard]] std::optional<platform::PageCells> parseStyledText(std::string_view text, PaneSize pane,
                                                                 ShownCharacters* shown = nullptr,
                                                                 ShownStyles* styles = nullptr);

// The text of GNU screen's hardcopy, attributes 07h, one line per row. Version 4 writes
// only the low byte of each character's code point, so text that is not valid UTF-8 is
// read byte by byte as Latin-1, a byte a cell; for the same reason a NUL or another
// control is a cell ('?') here, not a fault.
[[nodiscard]] std::optional<platform::PageCells> parseHardcopy(std::string_view text, PaneSize pane);

// The Linux console's screen dump: /dev/vcsaN (a header of rows, columns, cursor column
// and row, then a character and an attribute byte per cell), and, where it could be read,
// /dev/vcsuN (a 32-bit code point per cell) for the characters. The dump says its own
// size: one whose length is not what its header says, whose cursor lies outside it or
// whose code points are no characters is refused.
[[nodiscard]] std::optional<platform::PageCells> parseConsoleDump(std::string_view vcsa, std::string_view vcsu = {});

}  // namespace terminal
