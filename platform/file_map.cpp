// The maps and their guard. A page of a map that lies past its file's end raises SIGBUS
// when touched: the page the file was cut before, or the one beyond the file's last that
// each map keeps so that a wide load at the file's end stays inside it. The guard answers
// a touch inside a map by laying zeroed pages over the rest of it, so the touch reads
// zeros and the reader goes on; a fault anywhere else goes to whichever handler was there
// before, or ends the process as it would have.
#include "platform/file_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace platform {

namespace {

// The maps the guard knows, looked up from the handler: a slot is taken by setting its
// base last and freed by clearing it first.
struct GuardedMap {
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::uintptr_t> length{0};
    // The bytes of the file's pages as mapped: past them lies the page kept for loads
    // that reach past the file's end, which is no sign of a file cut short.
    std::atomic<std::uintptr_t> filePages{0};
    std::atomic<bool> cut{false};  // a page of the file past its end was touched
};
std::array<GuardedMap, 8> guardedMaps;
std::uintptr_t pageSize = 4096;
struct sigaction before {};
bool guardSet = false;

void onBusFault(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedMap& map : guardedMaps) {
        const std::uintptr_t base = map.base.load(std::memory_order_acquire);
        const std::uintptr_t length = map.length.load(std::memory_order_acquire);
        if (base == 0 || at < base || at - base >= length) continue;
        if (at - base < map.filePages.load(std::memory_order_acquire)) map.cut.store(true, std::memory_order_release);
        const std::uintptr_t page = at & ~(pageSize - 1);
        // A system call the handler may make: it takes no lock of the library's.
        void* const zeros = ::mmap(reinterpret_cast<void*>(page), base + length - page, PROT_READ,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) return;
        break;
    }
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    // The fault comes again on return, now with the default action.
    ::signal(SIGBUS, SIG_DFL);
}

bool setGuard() {
    if (guardSet) return true;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) pageSize = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = onBusFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    sigemptyset(&action.sa_mask);
    guardSet = ::sigaction(SIGBUS, &action, &before) == 0;
    return guardSet;
}

// Between the pages given back: each time costs the other threads' processors a flush of
// their tables, so it is done seldom, and the pages held stay a few hundred KiB.
constexpr std::uint64_t releaseStep = 256 * 1024;

}  // namespace

bool FileMap::open(int descriptor, std::uint64_t size) {
    close();
    struct stat info {};
    if (size == 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) < size || !setGuard())
        return false;
    unsigned slot = 0;
    while (slot < guardedMaps.size() && guardedMaps[slot].base.load(std::memory_order_relaxed) != 0) ++slot;
    if (slot == guardedMaps.size()) return false;
    // One page past the file's last, for the loads that reach past its end.
    const std::uint64_t mapLength = (size + pageSize - 1) / pageSize * pageSize + pageSize;
    if (mapLength > SIZE_MAX / 2) return false;
    void* const at = ::mmap(nullptr, mapLength, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (at == MAP_FAILED) return false;
    (void)::madvise(at, mapLength, MADV_SEQUENTIAL);
    // The host's cache may hold the file in pieces of 2 MiB, and map a whole piece at a
    // touch: mapped by pages, what the map holds is what the reads touched.
    (void)::madvise(at, mapLength, MADV_NOHUGEPAGE);
    guardedMaps[slot].length.store(mapLength, std::memory_order_release);
    guardedMaps[slot].filePages.store(mapLength - pageSize, std::memory_order_release);
    guardedMaps[slot].cut.store(false, std::memory_order_release);
    guardedMaps[slot].base.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_release);
    base = static_cast<const std::uint8_t*>(at);
    length = size;
    released = 0;
    mapped = descriptor;
    guardSlot = slot;
    return true;
}

void FileMap::close() {
    if (base == nullptr) return;
    const std::uintptr_t mapLength = guardedMaps[guardSlot].length.load(std::memory_order_relaxed);
    guardedMaps[guardSlot].base.store(0, std::memory_order_release);
    ::munmap(const_cast<std::uint8_t*>(base), mapLength);
    base = nullptr;
    length = 0;
    mapped = -1;
}

void FileMap::releaseBefore(std::uint64_t offset) {
    if (base == nullptr) return;
    // A scan begun again further back gives back from there on.
    if (offset < released) released = offset / pageSize * pageSize;
    const std::uint64_t end = (offset < length ? offset : length) / pageSize * pageSize;
    if (end >= released + releaseStep) {
        (void)::madvise(const_cast<std::uint8_t*>(base) + released, end - released, MADV_DONTNEED);
        released = end;
    }
}

bool FileMap::wasCut() const { return base != nullptr && guardedMaps[guardSlot].cut.load(std::memory_order_acquire); }

bool mapWasCut(const std::uint8_t* bytes) {
    const auto at = reinterpret_cast<std::uintptr_t>(bytes);
    for (const GuardedMap& map : guardedMaps) {
        const std::uintptr_t base = map.base.load(std::memory_order_acquire);
        if (base != 0 && at >= base && at - base < map.length.load(std::memory_order_acquire))
            return map.cut.load(std::memory_order_acquire);
    }
    return true;  // no map holds them any more
}

}  // namespace platform
