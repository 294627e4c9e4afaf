#include "frontends/terminal/capture_helper.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "frontends/terminal/child_process.h"

namespace terminal {

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::optional<std::string> runCapturing(const std::vector<std::string>& arguments, int timeoutMs) {
    const std::optional<Child> started = startChild(arguments, ChildPipe::fromOutput);
    if (!started) return std::nullopt;
    const pid_t child = started->pid;
    const int output = started->pipe;

    const long long deadline = nowMs() + timeoutMs;
    std::string captured;
    bool ended = false, overflowed = false;
    constexpr std::size_t outputLimit = 4 << 20;
    while (!ended) {
        const long long left = deadline - nowMs();
        if (left <= 0) break;
        pollfd readable{output, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[8192];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = true;
        } else if (captured.size() + static_cast<std::size_t>(got) <= outputLimit) {
            captured.append(buffer, static_cast<std::size_t>(got));
        } else {
            overflowed = true;
        }
    }
    ::close(output);

    int status = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child) break;
        if (reaped < 0 && errno != EINTR) return std::nullopt;
        if (!ended || nowMs() >= deadline) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (!ended || overflowed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return captured;
}

}  // namespace terminal
