// The read-ahead: blocks begun through the file reader in a ring of slots ahead of the
// walk, each marked (and searched, when a search is set) on the thread that read it, and
// taken in turn with the bytes kept before it.
#include "store/read_ahead.h"

#include <cassert>
#include <cstring>

#include "store/byte_scan.h"
#include "store/pass_over.h"

namespace store {

namespace {

std::uint8_t* slotBytes(ReadAhead& ahead, unsigned slot) {
    return ahead.ring.data() + readAheadKeep + slot * readAheadBlock;
}

std::uint32_t blockAt(std::uint64_t fileSize, std::uint64_t offset) {
    const std::uint64_t rest = fileSize > offset ? fileSize - offset : 0;
    return rest < readAheadBlock ? static_cast<std::uint32_t>(rest) : readAheadBlock;
}

// Begins the blocks after those begun while slots are free and the file goes on.
void beginAhead(platform::FileReader& reader, platform::FileHandle handle, std::uint64_t fileSize, ReadAhead& ahead) {
    while (ahead.begun < readAheadDepth && ahead.nextRead < fileSize) {
        const unsigned slot = (ahead.slot + 1 + ahead.begun) % readAheadSlots;
        const std::uint32_t asked = blockAt(fileSize, ahead.nextRead);
        ahead.slotOffsets[slot] = ahead.nextRead;
        ahead.slotLinesTaken[slot] = false;
        reader.beginReadAt(slot, handle, ahead.nextRead, slotBytes(ahead, slot), asked, &ahead.marker);
        ahead.nextRead += asked;
        ++ahead.begun;
    }
}

// Takes the first block begun, the one at the offset given, which becomes the view's last.
bool takeBlock(platform::FileReader& reader, std::uint64_t fileSize, std::uint64_t at, ReadAhead& ahead,
               std::uint32_t& delivered) {
    delivered = 0;
    if (ahead.begun == 0) return false;
    ahead.slot = (ahead.slot + 1) % readAheadSlots;
    --ahead.begun;
    if (!reader.takeReadAt(ahead.slot, delivered) || delivered != blockAt(fileSize, at)) return false;
    ahead.searched = ahead.search != nullptr && ahead.slotSearches[ahead.slot] == ahead.search;
    ahead.slotLinesTaken[ahead.slot] = true;
    return true;
}

// The view's last block begins at index first; what its search found, as an index into
// the view.
void placeBlock(ReadAhead& ahead, std::uint32_t first) {
    ahead.blockStart = first;
    ahead.searchedHit = first + ahead.slotHits[ahead.slot];
}

}  // namespace

void MarkOnRead::blockRead(unsigned slot, const std::uint8_t* bytes, std::uint32_t delivered) const {
    if (delivered == 0) return;
    const MarkWords words = ahead.markWordsAt(readAheadKeep + slot * readAheadBlock);
    markLineEndsAndTabs(bytes, delivered, words);
    sizeBlockLines({words.any, words.tabs, words.returns, delivered}, ahead.slotLines[slot]);
    ahead.slotSearches[slot] = ahead.search;
    if (ahead.search != nullptr) ahead.slotHits[slot] = ahead.search->firstIn(bytes, delivered);
}

void dropReadAhead(platform::FileReader& reader, ReadAhead& ahead) {
    for (; ahead.begun > 0; --ahead.begun) {
        std::uint32_t delivered = 0;
        (void)reader.takeReadAt((ahead.slot + ahead.begun) % readAheadSlots, delivered);
    }
    ahead.length = 0;
}

bool readAheadAt(platform::FileReader& reader, platform::FileHandle handle, std::uint64_t fileSize,
                 std::uint64_t offset, ReadAhead& ahead) {
    dropReadAhead(reader, ahead);
    // Lines sized before may be of bytes the file no longer holds.
    ahead.slotLinesTaken.fill(false);
    ahead.fileOffset = offset;
    ahead.start = readAheadKeep;
    ahead.slot = readAheadSlots - 1;
    ahead.nextRead = offset;
    if (offset >= fileSize) return true;
    beginAhead(reader, handle, fileSize, ahead);
    std::uint32_t delivered = 0;
    if (!takeBlock(reader, fileSize, offset, ahead, delivered)) return false;
    ahead.length = delivered;
    placeBlock(ahead, 0);
    beginAhead(reader, handle, fileSize, ahead);
    return true;
}

bool readAheadNext(platform::FileReader& reader, platform::FileHandle handle, std::uint64_t fileSize,
                   ReadAhead& ahead) {
    // The view ends with a whole block, its slot's last byte, so the kept bytes lie just
    // before the next slot's first, but for the first slot, before which they are copied.
    // They move by whole words of marks.
    const std::uint32_t kept = ahead.length < readAheadKeep ? ahead.length : readAheadKeep;
    const std::uint32_t dropped = ahead.length - kept;
    assert(dropped % 64 == 0 && ahead.start + ahead.length == readAheadKeep + (ahead.slot + 1) * readAheadBlock);
    const std::uint64_t at = ahead.endOffset();
    beginAhead(reader, handle, fileSize, ahead);
    std::uint32_t delivered = 0;
    if (!takeBlock(reader, fileSize, at, ahead, delivered)) {
        ahead.length = 0;
        return false;
    }
    if (ahead.slot == 0) {
        const std::uint32_t from = ahead.start + dropped, to = readAheadKeep - kept;
        std::memcpy(ahead.ring.data() + to, ahead.ring.data() + from, kept);
        for (auto* bits : {&ahead.anyRing, &ahead.tabRing, &ahead.returnRing})
            std::memcpy(bits->data() + to / 64, bits->data() + from / 64, kept / 64 * sizeof(std::uint64_t));
    }
    ahead.start = readAheadKeep + ahead.slot * readAheadBlock - kept;
    ahead.fileOffset = at - kept;
    ahead.length = kept + delivered;
    placeBlock(ahead, kept);
    beginAhead(reader, handle, fileSize, ahead);
    return true;
}

}  // namespace store
