// The whole-buffer writes.
#include "frontends/common/descriptor_writes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace descriptor_writes {

// Two loops push a buffer out through write(2), moving a pointer on and the remaining length down
// by what each call took. writeAll returns the errno that stopped it and can sleep in poll while
// the descriptor is full; writeAllFromSignal just returns early. A length of zero makes no call
// and counts as done.
int writeAll(int descriptor, const void* bytes, std::size_t length, WhenFull whenFull,
             std::optional<std::chrono::milliseconds> limit) {
    const auto* next = static_cast<const char*>(bytes);
    const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
    while (length > 0) {
        const ssize_t wrote = ::write(descriptor, next, length);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EAGAIN && whenFull == WhenFull::wait) {
            // Woken as soon as the descriptor takes more; the second a look without a
            // limit takes only bounds how often a descriptor gone quiet is asked again.
            int wait = 1000;
            if (limit) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                // Whole milliseconds, rounded down: with 0.6 ms left the count is 0 and the wait
                // is over.
                if (left.count() <= 0) return EAGAIN;
                wait = static_cast<int>(left.count());
            }
            pollfd writable{descriptor, POLLOUT, 0};
            ::poll(&writable, 1, wait);
            // poll's result is not needed: after room, an error, a signal or a timeout alike, the
            // next write tells what holds.
            continue;
        }
        if (wrote < 0) return errno;
        // Without this, a write that took nothing would leave next and length as they are and the
        // loop would spin.
        if (wrote == 0) return EIO;
        next += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

void writeAllFromSignal(int descriptor, const void* bytes, std::size_t length) {
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t wrote = ::write(descriptor, next, length);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        next += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
}

}  // namespace descriptor_writes
