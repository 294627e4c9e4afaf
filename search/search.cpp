// The search's walk and its match test.
#include "search/search.h"

#include "search/raw_filter.h"

#include <cstring>

namespace search {

namespace {

std::uint8_t patternLength(const std::uint8_t* pattern) {
    std::uint8_t length = 0;
    // The pattern always ends within its buffer; the bound keeps a test inside it
    // whatever the buffer holds.
    while (length < patternCapacity && pattern[length] != patternEnd) ++length;
    return length;
}

// Where the pattern's first byte may stand, from start on: the first place before last
// whose byte is it (with Find, either case of a letter), else last. Eight bytes at a
// time, since the line-by-line walk asks this of every line it passes.
int nextStart(const std::uint8_t* text, int start, int last, std::uint8_t first, bool foldLetters) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = ones * 0x80;
    // With Find a letter's two cases differ only in 20h: that bit is set in both before
    // the comparison. No folded byte is a small letter.
    if (foldLetters && first >= 'a' && first <= 'z') return last;
    const std::uint8_t caseBit = foldLetters && first >= 'A' && first <= 'Z' ? 0x20 : 0;
    const std::uint64_t wanted = ones * static_cast<std::uint8_t>(first | caseBit), setBits = ones * caseBit;
    for (; start + 8 <= last; start += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + start, 8);
        const std::uint64_t differs = (word | setBits) ^ wanted;
        // Not zero exactly when some byte of differs is (a borrow starts only below the
        // first zero byte).
        if (((differs - ones) & ~differs & highs) != 0) break;
    }
    for (; start < last; ++start)
        if ((text[start] | caseBit) == (first | caseBit)) return start;
    return last;
}

}  // namespace

bool textHoldsPattern(const std::uint8_t* text, std::uint8_t n, const std::uint8_t* pattern, bool foldLetters) {
    const std::uint8_t m = patternLength(pattern);
    if (m == 0) return true;
    const int last = n - m + 1;
    for (int start = 0; (start = nextStart(text, start, last, pattern[0], foldLetters)) < last; ++start) {
        int k = 0;
        while (k < m) {
            const std::uint8_t c = foldLetters ? foldLetter(text[start + k]) : text[start + k];
            if (c != pattern[k]) break;
            ++k;
        }
        if (k == m) return true;
    }
    return false;
}

bool lineMatches(const store::LineStore& lines, store::StorePosition p, Query query) {
    return textHoldsPattern(lines.lineCharacters(p), lines.lineLength(p), query.pattern, query.foldLetters);
}

// Passing over, each time the walk stands at the store's end past the last place the raw
// filter found, it scans on for the next, and the store passes over the stretch before it
// as its loads would, block by block as the scan reads them.
bool walkToMatch(store::LineStore& lines, store::PassOverScratch& scratch, Query query, Walk walk,
                 store::StorePosition& p, std::uint16_t& i) {
    RawNeedle needle;
    bool filter = walk == Walk::passingOver && makeNeedle(query.pattern, query.foldLetters, needle);
    // What the read-ahead holds may be of another file, or of this one as it was. Each
    // block it reads is searched for the needle as it is read, while the walk goes on.
    store::ReadAhead& ahead = scratch.readAhead;
    store::dropReadAhead(lines.fileReader(), ahead);
    const NeedleInBlocks blockSearch(needle);
    struct Searching {
        store::ReadAhead& ahead;
        ~Searching() { ahead.search = nullptr; }
    } searching{ahead};
    ahead.search = filter ? &blockSearch : nullptr;
    // Where the raw bytes next hold the needle, from where it was last looked for.
    std::uint64_t candidate = 0;
    bool haveCandidate = false;
    for (;;) {
        if (p == lines.endPos) {
            if (lines.endOffset >= lines.fileSize) return false;
            if (filter && (!haveCandidate || candidate < lines.endOffset)) {
                bool passed = false;
                // A file that cannot be read ahead is walked line by line.
                filter = scanAhead(lines, scratch, needle, candidate, passed);
                haveCandidate = filter;
                // Nothing beyond the store can match: the walk would end at the file's
                // end, and what follows a failed search does not depend on the way there.
                if (filter && candidate >= lines.fileSize) return false;
                if (passed) {
                    p = lines.endPos;
                    i = store::wrap16(lines.lineCount + 1);
                }
            }
            // The file's end, or a chunk that gives no line, which reads as its end.
            if (!lines.loadForward()) return false;
            p.offset = store::wrap16(p.offset - lines.byteShift);
            i = store::wrap16(i - lines.frontShift);
        }
        if (lineMatches(lines, p, query)) return true;
        p = lines.nextRecord(p);
        i = store::wrap16(i + 1);
    }
}

}  // namespace search
