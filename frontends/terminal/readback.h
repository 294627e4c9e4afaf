// Reading back what the terminal already shows, so that the menu picker and the
// dissolve work on what a script left on the screen, as they did on the PC's text
// memory. The innermost layer that can answer is asked: qel-host, tmux, GNU screen,
// kitty with remote control, WezTerm, the Linux console. Every way of asking is bounded
// by a short timeout; where none answers, the page is blanks on 07h.
//
// The parsers (readback_parsers.h) turn a captured reply into cells; the probes here
// decide which layer applies, ask it, and hand its reply to the parser for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontends/common/screen_layers.h"
#include "frontends/terminal/readback_parsers.h"
#include "frontends/terminal/row_text.h"
#include "platform/pc.h"

namespace terminal {

// Where the terminal's layers are found. fromProcess reads the environment and the
// controlling terminal; tests may build one by hand.
// What tells which layer shows the terminal (the variables and the terminal's device,
// as qel-host --needed judges them too), and what the layers are asked with.
struct ReadBackContext : screen_layers::Facts {
    std::string tmuxPane;                  // $TMUX_PANE
    std::string screenWindow;              // $WINDOW
    int terminal = -1;                     // the controlling terminal, read and write; -1: none
    std::optional<PaneSize> terminalSize;  // its size in cells, where known: without it no reply is taken
    static ReadBackContext fromProcess(int terminalDescriptor);
};

struct ReadBack {
    bool read = false;                               // the cells are what the terminal shows
    const char* source = "";                         // "qel-host", "tmux", "screen", "kitty", "wezterm", "console"
    platform::PageCells cells{};                     // blanks on 07h where nothing could be read
    ShownCharacters shown{};                         // the characters of the cells that hold '?' for them
    ShownStyles styles{};                            // the colours the cells were shown in, where the source tells them
    std::optional<platform::CursorPosition> cursor;  // the terminal's cursor, where the source tells it
    std::string typedAhead;                          // keys read from the terminal while waiting for a reply
    std::string problem;  // why a layer that should have answered did not: the line qel refuses with
};

// Asks the innermost layer that can answer, qel-host first (readback_host.h: the host
// waits up to 2 s and says why it failed in problem). Each program it runs is run
// directly with a one-second limit; kitty is given half a second. Never blocks for
// longer than that per layer tried. A reply its parser refuses reads as nothing read:
// read is false and the cells are blanks. Where the layer tells no cursor (GNU screen,
// kitty, WezTerm) or none answered, the terminal's cursor-position report gives it,
// within half a second more.
[[nodiscard]] ReadBack readBackScreen(const ReadBackContext&);

// The one line (with its newline) that qel writes on standard error before it exits
// with 255, when the menu picker is asked for on a terminal whose screen cannot be read:
// no layer answered, or its answer was refused.
extern const char unreadableScreenMessage[];

}  // namespace terminal
