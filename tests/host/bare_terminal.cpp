/*
 * Runs a shell command on a pseudo-terminal and models the screen a user would see, so that tests
 * can type, wait and look at cells. The constructor sets up the master side and libvterm, then
 * forks the command. Output moves only while pump runs: it records the raw bytes, then feeds them
 * through the filter to libvterm, whose replies go back to the master. waitFor and waitForExit are
 * loops around pump, and rowText and attributeAt read whatever the last pump left on the screen.
 */
#include "bare_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/utf8.h"

namespace host_tests {

namespace {

// A default colour comes back as a default-constructed value. Indices below 16 keep that value's
// kind and set only the index, so 7 gives index 7, while 200 also changes the kind to indexed. The
// colour is taken by value because the RGB conversion overwrites it in place.
terminal::TerminalColour colourOf(VTermScreen* screen, VTermColor colour, bool background) {
    terminal::TerminalColour out;
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) return out;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        if (colour.indexed.idx < 16) {
            out.index = colour.indexed.idx;
        } else {
            out.kind = terminal::TerminalColour::Kind::indexed;
            out.index = colour.indexed.idx;
        }
        return out;
    }
    vterm_screen_convert_color_to_rgb(screen, &colour);
    out.kind = terminal::TerminalColour::Kind::direct;
    out.rgb = {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
    return out;
}

int setProperty(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE) static_cast<BareTerminal*>(user)->cursorShown = value->boolean != 0;
    return 1;
}

// libvterm keeps the pointer it is given, so the table needs static storage; callbacks left null
// are not called.
const VTermScreenCallbacks screenCallbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = setProperty;
    return c;
}();

// Loops over partial writes and gives up at the first failure, which on the non-blocking master
// includes a full input queue.
void writeAll(int master, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t wrote = ::write(master, bytes, length);
        if (wrote <= 0) return;
        bytes += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
}

// A real terminal answers the queries a program sends it.
void reply(const char* bytes, std::size_t length, void* user) {
    const auto* terminal = static_cast<const BareTerminal*>(user);
    if (terminal->answersQueries) writeAll(terminal->masterDescriptor(), bytes, length);
}

}  // namespace

BareTerminal::BareTerminal(int columns, int rows, const std::string& command, const std::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    // Close-on-exec keeps the master out of the command, so that hangUp closes the last copy and
    // the command sees a hang-up.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
    const std::string slaveName = ptsname(master);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &size);
    vterm = vterm_new(rows, columns);
    vterm_set_utf8(vterm, 1);
    vterm_output_set_callback(vterm, reply, this);
    screen = vterm_obtain_screen(vterm);
    vterm_screen_set_callbacks(screen, &screenCallbacks, this);
    vterm_screen_reset(screen, 1);
    child = fork();
    if (child == 0) {
        // Only a session leader can take a controlling terminal, so this precedes TIOCSCTTY. It
        // also makes the child's pid its process group, which the destructor kills.
        setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) ::close(slave);
        for (const char* name : {"TMUX", "TMUX_PANE", "STY", "WINDOW", "KITTY_WINDOW_ID", "WEZTERM_PANE",
                                 "QEL_HOST_SOCKET", "QEL_HOST_TTY", "QEL_TIMEOUT"})
            unsetenv(name);
        setenv("TERM", "xterm-256color", 1);
        // Applied after the removals and TERM, so a test can put back or override any of them.
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

BareTerminal::~BareTerminal() {
    // A status already collected means the pid has been reaped and may belong to another process,
    // so no signal is sent.
    if (exitStatus < 0 && child > 0) {
        kill(-child, SIGKILL);
        // Reaches a child that has not yet called setsid and so has no group of its own.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ::close(master);
    vterm_free(vterm);
}

void BareTerminal::hangUp() {
    ::close(master);
    // poll ignores a negative descriptor, so later pumps just wait out their limit and waitForExit
    // still works.
    master = -1;
}

void BareTerminal::type(const std::string& text) { writeAll(master, text.data(), text.size()); }

void BareTerminal::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    vterm_set_size(vterm, rows, columns);
    ioctl(master, TIOCSWINSZ, &size);  // the kernel tells the foreground job by SIGWINCH
}

void BareTerminal::Feed::pass(const char* chunk, std::size_t length) { vterm_input_write(vterm, chunk, length); }

void BareTerminal::pump(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable{master, POLLIN, 0};
        // Clamped at zero because a negative timeout would make poll wait without end.
        if (::poll(&readable, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return;
        char buffer[65536];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        // With the slave side closed, poll returns at once each time; the pause keeps callers that
        // loop from spinning.
        if (got <= 0) {
            // Nothing holds the terminal open any more.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Sent before libvterm sees the chunk, so it precedes the replies to queries in that
        // chunk.
        if (!kittyAnswer.empty() &&
            std::string_view(buffer, static_cast<std::size_t>(got)).find("\x1bP@kitty-cmd") != std::string_view::npos)
            writeAll(master, kittyAnswer.data(), kittyAnswer.size());
        feed.vterm = vterm;
        filter.write(buffer, static_cast<std::size_t>(got), feed);
        // Under steady output poll succeeds even with a zero timeout, so the deadline needs its
        // own check.
        if (std::chrono::steady_clock::now() >= until) return;
    }
}

bool BareTerminal::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        pump(std::chrono::milliseconds(20));
    }
    return true;
}

int BareTerminal::waitForExit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (exitStatus < 0 && std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            // An exit code of 7 gives 7; death by SIGTERM, signal 15, gives 143.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Draining the output keeps the command from blocking on a full terminal before it can
        // exit.
        pump(std::chrono::milliseconds(20));
    }
    pump(std::chrono::milliseconds(20));
    return exitStatus;
}

// The result is UTF-8, so a byte offset equals a column only while the cells before it are ASCII.
std::string BareTerminal::rowText(int row) const {
    std::string text;
    int rows = 0, columns = 0;
    vterm_get_size(vterm, &rows, &columns);
    for (int column = 0; column < columns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        const std::uint32_t c = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        if (c == 0xFFFFFFFFu) continue;  // the second half of a wide character
        char utf8[platform::utf8MaxLength];
        const bool character = c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF);
        text.append(utf8, platform::writeUtf8(character ? static_cast<char32_t>(c) : U'?', utf8));
    }
    return text;
}

std::uint8_t BareTerminal::attributeAt(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    terminal::CellStyle style;
    style.foreground = colourOf(screen, cell.fg, false);
    style.background = colourOf(screen, cell.bg, true);
    style.bold = cell.attrs.bold != 0;
    style.blink = cell.attrs.blink != 0;
    style.reverse = cell.attrs.reverse != 0;
    return terminal::attributeOf(style);
}

}  // namespace host_tests
