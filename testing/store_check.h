// Consistency checks over a LineStore that need no test framework, so that the
// GoogleTest suites and the fuzzer share them. Each returns an empty string when
// all is well and a description of the first fault otherwise.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "store/line_store.h"

namespace storetest {

struct RecordWalk {
    std::string fault;
    std::uint16_t records = 0;
    std::uint64_t sourceSum = 0;
};

// Walks the records from firstPos to endPos forwards and back, checking that each
// is well formed (length and source count repeated at both ends, a source count
// above 0, no CR or LF among its characters), that both walks meet the ends
// exactly, and that lineCount, bytesUsed and the offsets agree.
inline std::string checkStore(const store::LineStore& s) {
    using store::StorePosition;
    if (s.firstPos > s.endPos || s.endPos > store::areaEnd) return "firstPos/endPos out of order";
    if (s.bytesUsed != s.endPos.offset - s.firstPos.offset) return "bytesUsed is not endPos - firstPos";
    if (s.startOffset > s.endOffset) return "startOffset above endOffset";
    if (s.endOffset > s.fileSize) return "endOffset beyond the file";

    std::uint16_t forwardCount = 0;
    std::uint64_t sum = 0;
    StorePosition p = s.firstPos;
    while (p < s.endPos) {
        const std::uint8_t n = s.area[p.offset];
        const std::uint32_t size = n == 0 ? 3u : n + 4u;
        if (p.offset + size > s.endPos.offset) return "record runs past endPos at " + std::to_string(p.offset);
        const std::uint8_t source = s.area[p.offset + 1u];
        if (s.area[p.offset + size - 1] != n) return "record's trailing length differs at " + std::to_string(p.offset);
        if (s.area[p.offset + size - 2] != source) return "record's trailing source count differs";
        if (n > 254) return "record longer than 254";
        if (source == 0) return "record with source count 0";
        const std::uint8_t* const characters = s.area.data() + p.offset + 2u;
        if (std::memchr(characters, store::lineFeed, n) != nullptr ||
            std::memchr(characters, store::carriageReturn, n) != nullptr)
            return "line end stored as a character";
        sum += source;
        ++forwardCount;
        p = s.nextRecord(p);
    }
    if (p != s.endPos) return "forward walk overshoots endPos";

    std::uint16_t backwardCount = 0;
    p = s.endPos;
    while (p > s.firstPos) {
        p = s.previousRecord(p);
        ++backwardCount;
        if (backwardCount > forwardCount) break;
    }
    if (p != s.firstPos || backwardCount != forwardCount) return "backward walk does not meet firstPos";
    if (forwardCount != s.lineCount) return "lineCount is not the number of records";
    if (sum != s.endOffset - s.startOffset) return "source counts do not sum to endOffset - startOffset";
    return {};
}

// The index of position p (a record or endPos), counted from 1 at firstPos, or 0
// when p is not a record boundary of the store.
inline std::uint16_t ordinalOf(const store::LineStore& s, store::StorePosition p) {
    std::uint16_t index = 1;
    for (store::StorePosition q = s.firstPos; q <= s.endPos; q = s.nextRecord(q), ++index) {
        if (q == p) return index;
        if (q == s.endPos) break;
    }
    return 0;
}

// The file offset of the first byte of the line at p (a record or endPos).
inline std::uint64_t fileOffsetOf(const store::LineStore& s, store::StorePosition p) {
    std::uint64_t offset = s.startOffset;
    for (store::StorePosition q = s.firstPos; q < p; q = s.nextRecord(q)) offset += s.sourceCount(q);
    return offset;
}

// The page anchors are positions of the store with topIndex their index, and the
// match anchor, while set, is a record with matchIndex its index.
inline std::string checkAnchors(const store::LineStore& s, const store::ViewAnchors& a) {
    if (ordinalOf(s, a.belowLine) == 0) return "belowLine is not a position of the store";
    const std::uint16_t top = ordinalOf(s, a.topLine);
    if (top == 0) return "topLine is not a position of the store";
    if (top != a.topIndex)
        return "topIndex " + std::to_string(a.topIndex) + " but topLine is line " + std::to_string(top);
    if (a.hasMatch()) {
        const std::uint16_t match = ordinalOf(s, a.matchLine);
        if (match == 0 || a.matchLine == s.endPos) return "matchLine is not a record";
        if (match != a.matchIndex) return "matchIndex is not the index of matchLine";
    }
    return {};
}

}  // namespace storetest
