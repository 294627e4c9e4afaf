// The two file services the line store needs: move the file pointer and read.
// The DOS layer implements them on the host; store tests use an in-memory file.
#pragma once

#include <cstdint>

namespace platform {

// A DOS file handle. The host's descriptor sits behind it; -1 is no file.
struct FileHandle {
    std::int32_t value = -1;
    [[nodiscard]] bool valid() const { return value >= 0; }
};

// What is done with a block a begun read delivered, on the thread that read it, while
// its bytes are in that processor's cache: given the slot and the bytes.
class AfterRead {
public:
    virtual void blockRead(unsigned slot, const std::uint8_t* bytes, std::uint32_t delivered) const = 0;

protected:
    ~AfterRead() = default;
};

class FileReader {
public:
    virtual ~FileReader() = default;
    // Puts the file pointer at offset bytes from the file's start. False when the
    // handle is invalid or the host refuses; the pointer is then undefined.
    [[nodiscard]] virtual bool moveFilePointer(FileHandle handle, std::uint64_t offset) = 0;
    // Reads up to count bytes from the file pointer into buffer and advances the
    // pointer. On success delivered holds how many arrived (fewer at the end of the
    // file, or when the file shrank); false on a read error or an invalid handle,
    // with delivered set to 0.
    [[nodiscard]] virtual bool read(FileHandle handle, std::uint8_t* buffer, std::uint16_t count,
                                    std::uint16_t& delivered) = 0;
    // Reads up to count bytes from offset, in as few host reads as the host allows;
    // for scans that pass over long stretches of a file. Like read, false on an error
    // with delivered 0; the file pointer afterwards is undefined. By default it is
    // made of the two services above.
    [[nodiscard]] virtual bool readAt(FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                                      std::uint32_t count, std::uint32_t& delivered) {
        delivered = 0;
        if (!moveFilePointer(handle, offset)) return false;
        while (delivered < count) {
            const std::uint32_t left = count - delivered;
            const std::uint16_t asked = left > 0xF000 ? std::uint16_t{0xF000} : static_cast<std::uint16_t>(left);
            std::uint16_t got = 0;
            if (!read(handle, buffer + delivered, asked, got)) {
                delivered = 0;
                return false;
            }
            delivered += got;
            if (got < asked) break;
        }
        return true;
    }

    // Reads at an offset begun now and taken later, so that a host can read on while the
    // caller works on what it read before: beginReadAt starts a read into one of
    // readSlots slots, and takeReadAt waits for it and gives what readAt would have, the
    // work after it (when given) done on what a read that succeeded delivered. A slot is
    // begun again only once it has been taken; until then its buffer is the reader's.
    // settleReads waits until no read or work after one is running, keeping what they
    // made to be taken. By default a read is made when it is taken.
    static constexpr unsigned readSlots = 10;
    virtual void beginReadAt(unsigned slot, FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                             std::uint32_t count, const AfterRead* after) {
        begunReads[slot] = {handle, offset, buffer, count, after};
    }
    [[nodiscard]] virtual bool takeReadAt(unsigned slot, std::uint32_t& delivered) {
        const BegunRead& read = begunReads[slot];
        if (!readAt(read.handle, read.offset, read.buffer, read.count, delivered)) return false;
        if (read.after != nullptr) read.after->blockRead(slot, read.buffer, delivered);
        return true;
    }
    virtual void settleReads() {}

private:
    struct BegunRead {
        FileHandle handle;
        std::uint64_t offset = 0;
        std::uint8_t* buffer = nullptr;
        std::uint32_t count = 0;
        const AfterRead* after = nullptr;
    };
    BegunRead begunReads[readSlots];
};

}  // namespace platform
