// The reads on threads of their own. Each slot passes from the caller to a worker and
// back through its state alone: the caller fills it and queues it, a worker claims it,
// reads and marks it done, the caller takes it. Waiting spins a little before it sleeps:
// a block is read in some microseconds, and waking a sleeping thread takes as long.
#include "platform/background_reads.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

namespace platform {

namespace {

constexpr int spinRounds = 8192;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Returns once value is no longer old.
void waitWhile(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    for (int k = 0; k < spinRounds; ++k) {
        if (value.load(std::memory_order_acquire) != old) return;
        relax();
    }
    value.wait(old, std::memory_order_acquire);
}

}  // namespace

bool readFully(int descriptor, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
               std::uint32_t& delivered) {
    delivered = 0;
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - count) return false;
    while (delivered < count) {
        const ssize_t got =
            ::pread(descriptor, buffer + delivered, count - delivered, static_cast<off_t>(offset + delivered));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            delivered = 0;
            return false;
        }
        if (got == 0) break;
        delivered += static_cast<std::uint32_t>(got);
    }
    return true;
}

BackgroundReads::~BackgroundReads() {
    settle();
    stopping.store(true, std::memory_order_release);
    queuedCount.fetch_add(1, std::memory_order_release);
    queuedCount.notify_all();
    for (std::thread& worker : workers)
        if (worker.joinable()) worker.join();
}

bool BackgroundReads::startWorkers() {
    if (started) return true;
    if (unavailable) return false;
    // The workers take no signal: each is the front end's, on the thread it expects.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (std::thread& worker : workers) {
        try {
            worker = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    started = workers[0].joinable();
    unavailable = !started;
    return started;
}

void BackgroundReads::run(unsigned slot, Slot& s) {
    s.succeeded = readFully(s.descriptor, s.offset, s.buffer, s.count, s.delivered);
    if (s.succeeded && s.after != nullptr) s.after->blockRead(slot, s.buffer, s.delivered);
}

void BackgroundReads::begin(unsigned slot, int descriptor, std::uint64_t offset, std::uint8_t* buffer,
                            std::uint32_t count, const AfterRead* after) {
    Slot& s = slots[slot];
    s.after = after;
    s.descriptor = descriptor;
    s.offset = offset;
    s.buffer = buffer;
    s.count = count;
    s.order.store(begun++, std::memory_order_relaxed);
    s.onCaller = !startWorkers();
    if (s.onCaller) {
        s.state.store(done, std::memory_order_relaxed);
        return;
    }
    s.state.store(queued, std::memory_order_release);
    queuedCount.fetch_add(1, std::memory_order_release);
    queuedCount.notify_all();
}

void BackgroundReads::beginFailed(unsigned slot) {
    Slot& s = slots[slot];
    s.onCaller = false;
    s.delivered = 0;
    s.succeeded = false;
    s.state.store(done, std::memory_order_relaxed);
}

bool BackgroundReads::take(unsigned slot, std::uint32_t& delivered) {
    Slot& s = slots[slot];
    delivered = 0;
    for (std::uint32_t state; (state = s.state.load(std::memory_order_acquire)) != done;) {
        if (state == idle) return false;  // nothing was begun there
        waitWhile(s.state, state);
    }
    if (s.onCaller) {
        s.onCaller = false;
        run(slot, s);
    }
    s.state.store(idle, std::memory_order_relaxed);
    delivered = s.delivered;
    return s.succeeded;
}

void BackgroundReads::settle() {
    for (Slot& s : slots)
        for (std::uint32_t state; (state = s.state.load(std::memory_order_acquire)) == queued || state == running;)
            waitWhile(s.state, state);
}

BackgroundReads::Slot* BackgroundReads::claim() {
    for (;;) {
        Slot* oldest = nullptr;
        for (Slot& s : slots)
            if (s.state.load(std::memory_order_acquire) == queued &&
                (oldest == nullptr || static_cast<std::int32_t>(s.order.load(std::memory_order_relaxed) -
                                                                oldest->order.load(std::memory_order_relaxed)) < 0))
                oldest = &s;
        if (oldest == nullptr) return nullptr;
        std::uint32_t expected = queued;
        if (oldest->state.compare_exchange_strong(expected, running, std::memory_order_acquire)) return oldest;
    }
}

void BackgroundReads::work() {
    for (;;) {
        const std::uint32_t seen = queuedCount.load(std::memory_order_acquire);
        if (stopping.load(std::memory_order_acquire)) return;
        if (Slot* s = claim()) {
            run(static_cast<unsigned>(s - slots.data()), *s);
            s->state.store(done, std::memory_order_release);
            s->state.notify_all();
            continue;
        }
        waitWhile(queuedCount, seen);
    }
}

}  // namespace platform
