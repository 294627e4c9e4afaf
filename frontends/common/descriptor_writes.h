// Writing a whole buffer to a descriptor: the one loop the front ends, their helpers and
// the benchmarks write with, and its async-signal-safe twin for the signal handlers.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace descriptor_writes {

// What a write does when a non-blocking descriptor is full (EAGAIN): stop with that
// error, or wait with poll until it takes more.
enum class WhenFull { fail, wait };

// Writes all length bytes, again after a signal broke a write off. 0 once all are
// written, else the error that stopped it: EIO for a write that took nothing, EAGAIN
// for a full descriptor under WhenFull::fail or once waiting on it has taken limit in
// all (no limit: as long as it takes).
[[nodiscard]] int writeAll(int descriptor, const void* bytes, std::size_t length, WhenFull whenFull = WhenFull::fail,
                           std::optional<std::chrono::milliseconds> limit = std::nullopt);

// The same for a signal handler, and for what a handler and the program's own thread
// both call: async-signal-safe, it calls only write(2) and reads only errno, and it
// stops at the first error or full descriptor without waiting or saying why.
void writeAllFromSignal(int descriptor, const void* bytes, std::size_t length);

}  // namespace descriptor_writes
