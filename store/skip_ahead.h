// What a long forward walk needs to pass over a stretch of the file without stepping
// through it line by line: a large read-ahead buffer of raw file bytes, and the sizes
// of the records a store would hold. Both are fixed arrays kept for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "store/line_buffer.h"

namespace store {

// Reads of this size run at about twice the rate of chunk-sized ones.
inline constexpr std::uint32_t readAheadSize = 128 * 1024;

struct ReadAhead {
    // Raw file bytes from fileOffset on, length of them.
    std::array<std::uint8_t, readAheadSize> bytes{};
    std::uint64_t fileOffset = 0;
    std::uint32_t length = 0;
};

// The records a store holds, as their lengths and source counts only, oldest first.
// A store of 16,384 bytes holds at most 5,461 records; a load adds fewer than 1,600.
class RecordSizes {
public:
    static constexpr std::uint32_t capacity = 8192;
    void clear() { front = back = 0; }
    [[nodiscard]] std::uint32_t count() const { return back - front; }
    void push(std::uint8_t length, std::uint8_t source) {
        lengths[back % capacity] = length;
        sources[back % capacity] = source;
        ++back;
    }
    [[nodiscard]] std::uint8_t frontLength() const { return lengths[front % capacity]; }
    [[nodiscard]] std::uint8_t frontSource() const { return sources[front % capacity]; }
    [[nodiscard]] std::uint8_t lengthAt(std::uint32_t i) const { return lengths[(front + i) % capacity]; }
    [[nodiscard]] std::uint8_t sourceAt(std::uint32_t i) const { return sources[(front + i) % capacity]; }
    void pop() { ++front; }

private:
    std::array<std::uint8_t, capacity> lengths{};
    std::array<std::uint8_t, capacity> sources{};
    std::uint32_t front = 0, back = 0;
};

struct SkipScratch {
    ReadAhead readAhead;
    RecordSizes records;
};

}  // namespace store
