// qel-host: a command run in a pseudo-terminal of its own, everything it writes passed on
// to the real terminal and kept in a model of the screen, which qel asks on a socket.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace host {

// Runs command (a null-terminated argument list) under the host and returns the status
// the host exits with: the command's, or 128 + n when signal n ended it; 126 or 127 when
// it could not be run, 255 when the host itself could not start.
int runHost(char* const* command);

// Whether a script is better run under the host: it is on a terminal whose screen
// nothing else can read back, judged as qel judges it (frontends/common/screen_layers.h)
// and, inside kitty, by asking kitty's remote control (within half a second): not
// inside this host, a tmux pane of this terminal, GNU screen, kitty that answers,
// WezTerm or on the Linux console.
[[nodiscard]] bool hostNeeded();

// Where the host makes its socket's folder: XDG_RUNTIME_DIR when it is set and the user's
// alone, else TMPDIR when no other user can replace what is made there (not writable by
// others, or sticky), else /tmp.
[[nodiscard]] const char* socketBase();

}  // namespace host
