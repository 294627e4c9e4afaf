// The reads on threads of their own. Each slot passes from the caller to a worker and
// back through its state alone: the caller fills it and queues it, a worker claims it,
// reads and marks it done, the caller takes it. Every wait sleeps at once: the blocks are
// begun far enough ahead that the walk seldom waits for one, and a worker with nothing
// to read spinning would only spend the processor time the walk and other programs need.
#include "platform/background_reads.h"

#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

namespace platform {

namespace {

// The kernel's own wait on a word: the library's wait spins and yields a while first.
void sleepWhile(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex is one word");
    ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&value), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
}

void wakeSome(const std::atomic<std::uint32_t>& value, int count) {
    ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&value), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr,
              0);
}

}  // namespace

void BackgroundReads::waitWhile(const std::atomic<std::uint32_t>& value, std::uint32_t old,
                                std::atomic<std::uint32_t>& sleepers) {
    // Counted before the value is looked at, so that a change made meanwhile either is
    // seen here or sees the sleeper and wakes it.
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (value.load(std::memory_order_seq_cst) == old) sleepWhile(value, old);
    sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void BackgroundReads::wake(const std::atomic<std::uint32_t>& value, const std::atomic<std::uint32_t>& sleepers,
                           int count) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) != 0) wakeSome(value, count);
}

void BackgroundReads::wakeWorkerFor(bool needed) {
    // A worker that is awake claims every queued read before it sleeps. The work after a
    // read (marking a block and sizing its lines) takes several times as long as the
    // caller's walk over it, so reads left queued behind busy workers would hold the
    // walk up; but each waking costs the caller's thread, the walk's, a call and the
    // worker a switch, and a worker woken for every read finds the queue empty as often
    // as not. So one is woken where none is awake, or the caller waits on a read not yet
    // claimed, or more reads wait than half the workers awake can take as they finish.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::uint32_t asleep = idleWorkers.load(std::memory_order_seq_cst);
    if (asleep == 0) return;
    const std::uint32_t awake = workersStarted > asleep ? workersStarted - asleep : 0;
    const std::uint32_t waiting = unclaimed.load(std::memory_order_seq_cst);
    if (needed || awake == 0 || waiting * 2 > awake) wakeSome(queuedCount, 1);
}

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
    queuedCount.fetch_add(1, std::memory_order_seq_cst);
    wake(queuedCount, idleWorkers, INT_MAX);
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
    // As many as the processors this process may run on leave room for, beside the
    // caller's thread, and never fewer than three: a small machine shares its processors
    // between the walk and the reads, as it always did.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    const unsigned wanted = std::clamp(processors - 1, static_cast<int>(fewWorkers), static_cast<int>(workerCount));
    for (unsigned k = 0; k < wanted; ++k) {
        try {
            workers[k] = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    workersStarted = static_cast<std::uint32_t>(
        std::count_if(workers.begin(), workers.end(), [](const std::thread& worker) { return worker.joinable(); }));
    started = workersStarted > 0;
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
    unclaimed.fetch_add(1, std::memory_order_seq_cst);
    queuedCount.fetch_add(1, std::memory_order_seq_cst);
    wakeWorkerFor(false);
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
        if (state == queued) wakeWorkerFor(true);
        waitWhile(s.state, state, callerAsleep);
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
            waitWhile(s.state, state, callerAsleep);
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
        if (oldest->state.compare_exchange_strong(expected, running, std::memory_order_acquire)) {
            unclaimed.fetch_sub(1, std::memory_order_seq_cst);
            return oldest;
        }
    }
}

void BackgroundReads::work() {
    for (;;) {
        const std::uint32_t seen = queuedCount.load(std::memory_order_acquire);
        if (stopping.load(std::memory_order_acquire)) return;
        if (Slot* s = claim()) {
            run(static_cast<unsigned>(s - slots.data()), *s);
            s->state.store(done, std::memory_order_seq_cst);
            wake(s->state, callerAsleep, 1);
            continue;
        }
        waitWhile(queuedCount, seen, idleWorkers);
    }
}

}  // namespace platform
