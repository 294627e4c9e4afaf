// Forward line decoding. A line ends at CR, LF, CR LF or LF CR (pairs taken
// greedily), at its 253rd character, or before a tab that would start past column
// 245; tabs become blanks up to the next multiple of eight columns. At the end of a
// chunk that is not the file's last, an unfinished line and a lone CR or LF whose
// partner may be the next chunk's first byte are left unconsumed: the next forward
// load reads them again at the start of its chunk.
#include "store/decode_forward.h"

#include <cstring>

#include "store/byte_scan.h"

namespace store {

bool decodeForward(const std::uint8_t* chunk, std::uint16_t chunkLength, bool edgeChunk, std::uint16_t& readPosition,
                   LineBuffer& line) {
    return decodeForwardInto(chunk, chunkLength, edgeChunk, readPosition, line.characters.data(), line.lineLength,
                             line.sourceCount);
}

bool decodeForwardInto(const std::uint8_t* chunk, std::uint16_t chunkLength, bool edgeChunk,
                       std::uint16_t& readPosition, std::uint8_t* out, std::uint8_t& lineLength,
                       std::uint8_t& sourceCount) {
    std::uint16_t r = readPosition;
    std::uint8_t length = 0;
    std::uint8_t source = 0;
    // Every line starts at column 0, so the column within a tab cell is always
    // length modulo 8 and needs no counter of its own.

    for (;;) {
        if (atChunkEnd(r, chunkLength)) {
            if (edgeChunk) break;  // the file's last line needs no line end
            return false;
        }
        // Every byte but CR, LF and tab is a character, control bytes included: NUL,
        // 1Ah, 1Bh and the rest are stored as they are. The run of them up to the
        // next special byte, or up to the line's limit, goes over in one copy.
        const std::size_t room = forwardLineLimit - length;
        const std::size_t left = static_cast<std::size_t>(chunkLength - r);
        const std::size_t limit = left < room ? left : room;
        const std::size_t run = findLineEndOrTab(chunk + r, limit);
        if (out != nullptr) std::memcpy(out + length, chunk + r, run);
        length = static_cast<std::uint8_t>(length + run);
        source = static_cast<std::uint8_t>(source + run);
        r = static_cast<std::uint16_t>(r + run);
        if (length == forwardLineLimit) break;
        if (run == limit) continue;  // the chunk ended inside the line

        const std::uint8_t b = chunk[r++];
        ++source;
        if (b == tab) {
            if (length > forwardTabLimit) {
                // Put the tab back: it becomes the first byte of the next line.
                --r;
                --source;
                break;
            }
            // Up to the next multiple of eight columns.
            const std::uint8_t blanks = static_cast<std::uint8_t>(tabWidth - length % tabWidth);
            if (out != nullptr) std::memset(out + length, blank, blanks);
            length = static_cast<std::uint8_t>(length + blanks);
            continue;
        }

        // A line end. Nothing beyond the file's end is looked at; inside the file
        // the partner may be the next chunk's first byte.
        if (atChunkEnd(r, chunkLength)) {
            if (edgeChunk) break;
            return false;
        }
        if (chunk[r] == lineEndPartner(b)) {
            ++r;
            ++source;
        }
        break;
    }

    if (source == 0) return false;  // already at the end of the file's last chunk
    lineLength = length;
    sourceCount = source;
    readPosition = r;
    return true;
}

}  // namespace store
