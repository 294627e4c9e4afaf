// Standard input kept in a temporary file for the view.
#include "frontends/terminal/standard_input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "frontends/common/descriptor_writes.h"
#include "frontends/common/outside_text.h"
#include "frontends/terminal/clock.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/session.h"
#include "platform/ascii.h"
#include "platform/pc_keys.h"

namespace terminal {

namespace {

// One read's worth; the pipe is asked to hold this much too, so that each read takes
// a full buffer when the input comes fast.
constexpr std::size_t copyBufferSize = 256 * 1024;
constexpr int pipeCapacity = 1024 * 1024;
// The count on the screen is brought up to date this often.
constexpr auto countInterval = std::chrono::milliseconds(100);
constexpr std::uint16_t escKey = platform::keyCode(platform::scan::esc, platform::ascii::escape);

using descriptor_writes::writeAll;

std::string keptProblem(int error) {
    return std::string("cannot keep standard input for the view: ") + std::strerror(error);
}

void showCount(int terminal, std::uint64_t bytes) {
    std::string line =
        "\rqel: reading standard input: " + std::to_string(bytes) + " bytes so far (Esc views what has come)\x1b[K";
    [[maybe_unused]] const int ignored = writeAll(terminal, line.data(), line.size());
}

// A file size limit makes a write fail with EFBIG instead of ending the process, for
// the copy only; the session's handler comes back after it.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &saved);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction saved {};
};

// Moves what source has now into copy: by splice while both ends allow it (the bytes
// never pass through here), else through buffer. 0 at the end of source; -1 with
// error set on a failure, error 0 when nothing was there after all.
ssize_t moveSome(int source, int copy, bool& splicing, std::array<char, copyBufferSize>& buffer, int& error,
                 bool& writeFailed) {
    error = 0;
    writeFailed = false;
    if (splicing) {
        const ssize_t moved =
            ::splice(source, nullptr, copy, nullptr, copyBufferSize, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (moved >= 0) return moved;
        if (errno == EINTR || errno == EAGAIN) return -1;
        if (errno != EINVAL) {
            // A pipe's read end has no errors of its own: what failed is the copy.
            error = errno;
            writeFailed = true;
            return -1;
        }
        splicing = false;
    }
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0) {
        if (errno != EINTR && errno != EAGAIN) error = errno;
        return -1;
    }
    if (got > 0) {
        error = writeAll(copy, buffer.data(), static_cast<std::size_t>(got));
        if (error != 0) {
            writeFailed = true;
            return -1;
        }
    }
    return got;
}

CopyOutcome failed(std::uint64_t bytes, std::string problem) {
    CopyOutcome outcome;
    outcome.end = CopyOutcome::End::failed;
    outcome.bytes = bytes;
    outcome.problem = std::move(problem);
    return outcome;
}

}  // namespace

const char* standardInputName() {
    // Where /dev/stdin is missing (a bare container), the kernel's own name for it.
    return ::access("/dev/stdin", F_OK) == 0 ? "/dev/stdin" : "/proc/self/fd/0";
}

bool viewsStandardInput(const std::vector<std::string>& arguments, bool standardInputOpen) {
    for (const std::string& argument : arguments)
        if (argument == "-") return true;
    return arguments.empty() && standardInputOpen && ::isatty(STDIN_FILENO) != 1;
}

TemporaryFile openTemporaryFile(const char* tmpdir) {
    TemporaryFile file;
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder + "/qel-stdin-XXXXXX";
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) ::unlink(name.c_str());
    }
    if (descriptor < 0) {
        const int error = errno;
        // TMPDIR may hold any byte: the name is shown escaped.
        file.problem = "cannot make a temporary file for standard input in " + outside_text::escaped(folder) + " (" +
                       (tmpdir != nullptr && *tmpdir != '\0' ? "TMPDIR" : "the system's folder") +
                       "): " + std::strerror(error);
        return file;
    }
    file.descriptor = descriptor;
    return file;
}

bool standardInputIsViewable() {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return false;
    return ::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0;
}

CopyOutcome copyInput(int source, int copy, int terminal, int escapeDelay, Clock& clock) {
    FileSizeSignalIgnored fileSizeSignal;
    ::fcntl(source, F_SETPIPE_SZ, pipeCapacity);  // a pipe only; nothing else takes it
    std::array<char, copyBufferSize> buffer;
    bool splicing = true;
    std::uint64_t bytes = 0;
    std::string pending;  // bytes typed, not yet decoded
    std::string typed;
    bool terminalOpen = true;
    Clock::time_point escDeadline{}, lastCount{};
    bool escWaiting = false;
    showCount(terminal, 0);
    const auto finish = [&](CopyOutcome::End end) {
        showCount(terminal, bytes);
        [[maybe_unused]] const int ignored = writeAll(terminal, "\r\x1b[K", 4);
        CopyOutcome outcome;
        outcome.end = end;
        outcome.bytes = bytes;
        outcome.typed = typed;
        return outcome;
    };
    for (;;) {
        pollfd sources[3] = {{terminalOpen ? terminal : -1, POLLIN, 0},
                             {source, POLLIN, 0},
                             {TerminalSession::wakeDescriptor(), POLLIN, 0}};
        const int ready = clock.pollUntil(sources, 3, escWaiting ? escDeadline : clock.now() + countInterval);
        if (ready < 0 && errno != EINTR)
            return failed(bytes, std::string("cannot wait for standard input: ") + std::strerror(errno));
        if (ready < 0) continue;
        // After a stop (Ctrl-Z and fg) the count is simply written again.
        if (TerminalSession::takeRepaintRequest()) showCount(terminal, bytes);

        if (sources[0].revents != 0) {
            char keys[256];
            const ssize_t got = ::read(terminal, keys, sizeof keys);
            if (got > 0) pending.append(keys, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN)) terminalOpen = false;
        }
        // The wait for the rest of a sequence runs from its first byte, however fast the
        // input comes meanwhile.
        const bool wasWaiting = escWaiting;
        const bool escTimedOut = escWaiting && clock.now() >= escDeadline;
        escWaiting = false;
        while (!pending.empty()) {
            Decoded decoded = decodeKey(pending, More::mayFollow);
            if (decoded.result == Decoded::Result::partial) {
                if (!escTimedOut) {
                    escWaiting = true;
                    if (!wasWaiting) escDeadline = clock.now() + std::chrono::milliseconds(escapeDelay);
                    break;
                }
                decoded = decodeKey(pending, More::none);
            }
            const std::size_t length = decoded.length == 0 ? 1 : decoded.length;
            if (decoded.result == Decoded::Result::complete && decoded.key == escKey) {
                pending.erase(0, length);
                typed += pending;
                return finish(CopyOutcome::End::escPressed);
            }
            typed.append(pending, 0, length);
            pending.erase(0, length);
        }

        if (sources[1].revents != 0) {
            int error = 0;
            bool writeFailed = false;
            const ssize_t moved = moveSome(source, copy, splicing, buffer, error, writeFailed);
            if (moved == 0) {
                typed += pending;
                return finish(CopyOutcome::End::inputEnded);
            }
            if (moved < 0 && error != 0) {
                [[maybe_unused]] const int ignored = writeAll(terminal, "\r\x1b[K", 4);
                return failed(bytes, writeFailed ? keptProblem(error)
                                                 : std::string("cannot read standard input: ") + std::strerror(error));
            }
            if (moved > 0) bytes += static_cast<std::uint64_t>(moved);
        }
        const Clock::time_point now = clock.now();
        if (now - lastCount >= countInterval) {
            showCount(terminal, bytes);
            lastCount = now;
        }
    }
}

ContinuedCopy::~ContinuedCopy() {
    if (copier.joinable()) {
        const char stop = 's';
        [[maybe_unused]] const ssize_t ignored = ::write(wake[1], &stop, 1);
        copier.join();
    }
    for (const int descriptor : {source, copy, wake[0], wake[1]})
        if (descriptor >= 0) ::close(descriptor);
}

bool ContinuedCopy::start(int input, int output) {
    source = input;
    copy = output;
    if (::pipe2(wake, O_CLOEXEC) != 0) return false;
    // Signals stay with the program's thread; a file size limit met here makes the
    // write fail, its signal left pending on this thread alone.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        copier = std::thread([this] { run(); });
    } catch (...) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return copier.joinable();
}

void ContinuedCopy::run() {
    // The buffer is the thread's own, off its stack.
    auto buffer = std::make_unique<std::array<char, copyBufferSize>>();
    bool splicing = true;
    for (;;) {
        pollfd sources[2] = {{source, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int ready = ::poll(sources, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || sources[1].revents != 0) return;
        int error = 0;
        bool writeFailed = false;
        const ssize_t moved = moveSome(source, copy, splicing, *buffer, error, writeFailed);
        if (moved == 0 || (moved < 0 && error != 0)) return;
    }
}

CopyOutcome copyFile(int source, int copy) {
    FileSizeSignalIgnored fileSizeSignal;
    std::array<char, copyBufferSize> buffer;
    bool splicing = false;
    std::uint64_t bytes = 0;
    for (;;) {
        int error = 0;
        bool writeFailed = false;
        const ssize_t moved = moveSome(source, copy, splicing, buffer, error, writeFailed);
        if (moved == 0) {
            CopyOutcome outcome;
            outcome.end = CopyOutcome::End::inputEnded;
            outcome.bytes = bytes;
            return outcome;
        }
        if (moved < 0 && error != 0)
            return failed(bytes, std::string(writeFailed ? "cannot keep a copy for the view: " : "cannot read: ") +
                                     std::strerror(error));
        if (moved < 0) return failed(bytes, "cannot read: it gives no bytes now");  // would block
        bytes += static_cast<std::uint64_t>(moved);
    }
}

bool listsNoSizeButHoldsBytes(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return false;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return false;
    char byte = 0;
    ssize_t got;
    do got = ::read(descriptor, &byte, 1);
    while (got < 0 && errno == EINTR);
    ::close(descriptor);
    return got > 0;
}

}  // namespace terminal
