// Printing through the spooler: one `lp` per burst, closed by a timer when it idles.
// Every wait here, the timer's included, is kept on the printer's clock.
#include "frontends/terminal/spooler.h"

#include "frontends/terminal/child_process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace terminal {

namespace {

// A spooler that exits this soon after it was started has refused the job (no printer,
// no default destination); the first byte waits that long to be able to say so.
constexpr auto startGrace = std::chrono::milliseconds(50);
// How long a byte waits for a spooler that has stopped reading.
constexpr auto stalled = std::chrono::milliseconds(2000);

struct Job {
    pid_t process = -1;
    int input = -1;
};

std::optional<Job> startJob(const std::vector<std::string>& command) {
    // The spooler's own messages ("request id is ...") go to /dev/null, not the screen.
    const std::optional<Child> started = startChild(command, ChildPipe::toInput);
    if (!started) return std::nullopt;
    return Job{started->pid, started->pipe};
}

// Writes one byte to a pipe that does not block, waiting a bounded time for room; a
// reader that is gone shows as a failure, never as SIGPIPE.
bool writeByte(int descriptor, std::uint8_t byte, Clock& clock) {
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool written = false;
    const Clock::time_point deadline = clock.now() + stalled;
    for (;;) {
        const ssize_t wrote = ::write(descriptor, &byte, 1);
        if (wrote == 1) {
            written = true;
            break;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EAGAIN) {
            if (clock.now() >= deadline) break;
            pollfd room{descriptor, POLLOUT, 0};
            clock.pollUntil(&room, 1, deadline);
            continue;
        }
        break;
    }
    if (!written) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

}  // namespace

PrinterDestination printerDestinationOf(const char* value) {
    if (value == nullptr || *value == '\0' || std::strcmp(value, "lp") == 0)
        return PrinterDestination{PrinterDestination::Kind::spooler, {"lp"}};
    if (std::strcmp(value, "osc52") == 0) return PrinterDestination{PrinterDestination::Kind::clipboard, {}};
    return PrinterDestination{PrinterDestination::Kind::command, {"/bin/sh", "-c", value}};
}

struct SpoolerPrinter::State {
    explicit State(Clock& clock) : clock(clock) {}

    Clock& clock;
    std::vector<std::string> command;
    std::chrono::milliseconds idle;
    std::chrono::milliseconds submitAllowance;

    std::mutex lock;
    std::condition_variable changed;
    std::optional<Job> job;
    Clock::time_point lastByte{};
    bool slowJobFails = false;
    struct Submitting {
        pid_t process;
        Clock::time_point closed;
    };
    std::vector<Submitting> submitting;  // spoolers whose input is closed, not yet ended
    std::vector<pid_t> dropped;          // spoolers of abandoned jobs, ended but not yet reaped
    std::vector<pid_t> outlasting;       // spoolers that had their time at finish and are left to end alone
    bool earlierJobFailed = false;
    bool stopping = false;
    std::thread timer;

    // Ends the open job: the spooler sees the end of its input and sends it.
    void closeJob() {
        if (!job) return;
        ::close(job->input);
        submitting.push_back({job->process, clock.now()});
        job.reset();
        changed.notify_all();
    }

    // Drops a job whose spooler failed, ending the spooler if it is still there.
    void abandonJob() {
        if (!job) return;
        ::close(job->input);
        ::kill(job->process, SIGTERM);
        dropped.push_back(job->process);
        job.reset();
        changed.notify_all();
    }

    // Reaps the spoolers of a list that have ended, whatever their exit.
    static void reap(std::vector<pid_t>& spoolers) {
        for (std::size_t k = 0; k < spoolers.size();) {
            if (checkChild(spoolers[k]) != ChildExit::running)
                spoolers.erase(spoolers.begin() + static_cast<std::ptrdiff_t>(k));
            else ++k;
        }
    }

    void collect() {
        reap(dropped);
        reap(outlasting);
        for (std::size_t k = 0; k < submitting.size();) {
            ChildExit ended = checkChild(submitting[k].process);
            if (ended == ChildExit::running && slowJobFails && clock.now() >= submitting[k].closed + submitAllowance) {
                // A command that has not taken its job in its time has failed it.
                ::kill(submitting[k].process, SIGKILL);
                dropped.push_back(submitting[k].process);
                ended = ChildExit::failed;
            }
            if (ended == ChildExit::running) {
                ++k;
                continue;
            }
            if (ended == ChildExit::failed) earlierJobFailed = true;
            submitting.erase(submitting.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }

    void run() {
        std::unique_lock<std::mutex> guard(lock);
        while (!stopping) {
            if (job) {
                clock.waitUntil(changed, guard, lastByte + idle);
                if (job && clock.now() >= lastByte + idle) closeJob();
            } else if (!submitting.empty() || !dropped.empty() || !outlasting.empty()) {
                clock.waitUntil(changed, guard, clock.now() + std::chrono::milliseconds(20));
            } else {
                changed.wait(guard);
            }
            collect();
        }
    }

    void startTimer() {
        if (timer.joinable()) return;
        // Signals stay with the program's own thread, where its handlers expect them.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        timer = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
};

SpoolerPrinter::SpoolerPrinter(Clock& clock, std::vector<std::string> command, std::chrono::milliseconds idle,
                               std::chrono::milliseconds submitAllowance, bool slowJobFails)
    : state(std::make_unique<State>(clock)) {
    state->slowJobFails = slowJobFails;
    state->command = std::move(command);
    state->idle = idle;
    state->submitAllowance = submitAllowance;
}

SpoolerPrinter::~SpoolerPrinter() {
    finish();
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->stopping = true;
    }
    state->changed.notify_all();
    if (state->timer.joinable()) state->timer.join();
}

bool SpoolerPrinter::sendByte(std::uint8_t byte) {
    State& s = *state;
    std::unique_lock<std::mutex> guard(s.lock);
    s.collect();
    if (s.earlierJobFailed) {
        s.earlierJobFailed = false;
        return false;
    }
    if (s.job) {
        if (checkChild(s.job->process) != ChildExit::running) {
            // The spooler ended before its input did: the job is lost.
            ::close(s.job->input);
            s.job.reset();
            return false;
        }
    } else {
        s.job = startJob(s.command);
        if (!s.job) return false;
        s.startTimer();
        if (awaitChild(s.job->process, s.clock, s.clock.now() + startGrace) != ChildExit::running) {
            ::close(s.job->input);
            s.job.reset();
            return false;
        }
    }
    if (!writeByte(s.job->input, byte, s.clock)) {
        s.abandonJob();
        return false;
    }
    s.lastByte = s.clock.now();
    s.changed.notify_all();
    return true;
}

void SpoolerPrinter::finish() {
    State& s = *state;
    std::unique_lock<std::mutex> guard(s.lock);
    s.closeJob();
    // The last job is sent once its spooler has read it all; one that takes longer is
    // left to finish on its own. Each spooler is given its time once: a later finish (the
    // destructor's, after the front end's) does not hold the exit for it again.
    const Clock::time_point deadline = s.clock.now() + s.submitAllowance;
    s.collect();
    while (!s.submitting.empty() && s.clock.now() < deadline) {
        guard.unlock();
        s.clock.sleepFor(std::chrono::milliseconds(5));
        guard.lock();
        s.collect();
    }
    for (const State::Submitting& left : s.submitting) s.outlasting.push_back(left.process);
    s.submitting.clear();
}

}  // namespace terminal
