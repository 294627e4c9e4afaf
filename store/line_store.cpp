// The line store's record walk, its reset, the two ways of adding a line, the two
// steps and the four loads.
//
// Every load reads its chunk and decodes the first line before it touches the
// store: a read that fails or comes short, or a chunk that yields no line, leaves
// the store and the anchors exactly as they were and the load reports false, so a
// step never walks outside the store and bytes that were not read are never
// decoded.
#include "store/line_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "store/byte_scan.h"
#include "store/decode_backward.h"
#include "store/decode_forward.h"

namespace store {

LineStore::LineStore(platform::FileReader& reader, ViewAnchors& anchors) : reader(reader), anchors(anchors) {}

StorePosition LineStore::nextRecord(StorePosition p) const { return {wrap16(p.offset + recordSize(area[p.offset]))}; }

StorePosition LineStore::previousRecord(StorePosition p) const {
    // The byte just before p is the length at the end of the record before it.
    return {wrap16(p.offset - recordSize(area[p.offset - 1u]))};
}

std::uint16_t LineStore::walkBack(StorePosition& p, std::uint16_t count) const {
    std::uint16_t moved = 0;
    while (moved < count && p > firstPos) {
        p = previousRecord(p);
        ++moved;
    }
    return moved;
}

void LineStore::resetStore() {
    area.fill(0);
    startOffset = 0;
    endOffset = 0;
    firstPos = endPos = areaStart;
    bytesUsed = 0;
    lineCount = 0;
    anchors.topLine = anchors.belowLine = areaStart;
    anchors.topIndex = 1;
}

namespace {

// The framing of a record at `at`: the length and source count at both ends; an
// empty line's middle byte is both.
void writeFrame(std::uint8_t* at, std::uint8_t n, std::uint8_t s) {
    at[0] = n;
    at[1] = s;
    if (n == 0) {
        at[2] = 0;
    } else {
        at[2 + n] = s;
        at[3 + n] = n;
    }
}

}  // namespace

std::uint8_t* LineStore::placeAtBack(std::uint8_t n, std::uint8_t s) {
    std::uint8_t* const at = area.data() + endPos.offset;
    writeFrame(at, n, s);
    const std::uint16_t size = recordSize(n);
    endPos.offset = wrap16(endPos.offset + size);
    bytesUsed = wrap16(bytesUsed + size);
    lineCount = wrap16(lineCount + 1);
    return at + 2;
}

std::uint8_t* LineStore::placeAtFront(std::uint8_t n, std::uint8_t s) {
    const std::uint16_t size = recordSize(n);
    firstPos.offset = wrap16(firstPos.offset - size);
    std::uint8_t* const at = area.data() + firstPos.offset;
    writeFrame(at, n, s);
    bytesUsed = wrap16(bytesUsed + size);
    lineCount = wrap16(lineCount + 1);
    // A line placed at the front raises every index by one.
    anchors.topIndex = wrap16(anchors.topIndex + 1);
    if (anchors.hasMatch()) anchors.matchIndex = wrap16(anchors.matchIndex + 1);
    frontShift = wrap16(frontShift + 1);
    return at + 2;
}

void LineStore::appendLine() {
    std::memcpy(placeAtBack(lineBuffer.lineLength, lineBuffer.sourceCount), lineBuffer.characters.data(),
                lineBuffer.lineLength);
}

void LineStore::prependLine() {
    // The buffer holds the line last character first.
    reverseCopy(placeAtFront(lineBuffer.lineLength, lineBuffer.sourceCount), lineBuffer.characters.data(),
                lineBuffer.lineLength);
}

bool LineStore::stepForward(StorePosition& p) {
    frontShift = 0;
    assert(p >= firstPos && p <= endPos);
    if (p < endPos) {
        p = nextRecord(p);
        return true;
    }
    if (endOffset >= fileSize) return false;
    if (!loadForward()) return false;
    // p was endPos; after the shift it designates the first line just loaded.
    p.offset = wrap16(p.offset - byteShift);
    p = nextRecord(p);
    return true;
}

bool LineStore::stepBackward(StorePosition& p) {
    frontShift = 0;
    assert(p >= firstPos && p <= endPos);
    if (p > firstPos) {
        p = previousRecord(p);
        return true;
    }
    if (startOffset == 0) return false;
    if (!loadBackward()) return false;
    // p was firstPos; after the shift the record before it is the last line placed.
    p.offset = wrap16(p.offset + byteShift);
    p = previousRecord(p);
    return true;
}

std::uint16_t LineStore::readChunk(std::uint64_t offset, std::uint16_t count) {
    if (count == 0) return 0;
    std::uint32_t delivered = 0;
    if (!reader.readAt(fileHandle, offset, chunk.data(), count, delivered)) return 0;
    return static_cast<std::uint16_t>(delivered < count ? delivered : count);
}

void LineStore::readNextChunk() {
    const std::uint64_t rest = fileSize > endOffset ? fileSize - endOffset : 0;
    const std::uint16_t asked = rest > chunkBufferSize ? chunkBufferSize : static_cast<std::uint16_t>(rest);
    const std::uint16_t delivered = readChunk(endOffset, asked);
    chunkLength = delivered;
    clearPastChunk();
    // A rest of exactly one chunk is read as the last chunk. A chunk that came short
    // ends where the file now ends (it shrank since it was listed, or the read
    // failed), so its last line is complete and nothing beyond it is decoded.
    edgeChunk = rest <= chunkBufferSize || delivered < asked;
}

bool LineStore::readChunkEndingAt(std::uint64_t offset) {
    const std::uint16_t asked = offset > chunkBufferSize ? chunkBufferSize : static_cast<std::uint16_t>(offset);
    edgeChunk = offset <= chunkBufferSize;
    const std::uint16_t delivered = readChunk(offset - asked, asked);
    // Bytes of a short read are the front of the range asked for, not the bytes
    // next to the store, so none of them may be decoded.
    chunkLength = delivered == asked ? asked : 0;
    clearPastChunk();
    return delivered == asked;
}

std::uint16_t LineStore::appendLines(std::uint16_t readPosition) {
    // Each line is decoded straight into its record: while room lasts there are 253
    // bytes free after its first two.
    while (storeAreaSize - endPos.offset >= forwardRoom) {
        std::uint8_t* const text = area.data() + endPos.offset + 2;
        std::uint8_t n = 0, s = 0;
        if (!decodeForwardInto(chunk.data(), chunkLength, edgeChunk, readPosition, text, n, s)) break;
        placeAtBack(n, s);
    }
    return readPosition;
}

std::uint16_t LineStore::prependLines(std::uint16_t readPosition) {
    while (firstPos.offset >= backwardRoom) {
        BackwardExtent line;
        if (!findLineBackward(chunk.data(), edgeChunk, readPosition, line)) break;
        const std::uint8_t* const text = chunk.data() + line.first;
        if (!line.hasTab) {
            // Without a tab the line's bytes are its characters, in file order.
            std::memcpy(placeAtFront(line.characters, line.sourceCount), text, line.characters);
        } else {
            std::uint16_t r = readPosition;
            const bool decoded = decodeBackward(chunk.data(), chunkLength, edgeChunk, r, lineBuffer);
            assert(decoded);
            (void)decoded;
            prependLine();
        }
        readPosition = static_cast<std::uint16_t>(readPosition - line.sourceCount);
    }
    return readPosition;
}

bool LineStore::readForward() {
    readNextChunk();
    const std::uint16_t consumed = appendLines(0);
    // Unconsumed bytes (an unfinished line, or lines the store had no room for) are
    // read again by the next forward load.
    endOffset += consumed;
    clearOutsideRecords();
    return consumed > 0;
}

bool LineStore::loadForward() {
    readNextChunk();
    std::uint16_t readPosition = 0;
    if (!decodeForward(chunk.data(), chunkLength, edgeChunk, readPosition, lineBuffer)) {
        byteShift = 0;
        frontShift = 0;
        return false;
    }
    discardFront();
    appendLine();  // the room left by the discard holds many lines
    endOffset += appendLines(readPosition);
    clearOutsideRecords();
    return true;
}

bool LineStore::loadBackward() {
    if (startOffset == 0 || !readChunkEndingAt(startOffset)) {
        byteShift = 0;
        return false;
    }
    std::uint16_t readPosition = chunkLength;
    if (!decodeBackward(chunk.data(), chunkLength, edgeChunk, readPosition, lineBuffer)) {
        byteShift = 0;
        return false;
    }
    discardBack();
    frontShift = 0;
    prependLine();
    readPosition = prependLines(readPosition);
    startOffset -= chunkLength - readPosition;
    clearOutsideRecords();
    return true;
}

bool LineStore::loadEnd() {
    if (!readChunkEndingAt(fileSize)) return false;
    std::uint16_t readPosition = chunkLength;
    if (!decodeBackward(chunk.data(), chunkLength, edgeChunk, readPosition, lineBuffer)) return false;

    anchors.matchLine = noPosition;
    firstPos = endPos = areaEnd;
    bytesUsed = 0;
    lineCount = 0;
    startOffset = endOffset = fileSize;
    // Until the caller sets the page, the page anchors rest on endPos, whose index
    // the lines placed in front of it raise to lineCount + 1.
    anchors.topLine = anchors.belowLine = areaEnd;
    anchors.topIndex = 1;
    frontShift = 0;
    // The store is rebuilt, not moved: no position held across this load survives.
    byteShift = 0;

    prependLine();
    readPosition = prependLines(readPosition);
    startOffset -= chunkLength - readPosition;
    clearOutsideRecords();
    return true;
}

void LineStore::clearOutsideRecords() {
    std::memset(area.data(), 0, firstPos.offset);
    std::memset(area.data() + endPos.offset, 0, storeAreaSize - endPos.offset);
}

void LineStore::clearPastChunk() { std::memset(chunk.data() + chunkLength, 0, chunkBufferSize - chunkLength); }

void LineStore::discardFront() {
    // Drop the records that begin in the area's first 4 KB, but stop at topLine when
    // keeping everything from it on still leaves 4 KB free: single-line moves and
    // page draws load while the page sits at the store's end and go on using its
    // lines. A search walking far ahead of the page gets the fixed discard.
    const StorePosition top = anchors.topLine;
    const bool keepPage = top >= firstPos && top <= endPos && endPos.offset - top.offset <= keepLimit;
    StorePosition q = firstPos;
    std::uint64_t sum = 0;
    std::uint16_t discarded = 0;
    while (q < endPos && q.offset < discardExtent) {
        if (keepPage && q == top) break;
        sum += sourceCount(q);
        ++discarded;
        q = nextRecord(q);
    }

    if (anchors.hasMatch() && anchors.matchLine < q) anchors.matchLine = noPosition;
    bytesUsed = wrap16(bytesUsed - (q.offset - firstPos.offset));
    lineCount = wrap16(lineCount - discarded);
    anchors.topIndex = wrap16(anchors.topIndex - discarded);
    if (anchors.hasMatch()) anchors.matchIndex = wrap16(anchors.matchIndex - discarded);
    frontShift = discarded;
    startOffset += sum;

    // Move the survivors to the area's start, also when nothing was discarded.
    byteShift = q.offset;
    std::memmove(area.data(), area.data() + q.offset, bytesUsed);
    firstPos = areaStart;
    endPos = {bytesUsed};

    // A page anchor whose line was discarded is moved to the store's first line,
    // so that it stays a position of the store with its right index.
    if (anchors.topLine < q) {
        anchors.topLine = firstPos;
        anchors.topIndex = 1;
    } else {
        anchors.topLine.offset = wrap16(anchors.topLine.offset - byteShift);
    }
    if (anchors.belowLine < q) {
        anchors.belowLine = firstPos;
    } else {
        anchors.belowLine.offset = wrap16(anchors.belowLine.offset - byteShift);
    }
    if (anchors.hasMatch()) anchors.matchLine.offset = wrap16(anchors.matchLine.offset - byteShift);
}

void LineStore::discardBack() {
    // Drop the records that end in the area's last 4 KB, but stop at belowLine when
    // keeping everything before it still leaves 4 KB free, so that a line-up move
    // keeps the page it scrolls.
    const StorePosition below = anchors.belowLine;
    const bool keepPage = below >= firstPos && below <= endPos && below.offset - firstPos.offset <= keepLimit;
    StorePosition q = endPos;
    std::uint64_t sum = 0;
    std::uint16_t discarded = 0;
    while (q > firstPos && storeAreaSize - q.offset < discardExtent) {
        if (keepPage && q == below) break;
        q = previousRecord(q);
        sum += sourceCount(q);
        ++discarded;
    }

    // The match line is a record; one at q or after it is gone. A position equal to
    // q designates the first discarded line, which the new endPos designates.
    if (anchors.hasMatch() && anchors.matchLine >= q) anchors.matchLine = noPosition;
    bytesUsed = wrap16(bytesUsed - (endPos.offset - q.offset));
    lineCount = wrap16(lineCount - discarded);
    endOffset -= sum;

    // Move the survivors so that they end at the area's end.
    byteShift = wrap16(storeAreaSize - q.offset);
    std::memmove(area.data() + (storeAreaSize - bytesUsed), area.data() + firstPos.offset, bytesUsed);
    endPos = areaEnd;
    firstPos = {wrap16(storeAreaSize - bytesUsed)};

    // A page anchor whose line was discarded is moved to endPos, whose index is
    // lineCount + 1 before the lines of the new chunk are placed in front.
    if (anchors.topLine > q) {
        anchors.topLine = endPos;
        anchors.topIndex = wrap16(lineCount + 1);
    } else {
        anchors.topLine.offset = wrap16(anchors.topLine.offset + byteShift);
    }
    if (anchors.belowLine > q) {
        anchors.belowLine = endPos;
    } else {
        anchors.belowLine.offset = wrap16(anchors.belowLine.offset + byteShift);
    }
    if (anchors.hasMatch()) anchors.matchLine.offset = wrap16(anchors.matchLine.offset + byteShift);
}

}  // namespace store
