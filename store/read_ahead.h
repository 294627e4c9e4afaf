// The read-ahead of the pass over: raw file bytes read in blocks ahead of a long forward
// walk, on the file reader's threads, with one mark bit for each CR, LF and tab among
// them, and each block searched for the walk's needle as it is read. Fixed arrays kept
// for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "platform/file_reader.h"
#include "store/byte_scan.h"
#include "store/line_buffer.h"

namespace store {

// Reads of this size run at about the rate of larger ones, and about twice that of
// chunk-sized ones.
inline constexpr std::uint32_t readAheadBlock = 64 * 1024;
// What a read of the next block keeps of the bytes before it: a walk passing over the
// file rebuilds its store from them, and they lie at most one store area and one chunk
// back from where the walk stands.
inline constexpr std::uint32_t readAheadKeep = 32 * 1024;
// The most bytes the read-ahead holds at once: the kept bytes and a block.
inline constexpr std::uint32_t readAheadSize = readAheadKeep + readAheadBlock;
// The blocks are read into a ring of slots, each begun while the walk works on the
// blocks before it: the block in view and the one before it, which lends the view its
// kept bytes, are the walk's; the reader may be reading into the others.
inline constexpr unsigned readAheadSlots = platform::FileReader::readSlots;
inline constexpr unsigned readAheadDepth = readAheadSlots - 2;

struct ReadAhead;

// The marks of length bytes: bit k of word w of each stands for byte 64 w + k, in any
// for CR, LF and tab, in tabs for tab and in returns for CR; none is set at or past
// length.
struct MarkView {
    const std::uint64_t* any;
    const std::uint64_t* tabs;
    const std::uint64_t* returns;
    std::uint32_t length;
};

// count display lines alike that the forward decoder makes one after another, each of
// length characters and source bytes and needing lookahead bytes after its own in the
// chunk (as SizedLine's), packed in one word, since the readers write one a line: the
// count in bits 0 to 14, the lookahead in bit 15, the length in 16 to 23 and the source
// count in 24 to 31.
struct SizedRun {
    std::uint32_t packed;
    static constexpr std::uint32_t maxCount = 0x7FFF;
    [[nodiscard]] static constexpr SizedRun of(std::uint32_t count, std::uint32_t length, std::uint32_t source,
                                               std::uint32_t lookahead) {
        return {count | lookahead << 15 | length << 16 | source << 24};
    }
    [[nodiscard]] std::uint32_t count() const { return packed & maxCount; }
    [[nodiscard]] std::uint32_t lookahead() const { return packed >> 15 & 1u; }
    [[nodiscard]] std::uint32_t length() const { return packed >> 16 & 0xFFu; }
    [[nodiscard]] std::uint32_t source() const { return packed >> 24; }
};

// The display lines of a block, sized on the thread that read it, so that the walk
// passing over the file takes them as they stand instead of finding them. They are
// sized as though a line began at the block's first byte; where none does, they are
// lines of their own until they meet the walk's, which they do at the latest after the
// first line end followed by a byte that is no line end (a line starts there however
// the lines before it were cut), and often at a tab near a cut. They go on while the
// block's bytes settle them and there is room: from the block's first byte to index
// end, in runs.
struct BlockLines {
    // A block of lines of 32 bytes or more has fewer lines; one of shorter lines is
    // sized for its first 2,048 lines, and the walk finds the rest itself.
    static constexpr std::uint32_t capacity = 2048;
    std::uint32_t end = 0, count = 0;
    std::array<SizedRun, capacity> runs;
};

// What is sought in each block as it is read, on the thread that read it: the first
// place in the block where it may begin, or the block's length. A place near either
// edge of the block is taken as possible wherever the bytes beyond it might make it so.
class BlockSearch {
public:
    [[nodiscard]] virtual std::uint32_t firstIn(const std::uint8_t* bytes, std::uint32_t length) const = 0;

protected:
    ~BlockSearch() = default;
};

// The work on a block once read: its marks, and the search when one is set.
class MarkOnRead final : public platform::AfterRead {
public:
    explicit MarkOnRead(ReadAhead& ahead) : ahead(ahead) {}
    void blockRead(unsigned slot, const std::uint8_t* bytes, std::uint32_t delivered) const override;

private:
    ReadAhead& ahead;
};

struct ReadAhead {
    ReadAhead() = default;
    // The reader may be writing into it.
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The slots one after another, so that the view of a block and the kept bytes before
    // it lie together, with room before the first for the kept bytes when the ring comes
    // round to it. Nothing is read at or past the view's length but the wide steps'
    // loads within the word of marks that holds the file's end, whose marks are cleared;
    // so the ring is left as it comes, and the pages a run never reaches are never
    // touched.
    static constexpr std::uint32_t ringSize = readAheadKeep + readAheadSlots * readAheadBlock;
    static constexpr std::uint32_t ringWords = ringSize / 64;
    std::array<std::uint8_t, ringSize + 64> ring;
    // Bit k of word w stands for ring[64 w + k]: set in anyRing for CR, LF and tab, in
    // tabRing for tab and in returnRing for CR, for the bytes of the view; no bit is set
    // at or past its length within the word that holds it. So the walks over the view
    // read its bits, not its bytes, which the reader's thread brought into its own cache.
    std::array<std::uint64_t, ringWords + 1> anyRing, tabRing, returnRing;
    // The view: length raw file bytes from fileOffset on, from ring[start] on.
    std::uint64_t fileOffset = 0;
    std::uint32_t length = 0;
    std::uint32_t start = readAheadKeep;
    // The slot of the view's last block, how many blocks are begun in the slots after it,
    // and the file offset of the next block to begin.
    unsigned slot = 0, begun = 0;
    std::uint64_t nextRead = 0;
    // Where the view's last block begins in it; when that block was searched with the
    // search set now, searchedHit is the first place found in it (an index into the view)
    // or length.
    std::uint32_t blockStart = 0, searchedHit = 0;
    bool searched = false;

    // The search run on each block as it is read; set and cleared only while no read is
    // running. What each slot's search found, and by which search.
    const BlockSearch* search = nullptr;
    std::array<std::uint32_t, readAheadSlots> slotHits{};
    std::array<const BlockSearch*, readAheadSlots> slotSearches{};
    MarkOnRead marker{*this};
    // Each slot's lines, made as its block was read; the file offset of the block each
    // slot was last asked for, and whether the lines in it are that block's, as taken.
    std::array<BlockLines, readAheadSlots> slotLines;
    std::array<std::uint64_t, readAheadSlots> slotOffsets{};
    std::array<bool, readAheadSlots> slotLinesTaken{};

    [[nodiscard]] const std::uint8_t* data() const { return ring.data() + start; }
    [[nodiscard]] std::uint8_t* data() { return ring.data() + start; }
    // The view's marks: bit k of word w stands for data()[64 w + k].
    [[nodiscard]] const std::uint64_t* marks() const { return anyRing.data() + start / 64; }
    [[nodiscard]] const std::uint64_t* tabs() const { return tabRing.data() + start / 64; }
    [[nodiscard]] const std::uint64_t* returns() const { return returnRing.data() + start / 64; }
    [[nodiscard]] MarkWords markWordsAt(std::uint32_t ringIndex) {
        return {anyRing.data() + ringIndex / 64, tabRing.data() + ringIndex / 64, returnRing.data() + ringIndex / 64};
    }
    [[nodiscard]] MarkView view() const { return {marks(), tabs(), returns(), length}; }
    [[nodiscard]] std::uint64_t endOffset() const { return fileOffset + length; }
    [[nodiscard]] bool holds(std::uint64_t offset) const { return offset >= fileOffset && offset < endOffset(); }
};

// Fills the read-ahead with the block of the file at offset, or the rest of the file when
// that is shorter, and begins reading the blocks after it; what was begun before is
// dropped. False when the file did not give those bytes (a read error, or a file shorter
// than the size it was listed with); the read-ahead is then empty.
[[nodiscard]] bool readAheadAt(platform::FileReader&, platform::FileHandle, std::uint64_t fileSize,
                               std::uint64_t offset, ReadAhead&);
// Takes the block that follows the read-ahead's bytes, keeping the last readAheadKeep of
// them before it, and begins reading the next. Called only while the file goes on past
// them. False as readAheadAt.
[[nodiscard]] bool readAheadNext(platform::FileReader&, platform::FileHandle, std::uint64_t fileSize, ReadAhead&);
// Takes back every block begun and empties the read-ahead.
void dropReadAhead(platform::FileReader&, ReadAhead&);

// The mark bit of the view's byte k.
inline std::uint32_t bitAt(const std::uint64_t* words, std::uint32_t k) {
    return static_cast<std::uint32_t>(words[k / 64] >> (k % 64)) & 1u;
}

// Whether the line end at t pairs with the byte after it, which the view holds: that
// byte is a line end too, CR after LF or LF after CR.
inline std::uint32_t pairsWithNext(const MarkView& view, std::uint32_t t) {
    const std::uint32_t next = t + 1;
    const std::uint32_t nextEnds = bitAt(view.any, next) & ~bitAt(view.tabs, next);
    return nextEnds & (bitAt(view.returns, t) ^ bitAt(view.returns, next));
}
inline std::uint32_t pairsWithNext(const ReadAhead& ahead, std::uint32_t t) { return pairsWithNext(ahead.view(), t); }

}  // namespace store
