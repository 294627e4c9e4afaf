// In-memory files for the store's tests, fuzzer and benchmark: a FileReader over a
// byte vector that can be made to come short (as if the file shrank after it was
// listed) or to fail, and one over a repeated pattern for files too large to hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/file_reader.h"

namespace storetest {

inline constexpr platform::FileHandle openHandle{5};

class MemoryFile final : public platform::FileReader {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<std::uint8_t> content) : bytes(std::move(content)) {}
    explicit MemoryFile(std::string_view content) : bytes(content.begin(), content.end()) {}

    std::vector<std::uint8_t> bytes;
    // Reads see the file cut here, as if it had shrunk since it was listed.
    std::uint64_t readableSize = std::numeric_limits<std::uint64_t>::max();
    bool failMoves = false;
    bool failReads = false;

    // What the store asked for, for tests of which chunk a load reads.
    int reads = 0;
    std::uint64_t lastReadOffset = 0;
    std::uint16_t lastReadCount = 0;

    bool moveFilePointer(platform::FileHandle handle, std::uint64_t offset) override {
        if (!handle.valid() || failMoves) return false;
        pointer = offset;
        return true;
    }

    bool read(platform::FileHandle handle, std::uint8_t* buffer, std::uint16_t count,
              std::uint16_t& delivered) override {
        delivered = 0;
        if (!handle.valid() || failReads) return false;
        ++reads;
        lastReadOffset = pointer;
        lastReadCount = count;
        const std::uint64_t size = std::min<std::uint64_t>(bytes.size(), readableSize);
        if (pointer < size) {
            const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, size - pointer));
            std::memcpy(buffer, bytes.data() + pointer, n);
            delivered = n;
            pointer += n;
        }
        return true;
    }

private:
    std::uint64_t pointer = 0;
};

// A file of the given size whose byte at offset i is pattern[i % pattern.size()].
class PatternFile final : public platform::FileReader {
public:
    PatternFile(std::string_view pattern, std::uint64_t size) : pattern(pattern), size(size) {}

    std::uint8_t at(std::uint64_t offset) const { return static_cast<std::uint8_t>(pattern[offset % pattern.size()]); }

    bool moveFilePointer(platform::FileHandle handle, std::uint64_t offset) override {
        if (!handle.valid()) return false;
        pointer = offset;
        return true;
    }

    bool read(platform::FileHandle handle, std::uint8_t* buffer, std::uint16_t count,
              std::uint16_t& delivered) override {
        delivered = 0;
        if (!handle.valid()) return false;
        while (delivered < count && pointer < size) buffer[delivered++] = at(pointer++);
        return true;
    }

    std::string_view pattern;
    std::uint64_t size;

private:
    std::uint64_t pointer = 0;
};

}  // namespace storetest
