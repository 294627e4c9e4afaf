// DOS's file services with what they deliver counted, for the benchmarks that say how
// much of a file a move or a search reads.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/file_reader.h"

namespace testing_support {

// The bytes delivered, the reads and the moves of the file pointer. A read at an offset
// counts as one move and one read, the two services it stands for.
class CountingReader final : public platform::FileReader {
public:
    explicit CountingReader(platform::Dos& dos) : dos(dos) {}
    bool moveFilePointer(platform::FileHandle handle, std::uint64_t offset) override {
        ++moves;
        return dos.moveFilePointer(handle, offset);
    }
    bool read(platform::FileHandle handle, std::uint8_t* buffer, std::uint16_t count,
              std::uint16_t& delivered) override {
        const bool ok = dos.read(handle, buffer, count, delivered);
        ++reads;
        bytes += delivered;
        return ok;
    }
    bool readAt(platform::FileHandle handle, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
                std::uint32_t& delivered) override {
        const bool ok = dos.readAt(handle, offset, buffer, count, delivered);
        ++moves;
        ++reads;
        bytes += delivered;
        return ok;
    }
    // A begun read counts as it is begun, for the host reads it then, whether or not it
    // is ever taken; it asks only for bytes the file holds.
    void beginReadAt(unsigned slot, platform::FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                     std::uint32_t count, const platform::AfterRead* after) override {
        dos.beginReadAt(slot, handle, offset, buffer, count, after);
        ++moves;
        ++reads;
        bytes += count;
    }
    bool takeReadAt(unsigned slot, std::uint32_t& delivered) override { return dos.takeReadAt(slot, delivered); }
    void settleReads() override { dos.settleReads(); }
    std::uint64_t moves = 0, reads = 0, bytes = 0;

private:
    platform::Dos& dos;
};

}  // namespace testing_support
