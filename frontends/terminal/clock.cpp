// The steady clock behind the terminal's devices.
#include "frontends/terminal/clock.h"

#include <cerrno>
#include <limits>
#include <thread>

namespace terminal {

void SteadyClock::sleepUntil(time_point moment) { std::this_thread::sleep_until(moment); }

void SteadyClock::waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, time_point moment) {
    condition.wait_until(lock, moment);
}

int SteadyClock::pollUntil(pollfd* descriptors, nfds_t count, time_point moment) {
    return ::poll(descriptors, count, millisecondsUntil(*this, moment));
}

int millisecondsUntil(Clock& clock, Clock::time_point moment) {
    const Clock::time_point now = clock.now();
    if (moment <= now) return 0;
    // Rounded up, so that a wait for the moment does not end just short of it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - now).count();
    return left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(left);
}

}  // namespace terminal
