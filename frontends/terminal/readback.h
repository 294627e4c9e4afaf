// Reading back what the terminal already shows, so that the menu picker and the
// dissolve work on what a script left on the screen, as they did on the PC's text
// memory. The innermost layer that can answer is asked: tmux, GNU screen, kitty with
// remote control, WezTerm, the Linux console. Every way of asking is bounded by a
// short timeout; where none answers, the page is blanks on 07h.
//
// The parsers turn a captured reply into cells and know nothing of processes or
// terminals; the runner below them gathers the replies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace terminal {

inline constexpr int readBackColumns = 80;
inline constexpr int readBackRows = 25;

// The top-left 80 x 25 cells of a terminal, row after row.
using ScreenCells = std::array<platform::Cell, readBackColumns * readBackRows>;

// ---- parsers of captured replies ----

// Text with ECMA-48 colour sequences, as tmux (capture-pane -e), kitty (get-text with
// ansi) and WezTerm (get-text --escapes) give it: one line per row, the colours carried
// from one line to the next. SGR in its 16-colour, 256-colour and RGB forms, with ';'
// or ':' between the numbers, is mapped to the nearest PC attribute; other sequences are
// skipped. A lone CR ends a row as LF does (kitty's mark of a wrapped line); CR LF is one
// row end. Glyphs become their code page 437 bytes; a glyph the PC has not got is '?'.
// The colours are mapped as colours.h maps them.
[[nodiscard]] ScreenCells parseStyledText(std::string_view text);

// The text of GNU screen's hardcopy, attributes 07h. Version 4 writes only the low byte of
// each character's code point, so text that is not valid UTF-8 is read byte by byte as
// Latin-1.
[[nodiscard]] ScreenCells parseHardcopy(std::string_view text);

// The Linux console's screen dump: /dev/vcsaN (a header of rows, columns, cursor column
// and row, then a character and an attribute byte per cell), and, where it could be read,
// /dev/vcsuN (a 32-bit code point per cell) for the characters.
[[nodiscard]] std::optional<ScreenCells> parseConsoleDump(std::string_view vcsa, std::string_view vcsu = {});

// kitty's get-text request for the window it is written to, as the DCS sequence.
[[nodiscard]] std::string kittyGetTextRequest();

// The text of kitty's reply (the JSON between "\x1bP@kitty-cmd" and ESC \), none when it
// is a refusal ("ok": false) or not a reply at all.
[[nodiscard]] std::optional<std::string> kittyReplyText(std::string_view json);

// What came back from the terminal after the kitty request and the device-attributes
// query that follows it: kitty's JSON when its reply is complete, whether the answer to
// the query has come (a terminal answers in order, so that answer without a kitty reply
// before it means no kitty reply will come), and every other byte, in order: keys typed
// ahead.
struct TerminalReplies {
    std::optional<std::string> kittyJson;
    bool deviceAttributes = false;
    std::string typedAhead;
};
[[nodiscard]] TerminalReplies splitTerminalReplies(std::string_view input);

// ---- the runner ----

// Where the terminal's layers are found. fromProcess reads the environment and the
// controlling terminal; tests may build one by hand.
struct ReadBackContext {
    std::string tmux, tmuxPane;            // $TMUX, $TMUX_PANE
    std::string screenSession, screenWindow;  // $STY, $WINDOW
    std::string kittyWindow;               // $KITTY_WINDOW_ID
    std::string weztermPane;               // $WEZTERM_PANE
    std::string term;                      // $TERM
    std::string hostSocket, hostTerminal;  // $QEL_HOST_SOCKET, $QEL_HOST_TTY
    int terminal = -1;                     // the controlling terminal, read and write; -1: none
    std::optional<std::uint64_t> terminalDevice;  // its device number, where known
    static ReadBackContext fromProcess(int terminalDescriptor);
};

struct ReadBack {
    bool read = false;          // the cells are what the terminal shows
    const char* source = "";    // "tmux", "screen", "kitty", "wezterm", "console"
    ScreenCells cells{};        // blanks on 07h where nothing could be read
    std::optional<platform::CursorPosition> cursor;  // the terminal's cursor, where the source tells it
    std::string typedAhead;     // keys read from the terminal while waiting for a reply
    std::string problem;        // why a layer that should have answered did not: the line qel refuses with
};

// Asks the innermost layer that can answer, qel-host first (readback_host.h). Each program it runs is run directly with
// a one-second limit; kitty is given half a second. Never blocks for longer than that
// per layer tried.
[[nodiscard]] ReadBack readBackScreen(const ReadBackContext&);

// Puts the cells on the active page of the PC, from its top-left corner.
void fillPage(platform::Pc&, const ScreenCells&);

// The one line (with its newline) that qel writes on standard error before it exits
// with 255, when the menu picker is asked for on a terminal whose screen cannot be read.
extern const char unreadableScreenMessage[];

}  // namespace terminal
