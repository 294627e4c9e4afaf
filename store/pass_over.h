// The pass over: what a long forward walk needs to pass over a stretch of the file
// without stepping through it line by line. The records a store would hold are kept as
// runs of records of equal sizes with running totals, so that a load's discard is one
// search and a run of equal lines one step; they are sized from the read-ahead's marks
// (line_sizing.cpp) and taken by the loads run on sizes alone (pass_over.cpp). All of it
// is fixed arrays kept for the whole run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/read_ahead.h"

namespace store {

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

// Writes the run of one record as two 8-byte stores: the store and record totals as
// one word, then where it starts, a count of one, its length and its source count as
// the other. The hottest loops of the pass write a run a line, and the compiler makes
// eight narrow stores of the fields; this relies on the fields' order and widths and on
// the processor's byte order, checked here.
inline void writeOneRecordRun(RecordRun* run, std::uint32_t storeAt, std::uint32_t recordAt, std::uint32_t sourceAt,
                              std::uint32_t length, std::uint32_t source) {
    static_assert(sizeof(RecordRun) == 16, "a run is two words");
    static_assert(offsetof(RecordRun, storeAt) == 0 && offsetof(RecordRun, recordAt) == 4,
                  "the totals make the first word");
    static_assert(offsetof(RecordRun, sourceAt) == 8 && offsetof(RecordRun, count) == 12 &&
                      offsetof(RecordRun, length) == 14 && offsetof(RecordRun, source) == 15,
                  "where it starts, the count, the length and the source count make the second");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a field's low byte comes first");
    const std::uint64_t totals = storeAt | std::uint64_t{recordAt} << 32;
    const std::uint64_t sizes =
        sourceAt | std::uint64_t{1} << 32 | std::uint64_t{length & 0xFFu} << 48 | std::uint64_t{source & 0xFFu} << 56;
    std::memcpy(reinterpret_cast<unsigned char*>(run), &totals, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(run) + 8, &sizes, 8);
}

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
    // Where the walk stands in the lines the readers sized: the slot and the file offset
    // of its block, the run taken next and the file offset it starts at; valid when set.
    struct SizedCursor {
        unsigned slot = 0;
        std::uint64_t blockAt = 0;
        std::uint32_t run = 0;
        std::uint64_t at = 0;
        bool valid = false;
    } sized;
    bool active = false;  // loads are being run
    bool moved = false;   // at least one was
    SizedLine next;
};

struct PassOverScratch {
    ReadAhead readAhead;
    PassOverState pass;
};

// The line the forward decoder makes from the file offset at (in the read-ahead), as
// decodeForwardInto would in a chunk that does not end the file; with count above one
// for a run of equal empty lines. False when the read-ahead's bytes do not settle it.
[[nodiscard]] bool sizeLine(const ReadAhead&, std::uint64_t at, SizedLine&);
// The lines of a block as its reader sizes them (BlockLines), from its marks.
void sizeBlockLines(const MarkView& block, BlockLines& lines);

}  // namespace store
