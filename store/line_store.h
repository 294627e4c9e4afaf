// The line store: a window of at most 16,384 bytes of decoded display lines of the
// open file, packed as LineRecords, with the file offsets they came from. Loads
// move the window over the file a chunk at a time, discarding about 4 KB of
// records at the far end and shifting the survivors, and correct the ViewAnchors
// so that they keep designating the same lines. Everything lives in fixed arrays;
// nothing is allocated.
//
// A LineRecord of n characters (1 to 254) and source count s is laid out as
//     n, s, the n characters in file order, s, n          (n + 4 bytes)
// and an empty line as 0, s, 0 (3 bytes), so the store can be walked both ways
// by reading one byte.
#pragma once

#include <array>
#include <cstdint>

#include "platform/file_reader.h"
#include "store/line_buffer.h"
#include "store/pass_over.h"
#include "store/store_position.h"
#include "store/view_anchors.h"

namespace store {

// A forward load discards the records that begin within this many bytes of the
// area's start; a backward load those that end within this many of its end.
inline constexpr std::uint16_t discardExtent = 4096;
// Room a forward read needs after endPos to append one more line (a forward line
// takes at most 257 bytes), and room a backward read needs before firstPos to
// place one (at most 258).
inline constexpr std::uint16_t forwardRoom = 259;
inline constexpr std::uint16_t backwardRoom = 260;
// The most bytes of records a load may keep and still leave discardExtent free.
inline constexpr std::uint16_t keepLimit = storeAreaSize - discardExtent;

// The bytes a record of a line of that many characters takes.
constexpr std::uint16_t recordSize(std::uint8_t length) {
    return length == 0 ? 3 : static_cast<std::uint16_t>(length + 4);
}

// Everything the store's loads, steps and resets change, with the file they read: the
// records in the area and where they lie in it and in the file, the last chunk read and
// the line buffer. Every such field of the store lives here, so that LineStore::save,
// which copies this struct whole, cannot leave one behind. The handle stands first, as
// it always has: with it behind the area, the line-by-line walk ran a tenth slower on
// the same instructions.
struct StoreState {
    // The file the loads read, set by the viewer for each file before the first load.
    platform::FileHandle fileHandle;
    std::uint64_t fileSize = 0;

    StorePosition firstPos;         // the first record
    StorePosition endPos;           // just past the last record
    std::uint16_t bytesUsed = 0;    // endPos - firstPos
    std::uint16_t lineCount = 0;    // records in the store
    std::uint64_t startOffset = 0;  // file offset of the first stored line's first byte
    std::uint64_t endOffset = 0;    // file offset just past the last stored line's line end
    bool edgeChunk = false;         // the chunk in the ChunkBuffer touches the file's edge
    std::uint16_t chunkLength = 0;  // bytes of the chunk in the ChunkBuffer
    std::uint16_t byteShift = 0;    // how far the last forward or backward load moved the records
    std::uint16_t frontShift = 0;   // records the last step's load discarded or placed at the front

    std::array<std::uint8_t, storeAreaSize> area{};
    ChunkBuffer chunk{};
    LineBuffer lineBuffer;
};

class LineStore : public StoreState {
public:
    LineStore(platform::FileReader& reader, ViewAnchors& anchors);
    // A copy would still correct the original's anchors on every load.
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Walking from record to record; neither looks at firstPos or endPos nor loads.
    // nextRecord takes a record's position; previousRecord a position after a record.
    [[nodiscard]] StorePosition nextRecord(StorePosition p) const;
    [[nodiscard]] StorePosition previousRecord(StorePosition p) const;

    // Moves p back over up to count records, never past firstPos, without loading.
    // Returns how many records it moved over.
    std::uint16_t walkBack(StorePosition& p, std::uint16_t count) const;

    // The record at p: its display length, its source count and its characters
    // (in file order, lineLength(p) of them).
    [[nodiscard]] std::uint8_t lineLength(StorePosition p) const { return area[p.offset]; }
    [[nodiscard]] std::uint8_t sourceCount(StorePosition p) const { return area[p.offset + 1u]; }
    [[nodiscard]] const std::uint8_t* lineCharacters(StorePosition p) const { return area.data() + p.offset + 2; }

    // Empties the store at the area's start for a new file (or a reload from the
    // start) and puts topLine and belowLine there with topIndex 1. matchLine is
    // left for the caller to clear.
    void resetStore();

    // Writes the LineBuffer's line (file order) as a record at endPos. The caller
    // has made sure forwardRoom bytes are free after endPos.
    void appendLine();
    // Writes the LineBuffer's line (reverse order) as a record ending just before
    // firstPos and raises topIndex, matchIndex (while set) and frontShift by one.
    // The caller has made sure backwardRoom bytes are free before firstPos.
    void prependLine();

    // p is a record or endPos. True: p is the position after its line, having
    // loaded the next chunk first when p was endPos and the file goes on. False at
    // the end of the file, or when the load could read no line: p, the store and
    // the anchors are unchanged; only frontShift (0) changes.
    [[nodiscard]] bool stepForward(StorePosition& p);
    // p is a record or endPos. True: p is the record before it, having loaded the
    // previous chunk first when p was firstPos and startOffset is above 0. False at
    // the start of the file, or when the load could read no line: p, the store and
    // the anchors are unchanged; only frontShift (0) changes.
    [[nodiscard]] bool stepBackward(StorePosition& p);

    // Reads the chunk that follows the store and appends its lines while room
    // lasts; on a freshly reset store this is the first load. True when it appended
    // at least one line; false leaves the store and anchors unchanged.
    [[nodiscard]] bool readForward();
    // The forward load: reads the next chunk, discards about 4 KB of records at the
    // front (keeping the page's lines when that still leaves the room), shifts the
    // rest to the area's start, corrects the anchors and appends the chunk's lines.
    // byteShift and frontShift report the move. Only a walk far ahead of the page
    // (the search's) can lose the page: a page anchor whose line is discarded moves
    // to firstPos, with topIndex 1. Called only while endOffset is below fileSize.
    // False when the chunk gives no line: the store and the anchors are unchanged,
    // and byteShift and frontShift are 0.
    [[nodiscard]] bool loadForward();
    // The backward load: reads the chunk before the store, discards about 4 KB of
    // records at the back (keeping the page's lines when that still leaves the
    // room), shifts the rest to the area's end, corrects the anchors and places the
    // chunk's lines at the front; frontShift counts them. A page anchor whose line
    // is discarded moves to endPos, with topIndex to match. False when the chunk
    // gives no line (or could not be read whole): the store and the anchors are
    // unchanged, byteShift is 0.
    [[nodiscard]] bool loadBackward();
    // The end load: rebuilds the store from the file's last chunk, ending at the
    // area's end, and clears matchLine. topLine and belowLine are left at endPos
    // with topIndex lineCount + 1 until the caller sets the page. False when the
    // chunk could not be read whole: the store and the anchors are unchanged.
    [[nodiscard]] bool loadEnd();

    // For a forward walk that has tested every line of the store and stands at endPos,
    // passing over the file before the next place its raw bytes may match: the loads the
    // walk would run there, on record sizes alone, over the read-ahead's bytes as they
    // are read, and then the store as the walk would find it at the load whose chunk may
    // reach that place. Only a walk far from the page and from the file's end can be
    // passed on this way.
    //
    // beginPassOver: true when the walk stands where every forward load is alike (the
    // store full and at the area's start, the page and the match long since dropped);
    // the loads start from the store's records. The read-ahead must hold endOffset.
    [[nodiscard]] bool beginPassOver(PassOverScratch&) const;
    // Runs the loads whose chunk ends at or before the offset limit, which the
    // read-ahead's bytes must reach; stops for good near the file's end.
    void passOver(PassOverScratch&, std::uint64_t limit) const;
    // Leaves the store as the loads run would: false when none was run (or too few to
    // have dropped the records the walk found), and the store is then unchanged.
    bool endPassOver(PassOverScratch&);

    // The reader of the file, for scans of its raw bytes ahead of the store.
    [[nodiscard]] platform::FileReader& fileReader() { return reader; }

    // The store's whole state and the anchors it corrects, as they were at save and as
    // restore puts them back: a walk that is given up (a search stopped) leaves the view,
    // and every move after it, as they were before it began.
    struct Saved {
        StoreState state;
        ViewAnchors anchors;
    };
    void save(Saved& saved) const {
        saved.state = *this;
        saved.anchors = anchors;
    }
    void restore(const Saved& saved) {
        static_cast<StoreState&>(*this) = saved.state;
        anchors = saved.anchors;
    }

private:
    // Reads up to count bytes from offset into the ChunkBuffer; how many arrived.
    std::uint16_t readChunk(std::uint64_t offset, std::uint16_t count);
    // Reads the chunk that follows the store into the ChunkBuffer.
    void readNextChunk();
    // Reads the chunk that ends at the given offset; false when it did not arrive whole.
    bool readChunkEndingAt(std::uint64_t offset);
    // Appends decoded lines from readPosition while room lasts; returns the read
    // position reached.
    std::uint16_t appendLines(std::uint16_t readPosition);
    std::uint16_t prependLines(std::uint16_t readPosition);
    void discardFront();
    void discardBack();
    // Write the framing of a record of n characters and source count s at endPos, or
    // ending at firstPos, and account for it; the characters are the caller's to
    // write at the position given back.
    std::uint8_t* placeAtBack(std::uint8_t n, std::uint8_t s);
    std::uint8_t* placeAtFront(std::uint8_t n, std::uint8_t s);
    // Dead bytes, outside the records and past the chunk read, are kept at zero so
    // that a store's whole state follows from its records and its last chunk.
    void clearOutsideRecords();
    void clearPastChunk();
    // Whether a load from a store that reaches end with used bytes of records, its chunk
    // ending by limit, is one of the steady loads a pass runs.
    [[nodiscard]] bool steadyLoad(std::uint64_t end, std::uint16_t used, std::uint64_t limit) const;

    platform::FileReader& reader;
    ViewAnchors& anchors;
};

}  // namespace store
