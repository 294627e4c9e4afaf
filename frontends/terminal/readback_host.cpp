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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "frontends/common/host_protocol.h"
#include "frontends/common/outside_text.h"
#include "frontends/common/screen_layers.h"
#include "frontends/terminal/clock.h"
#include "frontends/terminal/colours.h"
#include "frontends/terminal/readback_cells.h"

namespace terminal {

namespace {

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

// Every wait on the host, from the checks before connecting to the answer's last byte,
// ends within this: a host that is stopped, hung or not a host at all costs a script
// no more.
constexpr std::chrono::milliseconds exchangeLimit{2000};
// A full queue of connections is asked again this often until the limit.
constexpr std::chrono::milliseconds connectRetry{10};
// How much of a refusal's reason is shown: a line's worth.
constexpr std::size_t reasonShown = 200;

enum class Written { whole, timedOut, failed };

// Writes all the bytes by the deadline, on a descriptor that does not block: a socket
// sent to, or the terminal written.
Written writeBefore(int descriptor, const char* bytes, std::size_t length, bool socket, Clock& clock,
                    Clock::time_point deadline) {
    while (length > 0) {
        const ssize_t wrote = socket ? ::send(descriptor, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT)
                                     : ::write(descriptor, bytes, length);
        if (wrote > 0) {
            bytes += wrote;
            length -= static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return Written::failed;
        if (errno == EINTR) continue;
        if (clock.now() >= deadline) return Written::timedOut;
        pollfd writable{descriptor, POLLOUT, 0};
        if (clock.pollUntil(&writable, 1, deadline) < 0 && errno != EINTR) return Written::failed;
    }
    return Written::whole;
}

// The terminal's descriptor made not to block for as long as this lives, so that a
// terminal whose reader has stopped (the host itself, or output held by Ctrl-S) costs no
// more than the exchange's limit; its flags come back as they were.
class NonBlocking {
public:
    explicit NonBlocking(int descriptor) : descriptor(descriptor), flags(::fcntl(descriptor, F_GETFL)) {
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    }
    ~NonBlocking() {
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(descriptor, F_SETFL, flags);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    int descriptor;
    int flags;
};

// Why the socket named may not be this user's host; none when it is a socket of the
// user's in a folder of the user's that nobody else can reach into, so that no other
// user can have put it there or put another in its place. Looked at without following
// links; the credentials of the process serving it are checked once connected.
const char* untrustedSocket(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (folder.empty()) folder = "/";
    // A slash at the end would make lstat follow a link.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat information {};
    if (::lstat(folder.c_str(), &information) != 0) return "the host is gone (its socket's folder is missing)";
    if (!S_ISDIR(information.st_mode)) return "its socket's folder is not a real folder (a link or another file)";
    if (information.st_uid != ::geteuid()) return "its socket's folder belongs to another user";
    if ((information.st_mode & (S_IRWXG | S_IRWXO)) != 0) return "its socket's folder is open to other users";
    if (::lstat(path.c_str(), &information) != 0) return "the host is gone (its socket is missing)";
    if (!S_ISSOCK(information.st_mode)) return "its socket is not a socket";
    if (information.st_uid != ::geteuid()) return "its socket belongs to another user";
    return nullptr;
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
    return screen_layers::hostServes(context.hostSocket, context.hostTerminal, context.terminalDevice);
}

ReadBack readHostAnswer(std::string_view text, PaneSize pane) {
    const host_protocol::Answer answer = host_protocol::parseAnswer(text);
    if (answer.kind == host_protocol::Answer::Kind::refused) {
        // The reason is the host's own text, and whatever serves the socket may put any
        // byte in it.
        const std::string why = "it refused (" + outside_text::escaped(answer.reason, reasonShown) + ")";
        return refusal(why.c_str());
    }
    if (answer.kind != host_protocol::Answer::Kind::screen) return refusal("its answer does not parse");
    const host_protocol::Screen& screen = answer.screen;
    // The host's model is of this very terminal, so it must be the terminal's size, and
    // the area sent the model's whole top-left page, as many of the PC's rows as the
    // model has; a model of another size (a resize not yet seen by one side) is not
    // this screen.
    const bool fits = holdsThePage(pane) && screen.modelColumns == pane.columns && screen.modelRows == pane.rows &&
                      screen.columns == platform::screenColumns &&
                      screen.rows == std::min(screen.modelRows, int{platform::screenRows}) &&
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
            // takes one; a character the PC's set has not got is kept beside its '?', as
            // every layer keeps it, to be drawn again as the terminal showed it.
            if (!writer.put(pcByteOf(cell.codePoint), attributeOf(style), 1, cell.codePoint, &style))
                return refusal("its answer does not fit this terminal");
        }
        if (!writer.endRow()) return refusal("its answer does not fit this terminal");
    }
    ReadBack result;
    result.read = true;
    result.source = "qel-host";
    result.cells = writer.cells;
    result.shown = writer.shown;
    result.styles = writer.styles;
    if (screen.cursorColumn < platform::screenColumns && screen.cursorRow < platform::screenRows)
        result.cursor = platform::CursorPosition{static_cast<std::uint8_t>(screen.cursorColumn),
                                                 static_cast<std::uint8_t>(screen.cursorRow)};
    return result;
}

ReadBack readBackFromHost(const ReadBackContext& context) {
    SteadyClock clock;
    const Clock::time_point deadline = clock.now() + exchangeLimit;
    sockaddr_un address{};
    if (context.hostSocket.size() >= sizeof address.sun_path) return refusal("its socket's name is too long");
    if (context.terminal < 0) return refusal("there is no terminal to send the request's marker through");
    if (!context.terminalSize) return refusal("this terminal's size cannot be read");
    if (const char* problem = untrustedSocket(context.hostSocket)) return refusal(problem);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, context.hostSocket.c_str(), context.hostSocket.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return refusal("no socket can be made");
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{socket};
    // A local socket connects at once or not at all; a listener whose queue is full (a
    // host stopped or hung with requests waiting) is asked again until the limit.
    while (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return refusal("the host is gone (its socket does not answer)");
        if (clock.now() >= deadline) return refusal("the host takes no connection within 2 s");
        clock.sleepUntil(std::min(clock.now() + connectRetry, deadline));
    }
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peerSize != sizeof peer)
        return refusal("the process serving its socket cannot be told");
    if (peer.uid != ::geteuid()) return refusal("the process serving its socket is another user's");

    const host_protocol::Nonce nonce = freshNonce();
    char request[host_protocol::requestLength];
    char marker[host_protocol::markerLength];
    host_protocol::formatRequest(nonce, request);
    host_protocol::formatMarker(nonce, marker);
    switch (writeBefore(socket, request, sizeof request, true, clock, deadline)) {
    case Written::whole: break;
    case Written::timedOut: return refusal("the host takes no request within 2 s");
    case Written::failed: return refusal("the host is gone (the request was not taken)");
    }
    // Behind everything written so far: when the host's model reaches it, it has read all.
    {
        const NonBlocking terminalNotBlocking(context.terminal);
        switch (writeBefore(context.terminal, marker, sizeof marker, false, clock, deadline)) {
        case Written::whole: break;
        case Written::timedOut: return refusal("the terminal takes no output within 2 s");
        case Written::failed: return refusal("the request's marker cannot be written to the terminal");
        }
    }

    static char answer[host_protocol::maxAnswerLength];
    std::size_t length = 0;
    for (;;) {
        if (clock.now() >= deadline) return refusal("no answer within 2 s");
        pollfd readable{socket, POLLIN, 0};
        const int ready = clock.pollUntil(&readable, 1, deadline);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return refusal("no answer within 2 s");
        if (length == sizeof answer) return refusal("its answer does not parse");
        const ssize_t got = ::read(socket, answer + length, sizeof answer - length);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return refusal("the host is gone (the answer broke off)");
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return readHostAnswer(std::string_view(answer, length), *context.terminalSize);
}

}  // namespace terminal
