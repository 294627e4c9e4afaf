// The DOS file, device and process services, provided on the host's file system.
// Where DOS had 8.3 names, 32-bit sizes and a 127-byte command line, this layer gives
// the program the host's limits instead, so long names and files over 4 GiB work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/background_reads.h"
#include "platform/devices.h"
#include "platform/file_reader.h"

namespace platform {

inline constexpr std::size_t maxNameLength = 255;   // bytes of one name, as the host allows
inline constexpr std::size_t maxPathLength = 4095;  // bytes of one path, as the host allows

inline constexpr std::uint8_t hiddenAttribute = 0x02;
inline constexpr std::uint8_t systemAttribute = 0x04;

// What find-first and find-next put into the transfer area for each file found. The
// search state itself stays inside the DOS layer.
struct FindRecord {
    std::uint8_t attribute = 0;  // 02h for a hidden (dot) file
    // Time of last change: hours in bits 11-15, minutes in bits 5-10, seconds / 2 in bits 0-4.
    std::uint16_t time = 0;
    // Date of last change: years since 1980 in bits 9-15, month in bits 5-8, day in bits 0-4.
    std::uint16_t date = 0;
    std::uint64_t size = 0;
    char name[maxNameLength + 1] = {};  // zero-terminated
};

// The date and time words of a moment in local time, clamped to what the words can
// hold (1980-01-01 to 2107-12-31).
struct DosTimestamp {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
[[nodiscard]] DosTimestamp dosTimestamp(std::int64_t secondsSinceEpoch);

// The program's handler of a break during its file reads, as DOS checked for Ctrl-Break
// on its calls: while one is set it is asked at every read on the program's thread, told
// the furthest byte of the file a read has reached, and once it asks for the reads to
// stop, that read and every one after it fails until a handler is set again.
class BreakHandler {
public:
    virtual ~BreakHandler() = default;
    [[nodiscard]] virtual bool breakRequested(std::uint64_t offsetReached) = 0;
};

// Raised by terminate, and caught only by a front end's main: the process is over.
struct ProcessEnded {
    std::uint8_t exitCode = 0;
};

class Dos final : public FileReader {
public:
    // The command line as DOS hands it over: the bytes of the tail up to a closing
    // carriage return, which is added. fileSpecifications are the host's separate
    // arguments, when the run was started with them; empty when the tail was given
    // as one text.
    Dos(Printer&, Console&, std::string_view tail, std::vector<std::string> fileSpecifications = {});
    ~Dos() override;
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // The command tail from its first byte; it always ends with 0Dh.
    [[nodiscard]] const std::uint8_t* commandTail() const { return tail.data(); }
    [[nodiscard]] const std::vector<std::string>& arguments() const { return specifications; }
    // The device told of each file read; none by default.
    void setActivity(Activity* device) { activity = device; }
    // The break handler of the reads to come, or none (nullptr); setting one lets reads go
    // on again.
    void setBreakHandler(BreakHandler* handler) { breakHandler = handler, breakTaken = false, offsetReached = 0; }

    void setTransferArea(FindRecord* record) { transferArea = record; }
    // Finds the first name matching specification (zero-terminated): * and ? in its last
    // component, the directory part taken literally. Regular files and links to them
    // are found, in byte order of their names; dot files count as hidden and are found
    // when the mask has 02h; directories and other kinds of file never are. A name
    // without * or ? is looked up alone, with the same result as reading its directory.
    [[nodiscard]] bool findFirst(const char* specification, std::uint8_t attributeMask);
    [[nodiscard]] bool findNext();

    // Opens a regular file read-only; an invalid handle when the host refuses or the
    // path names anything else (a FIFO, a device, a directory).
    [[nodiscard]] FileHandle open(const char* path);
    // What the host says of an open file now (its size, and its date and time words as
    // a find gives them), or of the regular file a path names now; for a path, the
    // identity tells whether it is still the file a handle has open.
    struct FileState {
        bool valid = false;
        std::uint64_t size = 0;
        DosTimestamp stamp;
        // The last change to the file's bytes, in nanoseconds: finer than the stamp's two
        // seconds, so a file rewritten to the same size is told apart.
        std::int64_t changed = 0;
        std::uint64_t device = 0, inode = 0;
        [[nodiscard]] bool sameFileAs(const FileState& other) const {
            return valid && other.valid && device == other.device && inode == other.inode;
        }
    };
    [[nodiscard]] FileState stateOf(FileHandle) const;
    [[nodiscard]] FileState stateOf(const char* path) const;
    void close(FileHandle);
    [[nodiscard]] bool moveFilePointer(FileHandle, std::uint64_t offset) override;
    [[nodiscard]] bool read(FileHandle, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& delivered) override;
    [[nodiscard]] bool readAt(FileHandle, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
                              std::uint32_t& delivered) override;
    // Begun reads are made on threads of their own; the device told of file reads hears
    // of each when it is taken, on the program's thread.
    void beginReadAt(unsigned slot, FileHandle, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
                     const AfterRead* after) override;
    [[nodiscard]] bool takeReadAt(unsigned slot, std::uint32_t& delivered) override;
    void settleReads() override;

    // One byte to the standard printer device; false when the device reports an error.
    [[nodiscard]] bool writePrinterByte(std::uint8_t);
    // The text up to, not including, the first "$", on the standard output.
    void printString(const char* text);
    // Ends the process with the exit code; does not return.
    [[noreturn]] void terminate(std::uint8_t exitCode);

private:
    enum class LookUp { found, absent, listingNeeded };
    [[nodiscard]] LookUp lookUp(const char* name, std::uint8_t attributeMask);
    [[nodiscard]] bool deliverMatch();

    Printer& printer;
    Console& console;
    Activity* activity = nullptr;
    // Whether the read may go on, the handler asked (with the read's end) where one is set.
    [[nodiscard]] bool readAllowed(std::uint64_t readEnd);
    BreakHandler* breakHandler = nullptr;
    bool breakTaken = false;
    std::uint64_t offsetReached = 0, filePointer = 0;
    [[nodiscard]] bool isOpen(FileHandle) const;
    std::vector<std::uint8_t> tail;
    std::vector<std::string> specifications;
    FindRecord* transferArea = nullptr;

    // The search in progress: its directory and the matches still to deliver.
    std::string searchDirectory;
    std::vector<std::string> matches;
    std::size_t nextMatch = 0;
    std::vector<int> openDescriptors;
    BackgroundReads backgroundReads;
};

// Whether name matches a pattern of literal bytes, * (any run) and ? (any one byte).
[[nodiscard]] bool wildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace platform
