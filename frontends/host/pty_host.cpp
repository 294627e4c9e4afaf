// The host: the pseudo-terminal and its command, the real terminal raw and put back on
// every way out, signals passed on, and the socket that answers qel's read-backs.
#include "frontends/host/pty_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/descriptor_writes.h"
#include "frontends/common/host_protocol.h"
#include "frontends/common/kitty_remote.h"
#include "frontends/common/outside_text.h"
#include "frontends/common/screen_layers.h"
#include "frontends/host/model_feed.h"

namespace host {

namespace {

constexpr int failedStatus = 255;
constexpr int defaultColumns = host_protocol::areaColumns, defaultRows = host_protocol::areaRows;
constexpr int maxClients = 8;
// A client that has not been answered by then has given up (qel waits 2 s).
constexpr std::chrono::milliseconds clientLimit{3000};
// What a client's socket is given to take an answer.
constexpr int clientWriteMs = 200;

// ---- what the signal handlers need: the terminal's settings and the socket's place ----

termios savedTerminal{};
volatile sig_atomic_t terminalIsRaw = 0;
char socketPath[sizeof(sockaddr_un::sun_path)] = {};
char socketFolder[sizeof(sockaddr_un::sun_path) - 8] = {};
int signalPipe[2] = {-1, -1};

void say(const char* what, const char* detail = nullptr) {
    if (detail != nullptr) std::fprintf(stderr, "qel-host: %s: %s\r\n", what, detail);
    else std::fprintf(stderr, "qel-host: %s\r\n", what);
}

// Async-signal-safe: the terminal back as it was, the socket and its folder gone.
void restoreTerminal() {
    if (terminalIsRaw) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTerminal);
        terminalIsRaw = 0;
    }
}

void removeSocket() {
    if (socketPath[0] != '\0') ::unlink(socketPath);
    if (socketFolder[0] != '\0') ::rmdir(socketFolder);
    socketPath[0] = socketFolder[0] = '\0';
}

bool makeRaw() {
    termios raw = savedTerminal;
    cfmakeraw(&raw);
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return false;
    terminalIsRaw = 1;
    return true;
}

// The signals the host acts on in its loop; the handler only notes them.
constexpr int loopSignals[] = {SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGCONT};
// Every other signal that would end the host, crashes among them: the terminal and the
// socket are put back, and the signal ends the host as it would have. The command then
// sees its terminal hang up.
constexpr int endingSignals[] = {SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,   SIGPOLL, SIGSYS,
                                 SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSTKFLT, SIGPWR};

void noteSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void endBySignal(int number) {
    restoreTerminal();
    removeSocket();
    signal(number, SIG_DFL);
    raise(number);
}

void installSignals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = noteSignal;
    for (const int number : loopSignals) sigaction(number, &action, nullptr);
    action.sa_handler = endBySignal;
    action.sa_flags = SA_RESETHAND;
    for (const int number : endingSignals) sigaction(number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// What the command is given: the dispositions it would have had without the host.
void resetSignalsForCommand() {
    for (const int number : loopSignals) signal(number, SIG_DFL);
    for (const int number : endingSignals) signal(number, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::optional<std::uint64_t> terminalOfProcess(pid_t process) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process));
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    char text[1024];
    const ssize_t got = ::read(descriptor, text, sizeof text);
    ::close(descriptor);
    if (got <= 0) return std::nullopt;
    return screen_layers::terminalOfStat(std::string_view(text, static_cast<std::size_t>(got)));
}

std::optional<dev_t> deviceOfPath(const char* path) {
    struct stat information {};
    if (path == nullptr || ::stat(path, &information) != 0 || !S_ISCHR(information.st_mode)) return std::nullopt;
    return information.st_rdev;
}

void setNonBlocking(int descriptor) { fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

// Writes all of it, waiting while the descriptor is full; false once it fails. A client's
// socket is given at most waitMs in all: a client that does not read is not waited for.
bool writeAll(int descriptor, const char* bytes, std::size_t length, int waitMs = -1) {
    const std::optional<std::chrono::milliseconds> limit =
        waitMs >= 0 ? std::optional(std::chrono::milliseconds(waitMs)) : std::nullopt;
    return descriptor_writes::writeAll(descriptor, bytes, length, descriptor_writes::WhenFull::wait, limit) == 0;
}

struct Client {
    int descriptor = -1;
    std::chrono::steady_clock::time_point since{};
    char request[host_protocol::requestLength];
    std::size_t length = 0;
    std::optional<host_protocol::Nonce> nonce;
    bool marked = false;  // its marker has come through the terminal
};

std::optional<ModelFeed> modelFeed;

// Whether the socket's folder may be made in folder: an absolute path short enough for a
// socket's name, to a folder where no other user can rename or replace what this user
// makes (not writable by others, or sticky as /tmp is). A folder of the user's own for
// their runtime files must also be theirs alone.
bool safeBase(const char* folder, bool mustBeOwn) {
    if (folder == nullptr || folder[0] != '/' || std::strlen(folder) > 60) return false;
    struct stat information {};
    if (::stat(folder, &information) != 0 || !S_ISDIR(information.st_mode)) return false;
    if (mustBeOwn && (information.st_uid != ::geteuid() || (information.st_mode & 077) != 0)) return false;
    const bool othersMayWrite = (information.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersMayWrite || (information.st_mode & S_ISVTX) != 0;
}

}  // namespace

const char* socketBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (safeBase(runtime, true)) return runtime;
    const char* temporary = std::getenv("TMPDIR");
    if (safeBase(temporary, false)) return temporary;
    return "/tmp";
}

namespace {

// The host's run, its descriptors and its state.
class Host {
public:
    int run(char* const* command);

private:
    bool openTerminalSide();
    bool openSocket();
    bool startCommand(char* const* command);
    void passOutput(const char* bytes, std::size_t length);
    bool readOutput();
    void flushHeld();
    void readKeys();
    void writeKeys();
    bool acceptClient();
    void readRequest(Client&);
    Client* clientAwaiting(host_protocol::Nonce);
    void takeWaitingRequests();
    void answerClients();
    void refuse(int descriptor, const char* why);
    void closeClient(Client&);
    void handleSignals();
    void resize();
    void passSignal(int number);

    bool haveTerminal = false;
    int columns = defaultColumns, rows = defaultRows;
    int master = -1;
    char slaveName[64] = {};
    dev_t slaveDevice = 0;
    pid_t child = -1;
    bool childEnded = false, masterClosed = false, keysClosed = false, outputFailed = false;
    int status = 0;
    int listener = -1;
    Client clients[maxClients];
    // Bytes read from the command and held back: a marker's start, until the rest shows
    // whether it is one.
    static constexpr std::size_t readSize = 65536;
    char output[host_protocol::markerLength + readSize];
    std::size_t held = 0;
    char keys[4096];
    std::size_t keysLength = 0;
    char answerText[host_protocol::maxAnswerLength];
};

bool Host::openTerminalSide() {
    haveTerminal = ::isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    winsize size{};
    if ((ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) &&
        size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        say("cannot open a pseudo-terminal", std::strerror(errno));
        return false;
    }
    const std::optional<dev_t> device = deviceOfPath(slaveName);
    if (!device) {
        say("cannot find the pseudo-terminal's device", slaveName);
        return false;
    }
    slaveDevice = *device;
    winsize wanted{};
    wanted.ws_col = static_cast<unsigned short>(columns);
    wanted.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &wanted);
    setNonBlocking(master);
    return true;
}

bool Host::openSocket() {
    const char* base = socketBase();
    std::snprintf(socketFolder, sizeof socketFolder, "%s/qel-host-XXXXXX", base);
    // mkdtemp makes the folder 0700: no other user can reach into it.
    if (::mkdtemp(socketFolder) == nullptr) {
        say("cannot make the socket's folder", std::strerror(errno));
        socketFolder[0] = '\0';
        return false;
    }
    std::snprintf(socketPath, sizeof socketPath, "%s/socket", socketFolder);
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath, std::strlen(socketPath) + 1);
    const mode_t mask = ::umask(0077);
    const bool bound = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(listener, maxClients) == 0;
    ::umask(mask);
    if (!bound) {
        say("cannot open the socket", std::strerror(errno));
        return false;
    }
    return true;
}

bool Host::startCommand(char* const* command) {
    // Set here rather than in the child, so the child only opens its terminal and runs.
    setenv(host_protocol::socketVariable, socketPath, 1);
    setenv(host_protocol::terminalVariable, slaveName, 1);
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) return false;
    child = ::fork();
    if (child < 0) {
        say("cannot start the command", std::strerror(errno));
        return false;
    }
    if (child == 0) {
        ::close(failure[0]);
        resetSignalsForCommand();
        ::setsid();
        const int slave = ::open(slaveName, O_RDWR);
        if (slave >= 0) {
            ioctl(slave, TIOCSCTTY, 0);
            // The command's terminal behaves as the real one did before it went raw.
            if (haveTerminal) tcsetattr(slave, TCSANOW, &savedTerminal);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
            if (slave > STDERR_FILENO) ::close(slave);
            ::execvp(command[0], command);
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(failure[1], &error, sizeof error);
        _exit(error == ENOENT ? 127 : 126);
    }
    ::close(failure[1]);
    int error = 0;
    ssize_t got;
    do got = ::read(failure[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(failure[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        say(outside_text::escaped(command[0], 200).c_str(), std::strerror(error));
        int childStatus = 0;
        ::waitpid(child, &childStatus, 0);
        status = WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 126;
        return false;
    }
    return true;
}

void Host::passOutput(const char* bytes, std::size_t length) {
    if (length == 0) return;
    if (!outputFailed && !writeAll(STDOUT_FILENO, bytes, length)) outputFailed = true;
    modelFeed->push(bytes, length);
}

bool Host::readOutput() {
    const ssize_t got = ::read(master, output + held, readSize);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (got <= 0) {
        // Every descriptor of the command's terminal is closed.
        masterClosed = true;
        flushHeld();
        return false;
    }
    const std::string_view bytes(output, held + static_cast<std::size_t>(got));
    held = 0;
    std::size_t position = 0;
    for (;;) {
        const host_protocol::MarkerFound found = host_protocol::findMarker(bytes, position);
        if (found.kind == host_protocol::MarkerFound::Kind::none) {
            passOutput(bytes.data() + position, bytes.size() - position);
            return true;
        }
        if (found.kind == host_protocol::MarkerFound::Kind::cutShort) {
            passOutput(bytes.data() + position, found.start - position);
            held = bytes.size() - found.start;
            std::memmove(output, bytes.data() + found.start, held);
            return true;
        }
        // Only the marker of a request made on the socket is the host's; qel sends the
        // request before it writes the marker, so a request not yet read is waiting.
        Client* asker = clientAwaiting(found.nonce);
        if (asker == nullptr) {
            takeWaitingRequests();
            asker = clientAwaiting(found.nonce);
        }
        const std::size_t after = found.start + host_protocol::markerLength;
        if (asker == nullptr) {
            // The command's own bytes that look like a marker go on as they came.
            passOutput(bytes.data() + position, after - position);
            position = after;
            continue;
        }
        passOutput(bytes.data() + position, found.start - position);
        asker->marked = true;
        if (!modelFeed->marker(found.nonce)) {
            refuse(asker->descriptor, "its screen model is being started again after a fault");
            *asker = Client{};
        }
        position = after;
    }
}

void Host::flushHeld() {
    // A marker is written whole, so the rest of one is already readable when its start
    // is; what is held while nothing more comes is not a marker.
    passOutput(output, held);
    held = 0;
}

void Host::readKeys() {
    const ssize_t got = ::read(STDIN_FILENO, keys + keysLength, sizeof keys - keysLength);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
        // The real terminal closed: the command's terminal hangs up as well.
        keysClosed = true;
        passSignal(SIGHUP);
        return;
    }
    keysLength += static_cast<std::size_t>(got);
    // Handed on at once, not a wake-up later: the command's terminal is written without
    // blocking, and what it cannot take now waits for it to be writable.
    if (!masterClosed) writeKeys();
}

void Host::writeKeys() {
    const ssize_t wrote = ::write(master, keys, keysLength);
    if (wrote <= 0) return;
    keysLength -= static_cast<std::size_t>(wrote);
    std::memmove(keys, keys + wrote, keysLength);
}

void Host::refuse(int descriptor, const char* why) {
    const std::size_t length = host_protocol::formatRefusal(why, answerText);
    writeAll(descriptor, answerText, length, clientWriteMs);
    ::close(descriptor);
}

Client* Host::clientAwaiting(host_protocol::Nonce nonce) {
    for (Client& client : clients)
        if (client.descriptor >= 0 && client.nonce == nonce && !client.marked) return &client;
    return nullptr;
}

void Host::takeWaitingRequests() {
    while (acceptClient()) {
    }
    for (Client& client : clients)
        if (client.descriptor >= 0 && !client.nonce) readRequest(client);
}

bool Host::acceptClient() {
    const int descriptor = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor < 0) return false;
    // Only a process on this host's terminal, of this user, is answered.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        refuse(descriptor, "not this user's");
        return true;
    }
    const std::optional<std::uint64_t> terminal = terminalOfProcess(peer.pid);
    if (!terminal || *terminal != slaveDevice) {
        refuse(descriptor, "the asking process is not on this host's terminal");
        return true;
    }
    for (Client& client : clients) {
        if (client.descriptor >= 0) continue;
        client = Client{};
        client.descriptor = descriptor;
        client.since = std::chrono::steady_clock::now();
        return true;
    }
    refuse(descriptor, "too many requests at once");
    return true;
}

void Host::closeClient(Client& client) {
    ::close(client.descriptor);
    client = Client{};
}

void Host::readRequest(Client& client) {
    if (client.nonce) {
        // The request is in: the socket can only have closed (or said more than a
        // request, which is no client of ours).
        char extra;
        const ssize_t got = ::read(client.descriptor, &extra, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        closeClient(client);
        return;
    }
    const ssize_t got =
        ::read(client.descriptor, client.request + client.length, sizeof client.request - client.length);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
        closeClient(client);
        return;
    }
    client.length += static_cast<std::size_t>(got);
    if (client.length < sizeof client.request && client.request[client.length - 1] != '\n') return;
    client.nonce = host_protocol::parseRequest(std::string_view(client.request, client.length));
    if (!client.nonce) {
        refuse(client.descriptor, "not a request");
        client = Client{};
    }
}

void Host::answerClients() {
    for (Client& client : clients) {
        if (client.descriptor < 0 || !client.nonce) continue;
        std::size_t length = 0;
        if (!modelFeed->takeAnswer(*client.nonce, answerText, length)) continue;
        writeAll(client.descriptor, answerText, length, clientWriteMs);
        closeClient(client);
    }
}

void Host::resize() {
    winsize size{};
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
    if (size.ws_col == columns && size.ws_row == rows) return;
    columns = size.ws_col;
    rows = size.ws_row;
    // The model takes the new size where the bytes read so far end: the command redraws
    // for it only after the kernel has told it.
    flushHeld();
    modelFeed->resize(columns, rows);
    ioctl(master, TIOCSWINSZ, &size);
}

void Host::passSignal(int number) {
    if (child <= 0 || childEnded) return;
    // The command leads its own session: its group, and the job in the foreground of its
    // terminal, are what a real terminal would signal.
    ::kill(-child, number);
    const pid_t foreground = tcgetpgrp(master);
    if (foreground > 0 && foreground != child) ::kill(-foreground, number);
}

void Host::handleSignals() {
    unsigned char numbers[64];
    const ssize_t got = ::read(signalPipe[0], numbers, sizeof numbers);
    for (ssize_t k = 0; k < got; ++k) {
        switch (numbers[k]) {
        case SIGCHLD: {
            int childStatus = 0;
            if (!childEnded && ::waitpid(child, &childStatus, WNOHANG) == child) {
                childEnded = true;
                status = WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 128 + WTERMSIG(childStatus);
            }
            break;
        }
        case SIGWINCH: resize(); break;
        case SIGTSTP:
            // Stopped from outside (Ctrl-Z on the real terminal reaches the command as
            // a key instead): the terminal goes back while the host waits.
            restoreTerminal();
            ::kill(::getpid(), SIGSTOP);
            [[fallthrough]];
        case SIGCONT:
            if (haveTerminal && !keysClosed) makeRaw();
            resize();
            break;
        default: passSignal(numbers[k]); break;
        }
    }
}

int Host::run(char* const* command) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        say("cannot make a pipe", std::strerror(errno));
        return failedStatus;
    }
    installSignals();
    if (!openTerminalSide() || !openSocket()) {
        removeSocket();
        return failedStatus;
    }
    if (haveTerminal && !makeRaw()) {
        say("cannot put the terminal into raw mode");
        removeSocket();
        return failedStatus;
    }
    // The model starts blank with the cursor at home: so does the real screen.
    static const char clearScreen[] = "\x1b[H\x1b[2J";
    if (!writeAll(STDOUT_FILENO, clearScreen, sizeof clearScreen - 1)) outputFailed = true;
    if (!startCommand(command)) {
        restoreTerminal();
        removeSocket();
        return status != 0 ? status : failedStatus;
    }
    modelFeed.emplace(columns, rows);

    for (;;) {
        pollfd watched[6 + maxClients];
        int count = 0;
        auto watch = [&](int descriptor, short events) {
            watched[count++] = pollfd{descriptor, events, 0};
            return count - 1;
        };
        const int signals = watch(signalPipe[0], POLLIN);
        // The model's side is looked at by its own service after every wake-up.
        const int answers = modelFeed->answerDescriptor() >= 0 ? watch(modelFeed->answerDescriptor(), POLLIN) : -1;
        if (modelFeed->feedDescriptor() >= 0) watch(modelFeed->feedDescriptor(), POLLOUT);
        const int fromCommand =
            masterClosed ? -1 : watch(master, static_cast<short>(POLLIN | (keysLength > 0 ? POLLOUT : 0)));
        const int fromTerminal =
            keysClosed || keysLength == sizeof keys || !haveTerminal ? -1 : watch(STDIN_FILENO, POLLIN);
        const int newClient = watch(listener, POLLIN);
        int clientAt[maxClients];
        for (int k = 0; k < maxClients; ++k)
            clientAt[k] = clients[k].descriptor >= 0 ? watch(clients[k].descriptor, POLLIN) : -1;

        int timeout = modelFeed->pollTimeoutMs();
        for (const Client& client : clients)
            if (client.descriptor >= 0 && (timeout < 0 || timeout > 100)) timeout = 100;
        if (held > 0 || modelFeed->outputGathered()) timeout = 0;
        if (childEnded) timeout = 0;
        const int ready = ::poll(watched, static_cast<nfds_t>(count), timeout);
        if (ready < 0 && errno != EINTR) break;
        auto readyAt = [&](int index, short events) { return index >= 0 && (watched[index].revents & events) != 0; };

        if (readyAt(signals, POLLIN)) handleSignals();
        if (readyAt(fromCommand, POLLIN | POLLHUP | POLLERR)) {
            readOutput();
        } else {
            if (held > 0) flushHeld();
            // The command has paused: what it wrote goes to the model now, in one frame.
            modelFeed->handOn();
        }
        if (readyAt(fromCommand, POLLOUT) && !masterClosed) writeKeys();
        if (readyAt(fromTerminal, POLLIN | POLLHUP | POLLERR)) readKeys();
        if (readyAt(newClient, POLLIN)) acceptClient();
        for (int k = 0; k < maxClients; ++k)
            if (readyAt(clientAt[k], POLLIN | POLLHUP | POLLERR) && clients[k].descriptor >= 0) readRequest(clients[k]);
        modelFeed->service(readyAt(answers, POLLIN | POLLHUP | POLLERR));
        answerClients();
        const auto now = std::chrono::steady_clock::now();
        for (Client& client : clients)
            if (client.descriptor >= 0 && now - client.since > clientLimit) closeClient(client);

        if (childEnded) {
            // What the command wrote before it ended is still passed on.
            while (!masterClosed && readOutput()) {
            }
            flushHeld();
            break;
        }
    }
    modelFeed.reset();
    restoreTerminal();
    removeSocket();
    return status;
}

// How long a layer's helper program (tmux) is given to say which pane it shows.
constexpr int helperLimitMs = 1000;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Runs a program directly (no shell), standard input and error on /dev/null, and gives
// what it wrote when it ended with status 0 within the limit; one that overruns is killed.
std::optional<std::string> runBriefly(const std::vector<std::string>& arguments, int limitMs) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(output[0]);
        ::close(output[1]);
        return std::nullopt;
    }
    if (child == 0) {
        const int empty = ::open("/dev/null", O_RDWR);
        if (empty >= 0) {
            ::dup2(empty, STDIN_FILENO);
            ::dup2(empty, STDERR_FILENO);
        }
        ::dup2(output[1], STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    std::string text;
    bool whole = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd readable{output[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) whole = true;
        if (got <= 0 || text.size() > 65536) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    if (!whole) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Whether kitty answers its remote control's get-text on the controlling terminal, as qel
// asks it for the screen: kitty as it ships has remote control off and refuses, and a
// terminal started from kitty, which inherits its variable, answers only the query after.
bool kittyAnswers() {
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    const kitty_remote::TerminalReplies replies = kitty_remote::askTerminal(terminal, kitty_remote::getTextRequest());
    ::close(terminal);
    return replies.kittyJson && kitty_remote::replyText(*replies.kittyJson).has_value();
}

}  // namespace

bool hostNeeded() {
    if (::isatty(STDIN_FILENO) != 1) return false;
    const screen_layers::Facts facts = screen_layers::Facts::fromProcess();
    // The layers are asked as qel asks them, and the first that shows the terminal
    // decides: the host is needed where it cannot be read, not merely where a variable
    // says it might be.
    for (const screen_layers::Layer layer : screen_layers::layersToAsk(facts)) {
        switch (layer) {
        case screen_layers::Layer::host:
        case screen_layers::Layer::console:
        case screen_layers::Layer::screen:
        case screen_layers::Layer::wezterm: return false;
        case screen_layers::Layer::tmux: {
            const std::optional<std::string> pane =
                runBriefly(screen_layers::tmuxPaneQuery(environment("TMUX_PANE"), ""), helperLimitMs);
            if (pane &&
                (!facts.terminalDevice || !screen_layers::tmuxPaneIsAnotherTerminal(*pane, *facts.terminalDevice)))
                return false;
            break;
        }
        case screen_layers::Layer::kitty: return !kittyAnswers();
        }
    }
    return true;
}

int runHost(char* const* command) {
    static Host host;
    return host.run(command);
}

}  // namespace host
