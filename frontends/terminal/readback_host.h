// Reading the screen back from qel-host, which keeps a model of its terminal: used first,
// before any other layer, when the host's terminal is this process's own. The answer
// reflects every byte written before the request, because the request's marker goes
// out through the terminal behind them and the host answers once its model has read
// up to it.
#pragma once

#include <string_view>

#include "frontends/terminal/readback.h"

namespace terminal {

// Whether the host named by the context's variables runs on the context's terminal: a
// variable inherited into ssh, tmux or a second host inside is not.
[[nodiscard]] bool hostServesTerminal(const ReadBackContext&);

// The cells and cursor of the host's answer, colours mapped as colours.h maps SGR; or,
// for a refusal, anything that does not parse, or an answer that does not fit the pane
// as every layer's reply must (readback_parsers.h: here the model must be the pane's
// size and the area its whole top-left page, with no controls in it), read is false and
// problem says why.
[[nodiscard]] ReadBack readHostAnswer(std::string_view answer, PaneSize pane);

// Asks the host: checks that its socket is the user's, in a folder of the user's that
// nobody else can reach, connects, checks that the process serving it runs as the user,
// sends the request, writes the marker on the terminal and reads the answer, every wait
// on the way within 2 s in all, whatever answers on the socket. On any failure read is
// false and problem holds the one line qel refuses with, anything of the host's own
// escaped in it.
[[nodiscard]] ReadBack readBackFromHost(const ReadBackContext&);

}  // namespace terminal
