// Reads of the host's files at an offset, made on threads of their own while the caller
// goes on, so that a long scan has its next blocks read while it works on this one: the
// copy out of the host's cache is about half of such a scan's time. A read is begun in
// one of a few slots and taken from it later; taking waits for it. Where no thread can
// be started, a read is made when it is taken, on the caller's thread, as before. A
// thread that waits, for a read or for work, sleeps.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/file_reader.h"

namespace platform {

// Reads up to count bytes at offset from the host descriptor into buffer, looping over
// short reads and interruptions: false on an error, with delivered 0; fewer than count
// only at the file's end.
[[nodiscard]] bool readFully(int descriptor, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
                             std::uint32_t& delivered);

class BackgroundReads {
public:
    static constexpr unsigned slotCount = FileReader::readSlots;

    BackgroundReads() = default;
    // Waits for the reads begun, then ends the threads.
    ~BackgroundReads();
    BackgroundReads(const BackgroundReads&) = delete;
    BackgroundReads& operator=(const BackgroundReads&) = delete;

    // Starts reading count bytes at offset into buffer, which stays the reader's until
    // the slot is taken, with the work after it when given. The slot must be free: never
    // begun, or taken since.
    void begin(unsigned slot, int descriptor, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
               const AfterRead* after);
    // A slot whose read has failed already, as a read of an unknown handle does.
    void beginFailed(unsigned slot);
    // Waits for the slot's read and gives what readFully gave; the slot is free again.
    [[nodiscard]] bool take(unsigned slot, std::uint32_t& delivered);
    // Waits until no read is running, so that nothing writes into a buffer any more and
    // no descriptor is in use; what was read stays to be taken.
    void settle();

private:
    enum State : std::uint32_t { idle, queued, running, done };
    struct Slot {
        std::atomic<std::uint32_t> state{idle};
        std::atomic<std::uint32_t> order{0};  // when it was begun: the workers take the oldest first
        int descriptor = -1;
        std::uint64_t offset = 0;
        std::uint8_t* buffer = nullptr;
        std::uint32_t count = 0, delivered = 0;
        const AfterRead* after = nullptr;
        bool succeeded = false;
        bool onCaller = false;  // made when taken, on the caller's thread
    };
    // The most workers started; fewer where the process has fewer processors.
    static constexpr unsigned workerCount = 7;

    // Starts the workers on the first read; false when they cannot be started.
    bool startWorkers();
    void work();
    // The read of a slot and the work after it, on whichever thread makes it.
    static void run(unsigned slot, Slot&);
    // The queued slot begun first, claimed for this worker, or none.
    Slot* claim();
    // Sleeps until value is no longer old (or a while less, as the kernel may wake a
    // sleeper early), counted in sleepers meanwhile; every wait is a loop on its state.
    static void waitWhile(const std::atomic<std::uint32_t>& value, std::uint32_t old,
                          std::atomic<std::uint32_t>& sleepers);
    // Wakes up to count of those asleep on value, after it changed, when sleepers counts
    // any.
    static void wake(const std::atomic<std::uint32_t>& value, const std::atomic<std::uint32_t>& sleepers, int count);
    // After a read is queued: wakes a worker where the queue needs one, or, when the
    // caller needs it, wherever one sleeps.
    void wakeWorkerFor(bool needed);

    std::array<Slot, slotCount> slots;
    std::uint32_t begun = 0;
    // Raised on every read queued and at the end, for workers that wait for work.
    std::atomic<std::uint32_t> queuedCount{0};
    std::atomic<bool> stopping{false};
    // The threads asleep: workers waiting for work, and the caller for a slot. Only the
    // caller takes and settles, so callerAsleep is at most one.
    std::atomic<std::uint32_t> idleWorkers{0}, callerAsleep{0};
    // Reads queued and not yet claimed by a worker.
    std::atomic<std::uint32_t> unclaimed{0};
    std::array<std::thread, workerCount> workers;
    // How many workers were started, never fewer than fewWorkers where any can be.
    std::uint32_t workersStarted = 0;
    static constexpr std::uint32_t fewWorkers = 3;
    bool started = false, unavailable = false;
};

}  // namespace platform
