// Files in memory, of two kinds. Readers, for the store's tests, fuzzer and benchmark,
// which reach the file only through platform::FileReader: MemoryReader over a byte
// vector that can be made to come short (as if the file shrank after it was listed) or
// to fail, and PatternReader over a repeated pattern for files too large to hold. And
// MemoryFile, a file the whole program opens by a path of its own, for the viewer's.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_reader.h"

namespace storetest {

inline constexpr platform::FileHandle openHandle{5};

class MemoryReader final : public platform::FileReader {
public:
    MemoryReader() = default;
    explicit MemoryReader(std::vector<std::uint8_t> content) : bytes(std::move(content)) {}
    explicit MemoryReader(std::string_view content) : bytes(content.begin(), content.end()) {}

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
class PatternReader final : public platform::FileReader {
public:
    PatternReader(std::string_view pattern, std::uint64_t size) : pattern(pattern), size(size) {}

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

namespace testing_support {

// A file in memory that the program opens by a path of its own, as any file; both
// views read the same bytes, and a change made to it is seen by both.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) {
        descriptor = ::memfd_create("qel-search-diff", MFD_CLOEXEC);
        if (descriptor < 0) throw std::runtime_error("memfd_create failed");
        filePath = "/proc/self/fd/" + std::to_string(descriptor);
        replace(bytes);
    }
    ~MemoryFile() { ::close(descriptor); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    [[nodiscard]] const std::string& path() const { return filePath; }
    [[nodiscard]] std::uint64_t size() const { return length; }

    // Written over the old bytes and then cut to size: emptied first, the file would
    // give back its pages and take fresh ones, which costs a short run more than its
    // reads.
    void replace(const std::string& bytes) {
        overwrite(0, bytes);
        truncate(bytes.size());
    }
    // Writes bytes at offset, growing the file when they reach past its end.
    void overwrite(std::uint64_t offset, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote =
                ::pwrite(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (wrote <= 0) throw std::runtime_error("pwrite failed");
            done += static_cast<std::size_t>(wrote);
        }
        if (offset + bytes.size() > length) length = offset + bytes.size();
    }
    void truncate(std::uint64_t size) {
        if (::ftruncate(descriptor, static_cast<off_t>(size)) != 0) throw std::runtime_error("ftruncate failed");
        length = size;
    }

private:
    int descriptor = -1;
    std::string filePath;
    std::uint64_t length = 0;
};

}  // namespace testing_support
