// Which layer shows the terminal a process runs on, of those whose screen can be read
// back: the host, the Linux console, tmux, GNU screen, kitty, WezTerm. qel judges it
// before it asks one for the screen, and qel-host --needed by the same rules before it
// says whether a script needs the host, so the two never disagree. The variables of outer
// layers stay set inside inner ones and are inherited by terminals started from them, so
// a variable alone never decides where the terminal's own device can.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screen_layers {

enum class Layer : std::uint8_t { host, console, tmux, screen, kitty, wezterm };

// What the judgement is made from: the layers' variables and the terminal's device.
struct Facts {
    std::string tmux, screenSession, kittyWindow, weztermPane;  // $TMUX, $STY, $KITTY_WINDOW_ID, $WEZTERM_PANE
    std::string term;                                           // $TERM
    std::string hostSocket, hostTerminal;                       // $QEL_HOST_SOCKET, $QEL_HOST_TTY
    std::optional<std::uint64_t> terminalDevice;                // the controlling terminal's device, where known
    // The variables of this process, and the device of its controlling terminal.
    static Facts fromProcess();
};

// The layers that may show the terminal, innermost first, to be asked in turn: tmux is
// passed over when its pane's terminal is not this one (something inside tmux, or a
// terminal started from it, stands between); the first other layer listed is the one that
// shows the terminal, whether or not it answers. Empty when none can.
[[nodiscard]] std::vector<Layer> layersToAsk(const Facts&);

// Whether the host named by the variables runs on the terminal of that device: a variable
// inherited into ssh, tmux or a second host inside is not.
[[nodiscard]] bool hostServes(const std::string& socket, const std::string& terminalPath,
                              std::optional<std::uint64_t> terminalDevice);

// Whether the device is one of the Linux virtual consoles, whose screen is read directly:
// nothing can sit between it and the program.
[[nodiscard]] bool isVirtualConsole(std::uint64_t device);

// What tmux is asked about the pane (display-message, with its terminal first, then the
// fields after it), and whether its reply, the terminal's path as its first word, names a
// terminal other than that device: then tmux is passed over. A path that names no
// terminal here does not pass it over.
[[nodiscard]] std::vector<std::string> tmuxPaneQuery(const std::string& pane, std::string_view fields);
[[nodiscard]] bool tmuxPaneIsAnotherTerminal(std::string_view reply, std::uint64_t device);

// The terminal device of a process, from the tty_nr field of its /proc/<pid>/stat text;
// none for a process without one, or text that is not such a record.
[[nodiscard]] std::optional<std::uint64_t> terminalOfStat(std::string_view stat);

// The terminal device of this process, from /proc/self/stat: the kernel's own record.
[[nodiscard]] std::optional<std::uint64_t> controllingTerminalDevice();

}  // namespace screen_layers
