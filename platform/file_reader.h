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
};

}  // namespace platform
