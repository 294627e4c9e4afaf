// What a long forward walk needs to pass over a stretch of the file without stepping
// through it line by line: a read-ahead of raw file bytes with one mark bit for each CR,
// LF and tab among them, and the records a store would hold, kept as runs of records of
// equal sizes with running totals, so that a load's discard is one search and a run of
// equal lines one step. All of it is fixed arrays kept for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "platform/file_reader.h"
#include "store/line_buffer.h"

namespace store {

// Reads of this size run at about twice the rate of chunk-sized ones.
inline constexpr std::uint32_t readAheadBlock = 128 * 1024;
// What a read of the next block keeps of the bytes before it: a walk passing over the
// file rebuilds its store from them, and they lie at most one store area and one chunk
// back from where the walk stands.
inline constexpr std::uint32_t readAheadKeep = 32 * 1024;
inline constexpr std::uint32_t readAheadSize = readAheadKeep + readAheadBlock;

struct ReadAhead {
    // Raw file bytes from fileOffset on, length of them, with a step of kept bytes over
    // the size. Nothing is read at or past length but the wide steps' loads, whose marks
    // are cleared; so the arrays are left as they come, and the pages a run never reaches
    // are never touched.
    std::array<std::uint8_t, readAheadSize + 64> bytes;
    // Bit k of marks[w] is set when bytes[64 w + k] is CR, LF or tab; no bit is set at or
    // past length.
    std::array<std::uint64_t, readAheadSize / 64 + 1> marks;
    std::uint64_t fileOffset = 0;
    std::uint32_t length = 0;

    [[nodiscard]] std::uint64_t endOffset() const { return fileOffset + length; }
    [[nodiscard]] bool holds(std::uint64_t offset) const { return offset >= fileOffset && offset < endOffset(); }
};

// Fills the read-ahead with the block of the file at offset, or the rest of the file when
// that is shorter. False when the file did not give those bytes (a read error, or a file
// shorter than the size it was listed with); the read-ahead is then empty.
[[nodiscard]] bool readAheadAt(platform::FileReader&, platform::FileHandle, std::uint64_t fileSize,
                               std::uint64_t offset, ReadAhead&);
// Reads the block that follows the read-ahead's bytes, keeping the last readAheadKeep of
// them (from a 64-byte step) before it. Called only while the file goes on past them.
// False as readAheadAt.
[[nodiscard]] bool readAheadNext(platform::FileReader&, platform::FileHandle, std::uint64_t fileSize, ReadAhead&);

// The mark bits of the read-ahead's bytes from word w on, to its length.
void markFromWord(ReadAhead&, std::uint32_t w);

// Records of one display length and one source count in a row, and where the first of
// them stands in running totals of store bytes, records and source bytes since the pass
// began. The totals wrap; only their differences across a store are used.
// A run is written whole before it is read, so it has no initial values.
struct RecordRun {
    std::uint32_t storeAt;
    std::uint32_t recordAt;
    std::uint32_t sourceAt;
    std::uint16_t count;
    std::uint8_t length;
    std::uint8_t source;
};

// The next display line the forward decoder makes, sized from the read-ahead: at its
// file offset, count lines alike (a run of empty lines of one line-end byte each) of
// length characters and source bytes, each needing lookahead bytes after its own in the
// chunk (the byte after a lone line end, or the tab that starts the next line).
struct SizedLine {
    std::uint64_t at = 0;
    std::uint32_t count = 0;
    std::uint8_t length = 0;
    std::uint8_t source = 0;
    std::uint8_t lookahead = 0;
    bool known = false;
};

// The loads of a walk passing over the file, run on record sizes alone.
struct PassOverState {
    // A store holds at most 5,461 records and a load adds fewer than 1,400.
    static constexpr std::uint32_t runCapacity = 8192;
    // Only the live runs are read; the array is left as it comes, as the read-ahead's.
    std::array<RecordRun, runCapacity> runs;
    std::uint32_t front = 0, back = 0;  // live runs, by ever-growing index
    // The running totals past the last record.
    std::uint32_t storeTotal = 0, recordTotal = 0, sourceTotal = 0;
    // The record total past the records the walk found in the store: those may have been
    // decoded backwards, in other pieces than the forward decoder makes, so the store is
    // rebuilt from decoded lines only once the loads have discarded every one of them.
    std::uint32_t foundEnd = 0;
    std::uint64_t start = 0, end = 0;  // the file offsets the store would span
    std::uint64_t lastChunkAt = 0;
    std::uint16_t lastShift = 0, lastFront = 0;
    bool active = false;  // loads are being run
    bool moved = false;   // at least one was
    SizedLine next;
};

struct SkipScratch {
    ReadAhead readAhead;
    PassOverState pass;
};

// The line the forward decoder makes from the file offset at (in the read-ahead), as
// decodeForwardInto would in a chunk that does not end the file; with count above one
// for a run of equal empty lines. False when the read-ahead's bytes do not settle it.
[[nodiscard]] bool sizeLine(const ReadAhead&, std::uint64_t at, SizedLine&);

}  // namespace store
