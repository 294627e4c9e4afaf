// Forward line decoding. A line ends at CR, LF, CR LF or LF CR (pairs taken
// greedily), at its 253rd character, or before a tab that would start past column
// 245; tabs become blanks up to the next multiple of eight columns. At the end of a
// chunk that is not the file's last, an unfinished line and a lone CR or LF whose
// partner may be the next chunk's first byte are left unconsumed: the next forward
// load reads them again at the start of its chunk.
#include "store/decode_forward.h"

namespace store {

bool decodeForward(const std::uint8_t* chunk, std::uint16_t chunkLength, bool edgeChunk,
                   std::uint16_t& readPosition, LineBuffer& line) {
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
        const std::uint8_t b = chunk[r++];
        ++source;

        // Every byte above CR is a character, and so is every control byte that is
        // not a line end or a tab: NUL, 1Ah, 1Bh and the rest are stored as they are.
        if (b > carriageReturn || (b != lineFeed && b != tab && b != carriageReturn)) {
            line.characters[length++] = b;
            if (length == forwardLineLimit) break;
            continue;
        }

        if (b == tab) {
            if (length > forwardTabLimit) {
                // Put the tab back: it becomes the first byte of the next line.
                --r;
                --source;
                break;
            }
            do {
                line.characters[length++] = blank;
            } while (length % tabWidth != 0);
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
    line.lineLength = length;
    line.sourceCount = source;
    readPosition = r;
    return true;
}

}  // namespace store
