// A map of a host's regular file, so that a long scan reads the file's bytes where the
// host's cache holds them instead of copying them out: the copy costs about what the rest
// of such a scan does. Mapping costs nothing for the pages never touched, and the pages
// touched are given back behind the scan, so the memory a scan holds stays fixed however
// long the file. A file cut short under the map would end the process when a page past
// its new end is touched: such a touch finds zeros instead, and marks the map cut, so
// that whoever read the map asks afterwards whether the bytes it read were the file's.
#pragma once

#include <cstdint>

namespace platform {

class FileMap {
public:
    FileMap() = default;
    ~FileMap() { close(); }
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the first size bytes of the descriptor's file: false (and no map) where the
    // file is not a regular one at least that long, or the host gives no map.
    [[nodiscard]] bool open(int descriptor, std::uint64_t size);
    // Unmaps; nothing may read the map any more.
    void close();
    [[nodiscard]] const std::uint8_t* bytes() const { return base; }
    [[nodiscard]] std::uint64_t size() const { return length; }
    [[nodiscard]] int descriptor() const { return mapped; }
    // Whether a page past the file's end was touched: the map reads zeros from there on.
    [[nodiscard]] bool wasCut() const;
    // Gives back the pages wholly before offset that were touched since the last time.
    void releaseBefore(std::uint64_t offset);

private:
    const std::uint8_t* base = nullptr;
    std::uint64_t length = 0, released = 0;
    int mapped = -1;
    unsigned guardSlot = 0;
};

// Whether the map that holds bytes was cut (or is gone): what was read from it since may
// be zeros, not the file's bytes.
[[nodiscard]] bool mapWasCut(const std::uint8_t* bytes);

}  // namespace platform
