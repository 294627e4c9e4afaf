// The search's walk and its match test.
#include "search/search.h"

#include "search/raw_filter.h"

namespace search {

namespace {

std::uint8_t patternLength(const std::uint8_t* pattern) {
    std::uint8_t length = 0;
    // The pattern always ends within its buffer; the bound keeps a test inside it
    // whatever the buffer holds.
    while (length < patternCapacity && pattern[length] != patternEnd) ++length;
    return length;
}

}  // namespace

bool textHoldsPattern(const std::uint8_t* text, std::uint8_t n, const std::uint8_t* pattern, bool foldLetters) {
    const std::uint8_t m = patternLength(pattern);
    if (m == 0) return true;
    for (int start = 0; start + m <= n; ++start) {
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
bool walkToMatch(store::LineStore& lines, store::SkipScratch& scratch, Query query, Walk walk,
                 store::StorePosition& p, std::uint16_t& i) {
    RawNeedle needle;
    bool filter = walk == Walk::passingOver && makeNeedle(query.pattern, query.foldLetters, needle);
    // What the read-ahead holds may be of another file, or of this one as it was.
    scratch.readAhead.length = 0;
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
