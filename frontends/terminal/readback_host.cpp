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
#include <cstring>

#include "frontends/common/host_protocol.h"
#include "frontends/terminal/colours.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace terminal {

namespace {

constexpr int answerLimitMs = 2000;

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

std::uint8_t pcByteOf(char32_t codePoint) {
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) return platform::blankCharacter;
    char glyph[platform::utf8MaxLength];
    const std::size_t length = platform::writeUtf8(codePoint, glyph);
    std::size_t position = 0;
    const std::optional<std::uint8_t> byte = platform::cp437Byte(std::string_view(glyph, length), position);
    return byte && position == length ? *byte : static_cast<std::uint8_t>('?');
}

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
        const ssize_t wrote = socket ? ::send(descriptor, bytes, length, MSG_NOSIGNAL) : ::write(descriptor, bytes, length);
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
    result.problem = std::string("qel: the screen cannot be read back from qel-host: ") + why + "\n";
    return result;
}

}  // namespace

bool hostServesTerminal(const ReadBackContext& context) {
    if (context.hostSocket.empty() || context.hostTerminal.empty() || !context.terminalDevice) return false;
    struct stat information {};
    return ::stat(context.hostTerminal.c_str(), &information) == 0 && S_ISCHR(information.st_mode) &&
           static_cast<std::uint64_t>(information.st_rdev) == *context.terminalDevice;
}

ReadBack readHostAnswer(std::string_view text) {
    const host_protocol::Answer answer = host_protocol::parseAnswer(text);
    if (answer.kind == host_protocol::Answer::Kind::refused) {
        const std::string why = "it refused (" + std::string(answer.reason) + ")";
        return refusal(why.c_str());
    }
    if (answer.kind != host_protocol::Answer::Kind::screen) return refusal("its answer does not parse");
    const host_protocol::Screen& screen = answer.screen;
    ReadBack result;
    result.read = true;
    result.source = "qel-host";
    for (int row = 0; row < screen.rows; ++row)
        for (int column = 0; column < screen.columns; ++column) {
            const host_protocol::Cell& cell = screen.at(column, row);
            CellStyle style;
            style.foreground = terminalColourOf(cell.foreground);
            style.background = terminalColourOf(cell.background);
            style.bold = cell.bold;
            style.blink = cell.blink;
            style.reverse = cell.reverse;
            result.cells[static_cast<std::size_t>(row * readBackColumns + column)] = {pcByteOf(cell.codePoint),
                                                                                      attributeOf(style)};
        }
    if (screen.cursorColumn < readBackColumns && screen.cursorRow < readBackRows)
        result.cursor = platform::CursorPosition{static_cast<std::uint8_t>(screen.cursorColumn),
                                                 static_cast<std::uint8_t>(screen.cursorRow)};
    return result;
}

ReadBack readBackFromHost(const ReadBackContext& context) {
    sockaddr_un address{};
    if (context.hostSocket.size() >= sizeof address.sun_path) return refusal("its socket's name is too long");
    if (context.terminal < 0) return refusal("there is no terminal to send the request's marker through");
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
    if (!writeAll(socket, request, sizeof request, true)) return refusal("the host is gone (the request was not taken)");
    // Behind everything written so far: when the host's model reaches it, it has read all.
    if (!writeAll(context.terminal, marker, sizeof marker, false))
        return refusal("the request's marker cannot be written to the terminal");

    static char answer[host_protocol::maxAnswerLength];
    std::size_t length = 0;
    const long long deadline = nowMs() + answerLimitMs;
    for (;;) {
        const long long left = deadline - nowMs();
        if (left <= 0) return refusal("no answer within 2 s");
        pollfd readable{socket, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return refusal("no answer within 2 s");
        if (length == sizeof answer) return refusal("its answer does not parse");
        const ssize_t got = ::read(socket, answer + length, sizeof answer - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refusal("the host is gone (the answer broke off)");
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return readHostAnswer(std::string_view(answer, length));
}

}  // namespace terminal
