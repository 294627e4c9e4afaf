// A clock whose time moves only when the code under test lets time pass (a sleep, a
// poll that found nothing) or the test moves it. Waits on a condition do not move it:
// a timer thread sees the moment come only when some other thread has brought it. Each
// sleep and poll still gives the machine up to a millisecond of real time, so that the
// helper programs the devices wait for can get on with their work.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "frontends/terminal/clock.h"

namespace testing_support {

class ManualClock final : public terminal::Clock {
public:
    time_point now() override {
        std::lock_guard<std::mutex> guard(lock);
        return current;
    }

    void sleepUntil(time_point moment) override {
        const duration left = moment - now();
        if (left <= duration::zero()) return;
        std::this_thread::sleep_for(std::min<duration>(left, realMoment));
        advanceTo(moment);
    }

    void waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& waiting,
                   time_point moment) override {
        if (now() >= moment) return;
        condition.wait_for(waiting, realMoment);
    }

    int pollUntil(pollfd* descriptors, nfds_t count, time_point moment) override {
        const int ready = ::poll(descriptors, count, now() < moment ? 1 : 0);
        if (ready == 0) advanceTo(moment);
        return ready;
    }

    void advance(duration length) { advanceTo(now() + length); }
    // The time moved since the clock was made.
    [[nodiscard]] duration elapsed() { return now() - start; }

private:
    static constexpr std::chrono::milliseconds realMoment{1};

    void advanceTo(time_point moment) {
        std::lock_guard<std::mutex> guard(lock);
        current = std::max(current, moment);
    }

    std::mutex lock;
    // Far from the epoch, so that a moment before the first one is still a valid time.
    const time_point start = time_point(std::chrono::hours(24));
    time_point current = start;
};

}  // namespace testing_support
