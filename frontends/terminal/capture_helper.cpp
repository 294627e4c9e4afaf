/*
 * Starts a program with its output on a pipe, collects that output until end of file or the
 * deadline, then ends and reaps the child. One deadline covers both the reading and the wait for
 * the exit. Each break out of the read loop still passes through closing the pipe and endChild.
 */
#include "frontends/terminal/capture_helper.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

#include "frontends/terminal/child_process.h"
#include "frontends/terminal/clock.h"

namespace terminal {

std::optional<std::string> runCapturing(const std::vector<std::string>& arguments, int timeoutMs) {
    const std::optional<Child> started = startChild(arguments, ChildPipe::fromOutput);
    if (!started) return std::nullopt;
    const pid_t child = started->pid;
    const int output = started->pipe;

    SteadyClock clock;
    const Clock::time_point deadline = clock.now() + std::chrono::milliseconds(timeoutMs);
    std::string captured;
    bool ended = false, overflowed = false;
    constexpr std::size_t outputLimit = 4 << 20;
    while (!ended) {
        if (clock.now() >= deadline) break;
        pollfd readable{output, POLLIN, 0};
        const int ready = clock.pollUntil(&readable, 1, deadline);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[8192];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero is end of file; a read error also ends the reading, and the exit status then
        // decides.
        if (got <= 0) {
            ended = true;
        } else if (captured.size() + static_cast<std::size_t>(got) <= outputLimit) {
            captured.append(buffer, static_cast<std::size_t>(got));
        } else {
            // Reading goes on past the limit with the bytes dropped, so the program does not block
            // on a full pipe. The flag stays set and the whole result is refused.
            overflowed = true;
        }
    }
    ::close(output);

    // A program that closed its output is given what is left of the time to end; one
    // that did not is ended now.
    const ChildExit exit = endChild(child, clock, ended ? deadline : clock.now(), Clock::duration::zero());
    if (!ended || overflowed || exit != ChildExit::succeeded) return std::nullopt;
    return captured;
}

}  // namespace terminal
