// The host's read-back: its answer as the PC's cells, and the exchange on its socket.
#include "frontends/terminal/readback_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "frontends/common/host_protocol.h"
#include "frontends/terminal/clock.h"
#include "frontends/terminal/colours.h"
#include "frontends/terminal/readback_cells.h"

namespace terminal {

namespace {

constexpr std::chrono::milliseconds answerLimit{2000};

TerminalColour terminalColourOf(const host_protocol::Colour& colour) {
    TerminalColour out;
    switch (colour.kind) {
    case host_protocol::Colour::Kind::standard: break;
    case host_protocol::Colour::Kind::indexed:
        // 0-15 are the sixteen SGR 30-37 and 90-97 name; the rest the 256-colour table.
        if (colour.index < 16) {
            out.index = colour.index;
        } else {
            out.kind = TerminalColour::Kind::indexed;
            out.index = colour.index;
        }
        break;
    case host_protocol::Colour::Kind::rgb:
        out.kind = TerminalColour::Kind::direct;
        out.rgb = {colour.red, colour.green, colour.blue};
        break;
    }
    return out;
}

host_protocol::Nonce freshNonce() {
    host_protocol::Nonce nonce = 0;
    if (getrandom(&nonce, sizeof nonce, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof nonce)) return nonce;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<host_protocol::Nonce>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL ^
           static_cast<host_protocol::Nonce>(now.tv_sec) ^ (static_cast<host_protocol::Nonce>(::getpid()) << 32);
}

bool writeAll(int descriptor, const char* bytes, std::size_t length, bool socket) {
    while (length > 0) {
        const ssize_t wrote =
            socket ? ::send(descriptor, bytes, length, MSG_NOSIGNAL) : ::write(descriptor, bytes, length);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
    return true;
}

ReadBack refusal(const char* why) {
    ReadBack result;
    result.source = "qel-host";
    // On a line of its own below the cursor, as the terminal's own refusal is, so that the
    // menu the script wrote stays.
    result.problem = std::string("\nqel: the screen cannot be read back from qel-host: ") + why + "\n";
    return result;
}

}  // namespace

bool hostServesTerminal(const ReadBackContext& context) {
    if (context.hostSocket.empty() || context.hostTerminal.empty() || !context.terminalDevice) return false;
    struct stat information {};
    return ::stat(context.hostTerminal.c_str(), &information) == 0 && S_ISCHR(information.st_mode) &&
           static_cast<std::uint64_t>(information.st_rdev) == *context.terminalDevice;
}

ReadBack readHostAnswer(std::string_view text, PaneSize pane) {
    const host_protocol::Answer answer = host_protocol::parseAnswer(text);
    if (answer.kind == host_protocol::Answer::Kind::refused) {
        // The reason goes to the terminal in qel's line: a byte of it that is not plain
        // text shows as '?', so that nothing the host sent acts as a control there.
        std::string why = "it refused (";
        for (const char c : answer.reason) why += c >= 0x20 && c < 0x7F ? c : '?';
        why += ")";
        return refusal(why.c_str());
    }
    if (answer.kind != host_protocol::Answer::Kind::screen) return refusal("its answer does not parse");
    const host_protocol::Screen& screen = answer.screen;
    // The host's model is of this very terminal, so it must be the terminal's size, and
    // the area sent the model's whole top-left page; a model of another size (a resize
    // not yet seen by one side) is not this screen.
    const bool fits = holdsThePage(pane) && screen.modelColumns == pane.columns && screen.modelRows == pane.rows &&
                      screen.columns == platform::screenColumns && screen.rows == platform::screenRows &&
                      screen.cursorColumn < screen.modelColumns && screen.cursorRow < screen.modelRows;
    if (!fits) return refusal("its answer does not fit this terminal");
    CellWriter writer(pane);
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            const host_protocol::Cell& cell = screen.at(column, row);
            // A model's cell holds no controls (NUL among them): C0, DEL or C1.
            if (cell.codePoint < 0x20 || (cell.codePoint >= 0x7F && cell.codePoint < 0xA0))
                return refusal("its answer does not fit this terminal");
            CellStyle style;
            style.foreground = terminalColourOf(cell.foreground);
            style.background = terminalColourOf(cell.background);
            style.bold = cell.bold;
            style.blink = cell.blink;
            style.reverse = cell.reverse;
            // The model gives every cell, the second of a wide character too, so each
            // takes one.
            if (!writer.put(pcByteOf(cell.codePoint), attributeOf(style), 1))
                return refusal("its answer does not fit this terminal");
        }
        if (!writer.endRow()) return refusal("its answer does not fit this terminal");
    }
    ReadBack result;
    result.read = true;
    result.source = "qel-host";
    result.cells = writer.cells;
    if (screen.cursorColumn < platform::screenColumns && screen.cursorRow < platform::screenRows)
        result.cursor = platform::CursorPosition{static_cast<std::uint8_t>(screen.cursorColumn),
                                                 static_cast<std::uint8_t>(screen.cursorRow)};
    return result;
}

ReadBack readBackFromHost(const ReadBackContext& context) {
    sockaddr_un address{};
    if (context.hostSocket.size() >= sizeof address.sun_path) return refusal("its socket's name is too long");
    if (context.terminal < 0) return refusal("there is no terminal to send the request's marker through");
    if (!context.terminalSize) return refusal("this terminal's size cannot be read");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, context.hostSocket.c_str(), context.hostSocket.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return refusal("no socket can be made");
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{socket};
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return refusal("the host is gone (its socket does not answer)");

    const host_protocol::Nonce nonce = freshNonce();
    char request[host_protocol::requestLength];
    char marker[host_protocol::markerLength];
    host_protocol::formatRequest(nonce, request);
    host_protocol::formatMarker(nonce, marker);
    if (!writeAll(socket, request, sizeof request, true))
        return refusal("the host is gone (the request was not taken)");
    // Behind everything written so far: when the host's model reaches it, it has read all.
    if (!writeAll(context.terminal, marker, sizeof marker, false))
        return refusal("the request's marker cannot be written to the terminal");

    static char answer[host_protocol::maxAnswerLength];
    std::size_t length = 0;
    SteadyClock clock;
    const Clock::time_point deadline = clock.now() + answerLimit;
    for (;;) {
        if (clock.now() >= deadline) return refusal("no answer within 2 s");
        pollfd readable{socket, POLLIN, 0};
        const int ready = clock.pollUntil(&readable, 1, deadline);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return refusal("no answer within 2 s");
        if (length == sizeof answer) return refusal("its answer does not parse");
        const ssize_t got = ::read(socket, answer + length, sizeof answer - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refusal("the host is gone (the answer broke off)");
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return readHostAnswer(std::string_view(answer, length), *context.terminalSize);
}

}  // namespace terminal
