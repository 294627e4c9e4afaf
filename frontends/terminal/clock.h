// Real time as the terminal's devices see it. Everything in the front end that paces,
// times out or waits for a moment asks a Clock: the heartbeat and the key waits of the
// terminal, the speaker's timeline, the spooler's pause between bursts and every wait
// for a helper program. qel hands them the steady clock; a test hands them a clock of
// its own and so decides when each moment comes.
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace terminal {

class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    [[nodiscard]] virtual time_point now() = 0;
    // The calling thread lets time pass until the moment.
    virtual void sleepUntil(time_point) = 0;
    // One wait on a condition for a notification or the moment, whichever is first; it
    // may also end early, so the caller looks at what it waits for again.
    virtual void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, time_point) = 0;
    // poll() on the descriptors until the moment at the latest; poll's result.
    virtual int pollUntil(pollfd*, nfds_t, time_point) = 0;

    void sleepFor(duration length) { sleepUntil(now() + length); }
};

// The machine's steady clock.
class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(time_point) override;
    void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, time_point) override;
    int pollUntil(pollfd*, nfds_t, time_point) override;
};

// Milliseconds from now to the moment, never below zero: a poll timeout.
[[nodiscard]] int millisecondsUntil(Clock&, Clock::time_point);

}  // namespace terminal
