// Backward line decoding. The line end is taken first (CR LF and LF CR as one end
// of two bytes, as forwards), then up to 253 characters back to the previous line
// end or the start of the file; a longer line is therefore cut from its end, not
// from its start. A line that may begin in the chunk before is never produced in
// pieces: the next backward load reads it whole.
#include "store/decode_backward.h"

#include <cassert>
#include <cstring>

#include "store/byte_scan.h"

namespace store {

bool findLineBackward(const std::uint8_t* chunk, bool edgeChunk, std::uint16_t readPosition, BackwardExtent& extent) {
    std::uint16_t r = readPosition;
    std::uint8_t source = 0;
    if (r == 0) return false;

    // The line end, if the line has one of its own. A line without one is the
    // file's last line, or the front piece of a line cut by the length limit.
    const std::uint8_t end = chunk[r - 1];
    if (isLineEnd(end)) {
        --r;
        if (r == 0) {
            // At the chunk's first byte the partner may lie in the chunk before,
            // unless this is the start of the file.
            if (!edgeChunk) return false;
            source = 1;
        } else if (chunk[r - 1] == lineEndPartner(end)) {
            --r;
            source = 2;
        } else {
            source = 1;
        }
    }

    // The characters, last first, up to the previous line's end: the run before r
    // that holds no CR or LF, at most the line's limit. A run that reaches the
    // chunk's first byte may begin in the chunk before, unless this is the start of
    // the file or the run is a whole line's worth.
    const std::size_t room = backwardLineLimit;
    const std::size_t run = bytesAfterLastLineEnd(chunk + r, r < room ? r : room, extent.hasTab);
    if (run == r && run < room && !edgeChunk) return false;
    extent.first = static_cast<std::uint16_t>(r - run);
    extent.characters = static_cast<std::uint8_t>(run);
    extent.sourceCount = static_cast<std::uint8_t>(source + run);
    return true;
}

bool decodeBackward(const std::uint8_t* chunk, [[maybe_unused]] std::uint16_t chunkLength, bool edgeChunk,
                    std::uint16_t& readPosition, LineBuffer& line) {
    assert(readPosition <= chunkLength);
    BackwardExtent extent;
    if (!findLineBackward(chunk, edgeChunk, readPosition, extent)) return false;
    reverseCopy(line.characters.data(), chunk + extent.first, extent.characters);
    line.lineLength = extent.characters;
    line.sourceCount = extent.sourceCount;
    if (extent.hasTab) expandReversedTabs(line);
    readPosition = static_cast<std::uint16_t>(readPosition - extent.sourceCount);
    return true;
}

void expandReversedTabs(LineBuffer& line) {
    if (std::memchr(line.characters.data(), tab, line.lineLength) == nullptr) return;
    // The line's first character is at the highest offset. Everything above offset
    // i is already expanded, so the column of the character at i is simply the
    // count of characters above it; and the length changes only at a tab, so the
    // limit needs checking only there.
    int i = line.lineLength - 1;
    while (line.lineLength <= backwardTabLimit) {
        while (i >= 0 && line.characters[static_cast<std::size_t>(i)] != tab) --i;
        if (i < 0) return;
        const int column = (line.lineLength - 1 - i) % tabWidth;
        // The tab becomes 8 - column blanks: the characters before it in the line
        // (higher offsets) move up to make room for the extra ones.
        const int extra = tabWidth - 1 - column;
        std::uint8_t* const at = line.characters.data() + i;
        if (extra > 0) {
            std::memmove(at + 1 + extra, at + 1, static_cast<std::size_t>(line.lineLength - 1 - i));
            line.lineLength = static_cast<std::uint8_t>(line.lineLength + extra);
        }
        std::memset(at, blank, static_cast<std::size_t>(extra) + 1);
        --i;
    }
    // The rest of a line that grew past 247 keeps its tabs as they are.
}

}  // namespace store
