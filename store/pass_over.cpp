// The pass over's loads, run on record sizes alone.
//
// A walk that passes over the file must leave the store exactly as its loads would, so
// the loads are run as they are, only on sizes: each load discards the records that
// begin in the area's first 4 KB, then appends the chunk's lines while 259 bytes are free
// and the chunk holds the whole line. Lines are the forward decoder's, found from the
// marks of CR, LF and tab (a line costs a few instructions and no call), and a run of
// equal empty lines is taken whole; the discard is one search over the running totals.
#include "store/pass_over.h"

#include <cassert>
#include <cstring>

#include "store/byte_scan.h"
#include "store/decode_forward.h"
#include "store/line_store.h"

namespace store {

namespace {

constexpr std::uint32_t runMask = PassOverState::runCapacity - 1;
static_assert((PassOverState::runCapacity & runMask) == 0, "the run ring is indexed by a mask");
// No load comes nearer the file's end than this, where a chunk is shorter.
constexpr std::uint64_t farFromEnd = std::uint64_t{2} * chunkBufferSize;

struct Front {
    std::uint32_t storeAt, recordAt, sourceAt;
};

Front frontOf(const PassOverState& pass) {
    if (pass.front == pass.back) return {pass.storeTotal, pass.recordTotal, pass.sourceTotal};
    const RecordRun& run = pass.runs[pass.front & runMask];
    return {run.storeAt, run.recordAt, run.sourceAt};
}

inline void pushRecords(PassOverState& pass, std::uint8_t length, std::uint8_t source, std::uint32_t count) {
    RecordRun* last = pass.back != pass.front ? &pass.runs[(pass.back - 1) & runMask] : nullptr;
    if (last != nullptr && last->length == length && last->source == source) {
        last->count = static_cast<std::uint16_t>(last->count + count);
    } else {
        pass.runs[pass.back & runMask] = {
            pass.storeTotal, pass.recordTotal, pass.sourceTotal, static_cast<std::uint16_t>(count), length, source};
        ++pass.back;
    }
    pass.storeTotal += count * recordSize(length);
    pass.recordTotal += count;
    pass.sourceTotal += count * source;
}

// The forward load's discard: every record that begins in the area's first 4 KB. Gives
// the bytes and records discarded.
void discardRuns(PassOverState& pass, std::uint16_t& shift, std::uint16_t& discarded) {
    const Front before = frontOf(pass);
    // The last run whose first record begins within the extent.
    std::uint32_t low = pass.front, high = pass.back;
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (pass.runs[middle & runMask].storeAt - before.storeAt < discardExtent) low = middle;
        else high = middle;
    }
    if (low != pass.back) {
        RecordRun& run = pass.runs[low & runMask];
        const std::uint32_t size = recordSize(run.length);
        const std::uint32_t into = discardExtent - (run.storeAt - before.storeAt);
        const std::uint32_t taken = (into + size - 1) / size;
        if (taken >= run.count) {
            pass.front = low + 1;
        } else {
            run.storeAt += taken * size;
            run.recordAt += taken;
            run.sourceAt += taken * run.source;
            run.count = static_cast<std::uint16_t>(run.count - taken);
            pass.front = low;
        }
    }
    const Front after = frontOf(pass);
    shift = static_cast<std::uint16_t>(after.storeAt - before.storeAt);
    discarded = static_cast<std::uint16_t>(after.recordAt - before.recordAt);
    pass.start += after.sourceAt - before.sourceAt;
}

// What the two walks over a block's marks take from the pass as they start, as indexes
// into the read-ahead: where the walk starts and where the chunk ends; the source total
// of a record is where it starts (sourceBase + its index), and past roomEnd fewer than
// forwardRoom bytes of the store are free.
struct WalkStart {
    std::uint32_t startIndex, chunkEndIndex, sourceBase, storeAtStart, roomEnd;
};

inline WalkStart walkStart(const PassOverState& pass, const ReadAhead& ahead, std::uint64_t chunkEnd,
                           std::uint32_t room) {
    const auto startIndex = static_cast<std::uint32_t>(pass.end - ahead.fileOffset);
    return {startIndex, static_cast<std::uint32_t>(chunkEnd - ahead.fileOffset), pass.sourceTotal - startIndex,
            pass.storeTotal, pass.storeTotal + room - forwardRoom + 1};
}

// The totals a walk keeps in registers.
struct WalkTotals {
    std::uint32_t back, storeTotal, recordTotal;
};

// Puts a walk's totals back into the pass, with where it ended (index i) and the room
// left; gives ended.
inline bool putBack(PassOverState& pass, const WalkStart& start, WalkTotals totals, std::uint32_t i,
                    std::uint32_t& room, bool& first, bool ended) {
    if (totals.back != pass.back) first = false;
    pass.back = totals.back;
    pass.storeTotal = totals.storeTotal;
    pass.recordTotal = totals.recordTotal;
    pass.sourceTotal = start.sourceBase + i;
    room -= totals.storeTotal - start.storeAtStart;
    pass.end += i - start.startIndex;
    return ended;
}

// Appends lines that end within 64 bytes of their start, or within 128 where the first
// 64 hold no tab, each sized whole: the marks and the tabs from its start (or from 64
// bytes on) in one word each, and its
// characters from those tabs, the first two of them with no branch. The word from a
// line's start leaves no loop over words to mispredict, and a line of no tab costs what
// a line of one or two does. Stops at a line that ends further on, reaches column 245,
// is empty of one byte or comes near the chunk's end, which takePlainLines takes mark by
// mark, with the rest of the chunk: a file of such lines has few else. Kept apart from
// that walk so that neither loop's registers are spent on the other's. True when the
// load ends by room.
__attribute__((noinline)) bool takeWholeLines(PassOverState& pass, const ReadAhead& ahead, std::uint64_t chunkEnd,
                                              std::uint32_t& room, bool& first) {
    const std::uint32_t length = ahead.length;
    const WalkStart start = walkStart(pass, ahead, chunkEnd, room);
    const auto [startIndex, chunkEndIndex, sourceBase, storeAtStart, roomEnd] = start;
    RecordRun* const runs = pass.runs.data();
    std::uint32_t i = startIndex, back = pass.back, storeTotal = pass.storeTotal, recordTotal = pass.recordTotal;
    if (!first && static_cast<std::int32_t>(storeTotal - roomEnd) >= 0) return true;
    bool ended = false;
    const std::uint64_t *const marks = ahead.marks(), *const tabMarks = ahead.tabs(),
                               *const returnMarks = ahead.returns();
    // The bits of the 64 bytes from j as one word.
    const auto bitsFrom = [](const std::uint64_t* words, std::uint32_t j) {
        const std::uint32_t shift = j % 64, word = j / 64;
        return words[word] >> shift | (words[word + 1] << 1) << (63 - shift);
    };
    // Every line taken ends before the chunk's end, and the 128 bytes from it and the
    // word of marks after them are in the read-ahead.
    while (chunkEndIndex + 192 <= length) {
        // The line's returns are read with its other bits, from its start: whether its end
        // pairs with the byte after it is then known from registers, not from loads that
        // wait for the end to be found.
        std::uint64_t tabs = bitsFrom(tabMarks, i), returns = bitsFrom(returnMarks, i);
        std::uint64_t ends = bitsFrom(marks, i) & ~tabs;
        // A line of 64 to 127 bytes, as most of a log's are, is sized from the 64 bytes
        // after its first 64 where those hold no tab; its columns then start from 64.
        std::uint32_t base = 0;
        if (ends == 0) {
            if (tabs != 0) break;
            tabs = bitsFrom(tabMarks, i + 64);
            returns = bitsFrom(returnMarks, i + 64);
            ends = bitsFrom(marks, i + 64) & ~tabs;
            if (ends == 0) break;
            base = 64;
        }
        const std::uint32_t e = static_cast<std::uint32_t>(__builtin_ctzll(ends));
        const std::uint32_t t = i + base + e;
        if (t + 2 > chunkEndIndex) break;
        const std::uint32_t pairs =
            e < 63 ? static_cast<std::uint32_t>(ends >> (e + 1) & (returns >> e ^ returns >> (e + 1))) & 1u
                   : pairsWithNext(ahead, t);
        // A branch, not a value: a file's lines pair alike, and the next line's start
        // is then known before the bytes are read.
        std::uint32_t paired = 0;
        if (pairs != 0) {
            paired = 1;
            asm volatile("");
        }
        const std::uint32_t next = t + 1 + paired;
        // The tabs before the end, and the end itself to stop at.
        const std::uint64_t stop = std::uint64_t{1} << e;
        std::uint64_t left = (tabs & (stop - 1)) | stop;
        // How many more characters than bytes the line has up to the last tab taken: a
        // tab at byte at, column at + extra, takes 8 - (at + extra) % 8 columns for its
        // byte. A step at the end adds nothing, so steps past the last tab do no harm,
        // and the step is arithmetic alone: as a choice the compiler makes it a branch
        // that goes either way.
        std::uint32_t extra = 0;
        const auto step = [&] {
            const std::uint32_t at = static_cast<std::uint32_t>(__builtin_ctzll(left));
            extra += ~(base + at + extra) & 7u & (at < e ? ~0u : 0u);
            left = (left & (left - 1)) | stop;
        };
        step();
        step();
        while (left != stop) step();
        const std::uint32_t length0 = base + e + extra;
        // Under 245 characters no tab came past the tab limit and no cut was due; an empty
        // line of one byte (length0 + paired == 0) is left as well.
        if (length0 + paired - 1 >= forwardTabLimit) break;
        writeOneRecordRun(runs + (back & runMask), storeTotal, recordTotal, sourceBase + i, length0, next - i);
        ++back;
        storeTotal += length0 + 4u - (length0 == 0 ? 1u : 0u);
        recordTotal += 1;
        i = next;
        if (static_cast<std::int32_t>(storeTotal - roomEnd) >= 0) {
            ended = true;
            break;
        }
    }
    return putBack(pass, start, {back, storeTotal, recordTotal}, i, room, first, ended);
}

// Appends the lines from the pass's end while room lasts and the chunk holds them, sized
// from the mark bits held in a register, so that a line costs a few instructions: lines
// ended by CR, LF or a pair, cut at 253 characters, or ended by a tab past column 245,
// which starts the next line. True when the load ends there (by room or by the chunk);
// false at a line that is none of these (an empty line of one byte, which may begin a
// run, or a line the read-ahead does not settle), which the caller sizes in full.
__attribute__((noinline)) bool takePlainLines(PassOverState& pass, const ReadAhead& ahead, std::uint64_t chunkEnd,
                                              std::uint32_t& room, bool& first) {
    if (takeWholeLines(pass, ahead, chunkEnd, room, first)) return true;
    const std::uint64_t* const tabMarks = ahead.tabs();
    const std::uint32_t length = ahead.length;
    const std::uint32_t words = (length + 63) / 64;
    const WalkStart start = walkStart(pass, ahead, chunkEnd, room);
    // Named, not bound, so that the cut below may capture them.
    const std::uint32_t startIndex = start.startIndex, chunkEndIndex = start.chunkEndIndex,
                        sourceBase = start.sourceBase, roomEnd = start.roomEnd;
    std::uint32_t i = startIndex;
    std::uint32_t w = i / 64;
    if (w >= words) return false;
    std::uint64_t bits = ahead.marks()[w] & (~std::uint64_t{0} << (i % 64));
    // The tabs of word w, in a register: read from memory after the run just written, a
    // tab's bit would wait on that store.
    std::uint64_t tabWord = tabMarks[w];
    // The pass's totals in registers: the runs written cannot change them. Each line is a
    // run of its own; runs alike side by side are as good as one.
    RecordRun* const runs = pass.runs.data();
    std::uint32_t back = pass.back, storeTotal = pass.storeTotal, recordTotal = pass.recordTotal;
    bool ended = false;
    if (!first && static_cast<std::int32_t>(storeTotal - roomEnd) >= 0) return true;
    // The line from i: pos is where its next run of characters begins, characters how
    // many it has before pos.
    std::uint32_t pos = i, characters = 0;
    // Cuts the line from i at 253 characters: the next line starts at the byte after the
    // 253rd. True when the load ends there.
    const auto cut = [&] {
        const std::uint32_t source = pos + (forwardLineLimit - characters) - i;
        if (i + source > chunkEndIndex) return ended = true;
        runs[back & runMask] = {storeTotal, recordTotal,      sourceBase + i,
                                1,          forwardLineLimit, static_cast<std::uint8_t>(source)};
        ++back;
        storeTotal += recordSize(forwardLineLimit);
        recordTotal += 1;
        i += source;
        pos = i;
        characters = 0;
        return ended = static_cast<std::int32_t>(storeTotal - roomEnd) >= 0;
    };
    for (;;) {
        while (bits == 0) {
            // No mark up to the word's end: where that is past the cut, the cut is
            // settled without the next mark, however far on it lies.
            const std::uint32_t wordEnd = (w + 1) * 64;
            if (wordEnd > pos && characters + (wordEnd - pos) >= forwardLineLimit) {
                if (cut()) goto unsettled;
                continue;
            }
            if (w + 1 >= words) goto unsettled;
            bits = ahead.marks()[++w];
            tabWord = tabMarks[w];
        }
        {
            const std::uint32_t t = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            if (t < pos) {  // a pair's second byte
                bits &= bits - 1;
                continue;
            }
            const std::uint32_t run = t - pos;
            if (characters + run >= forwardLineLimit) {
                if (cut()) break;
                continue;
            }
            // A line end needs the byte after it in the chunk, whether or not it pairs.
            if (t + 2 > chunkEndIndex) {
                if (t + 1 >= length) break;
                if (bitAt(tabMarks, t) == 0) {
                    ended = true;
                    break;
                }
            }
            // A tab and a line end are told apart by values, not branches: in a file where
            // either may come next, a branch would be mistaken once a line or so.
            const std::uint32_t length0 = characters + run;
            const auto isTab = static_cast<std::uint32_t>(tabWord >> (t % 64)) & 1u, isEnd = 1u - isTab;
            const std::uint32_t paired = isEnd & pairsWithNext(ahead, t);
            const std::uint32_t next = t + 1 + paired;
            if (isTab != 0 ? length0 > forwardTabLimit : length0 + paired == 0) {
                // An empty line of one byte, which may begin a run, is sized in full.
                if (isTab == 0) break;
                // A tab past column 245 starts the next line; it must lie in the chunk
                // all the same. Its mark is left for that line.
                if (t + 1 > chunkEndIndex) {
                    ended = true;
                    break;
                }
                runs[back & runMask] = {storeTotal,
                                        recordTotal,
                                        sourceBase + i,
                                        1,
                                        static_cast<std::uint8_t>(length0),
                                        static_cast<std::uint8_t>(t - i)};
                ++back;
                storeTotal += recordSize(static_cast<std::uint8_t>(length0));
                recordTotal += 1;
                i = t;
                pos = t;
                characters = 0;
                if (static_cast<std::int32_t>(storeTotal - roomEnd) >= 0) {
                    ended = true;
                    break;
                }
                continue;
            }
            // Written whether or not it is a record: a tab's is written over by the next.
            writeOneRecordRun(runs + (back & runMask), storeTotal, recordTotal, sourceBase + i, length0, next - i);
            back += isEnd;
            storeTotal += (length0 + 4u - (length0 == 0 ? 1u : 0u)) & (0u - isEnd);
            recordTotal += isEnd;
            characters = isTab * ((length0 | 7u) + 1u);
            i = isEnd != 0 ? next : i;
            pos = next;
            bits &= bits - 1;
            if (isEnd & (static_cast<std::int32_t>(storeTotal - roomEnd) >= 0 ? 1u : 0u)) {
                ended = true;
                break;
            }
            // The tabs that follow, while the line stays short of the tab limit and of the
            // cut: each moves the column to the next multiple of eight and writes nothing,
            // so a line thick with tabs costs a few instructions a tab. After a tab the
            // column is such a multiple, so a tab adds eight for itself and the whole
            // eights of the characters before it, which depend on the bytes alone: the
            // column is a sum, not a chain of roundings. The first mark that is no such
            // tab, or a word that ends past the cut, goes round the loop above.
            if (isTab != 0) {
                for (;;) {
                    // The word's tabs before its first line end, and before the chunk's
                    // last byte: each needs the byte after it in the chunk.
                    const std::uint32_t base = w * 64;
                    const std::uint64_t endsAhead = bits & ~tabWord;
                    std::uint64_t tabsAhead =
                        bits & tabWord & (endsAhead == 0 ? ~std::uint64_t{0} : (endsAhead & (0 - endsAhead)) - 1);
                    if (chunkEndIndex < base + 2 + 63) {
                        const std::uint32_t last = chunkEndIndex - 2;
                        tabsAhead =
                            chunkEndIndex < base + 2 ? 0 : tabsAhead & ((std::uint64_t{2} << (last - base)) - 1);
                    }
                    bool stopped = false;
                    while (tabsAhead != 0) {
                        const std::uint32_t u = base + static_cast<std::uint32_t>(__builtin_ctzll(tabsAhead));
                        const std::uint32_t gap = u - pos;
                        if (characters + gap > forwardTabLimit) {
                            stopped = true;
                            break;
                        }
                        characters += (gap & ~7u) + 8u;
                        pos = u + 1;
                        tabsAhead &= tabsAhead - 1;
                    }
                    // The marks of the word before pos are the tabs just taken.
                    if (pos > base) bits = pos - base >= 64 ? 0 : bits & (~std::uint64_t{0} << (pos - base));
                    if (stopped || bits != 0) break;
                    const std::uint32_t wordEnd = base + 64;
                    if (w + 1 >= words || characters + (wordEnd - pos) >= forwardLineLimit) break;
                    ++w;
                    bits = ahead.marks()[w];
                    tabWord = tabMarks[w];
                }
            }
        }
    }
unsettled:
    return putBack(pass, start, {back, storeTotal, recordTotal}, i, room, first, ended);
}

// Whether the lines sized in slot are those of the block at blockAt, as taken, and that
// block is the view's last or the one before it, whose slots no read is begun into.
bool sizedLinesInView(const ReadAhead& ahead, unsigned slot, std::uint64_t blockAt) {
    const std::uint64_t lastAt = ahead.fileOffset + ahead.blockStart;
    return ahead.slotLinesTaken[slot] && ahead.slotOffsets[slot] == blockAt &&
           (slot == ahead.slot ? blockAt == lastAt : blockAt + readAheadBlock == lastAt);
}

// The line at the file offset at from the lines the readers sized, of the view's last
// block or the one before it, with the cursor moved past its run. False where they hold
// no line that starts there (past a block's last, or before the reader's lines have met
// the walk's), which the walk finds itself; the walk's offsets only grow, so the cursor
// only moves on.
bool takeSized(const ReadAhead& ahead, PassOverState::SizedCursor& cursor, std::uint64_t at, SizedLine& line) {
    const unsigned before = (ahead.slot + readAheadSlots - 1) % readAheadSlots;
    if (cursor.valid && !sizedLinesInView(ahead, cursor.slot, cursor.blockAt)) cursor.valid = false;
    for (int tries = 0; tries < 2; ++tries) {
        if (!cursor.valid) {
            for (const unsigned slot : {before, ahead.slot}) {
                const std::uint64_t blockAt = ahead.slotOffsets[slot];
                const BlockLines& lines = ahead.slotLines[slot];
                if (!sizedLinesInView(ahead, slot, blockAt) || lines.count == 0 || at >= blockAt + lines.end) continue;
                cursor = {slot, blockAt, 0, blockAt, true};
                break;
            }
            if (!cursor.valid) return false;
        }
        const BlockLines& lines = ahead.slotLines[cursor.slot];
        for (; cursor.run < lines.count; ++cursor.run) {
            const SizedRun run = lines.runs[cursor.run];
            const std::uint64_t span = std::uint64_t{run.count()} * run.source();
            if (at < cursor.at) return false;
            if (at < cursor.at + span) {
                // Within the run but at none of its lines: the reader's lines began where
                // no line of the walk's does and have not met the walk's yet. The cursor
                // stays, for the walk's next line.
                const std::uint64_t into = at - cursor.at;
                if (into % run.source() != 0) return false;
                line = {at,
                        static_cast<std::uint32_t>(run.count() - into / run.source()),
                        static_cast<std::uint8_t>(run.length()),
                        static_cast<std::uint8_t>(run.source()),
                        static_cast<std::uint8_t>(run.lookahead()),
                        true};
                cursor.at += span;
                ++cursor.run;
                return true;
            }
            cursor.at += span;
        }
        cursor.valid = false;
    }
    return false;
}

// Appends the lines the readers sized from where the walk stands, while each is one
// line of its run, room lasts and the chunk holds it and the bytes it needs after it:
// the walk then costs a few instructions a line, the finding done on the readers'
// threads. True when the load ends there; false at a run of equal empty lines, or where
// the walk stands among no such lines, which the caller takes.
__attribute__((noinline)) bool takeSizedLines(PassOverState& pass, const ReadAhead& ahead, std::uint64_t chunkEnd,
                                              std::uint32_t& room, bool& first) {
    PassOverState::SizedCursor& cursor = pass.sized;
    if (!cursor.valid || cursor.at != pass.end || !sizedLinesInView(ahead, cursor.slot, cursor.blockAt)) return false;
    const BlockLines& lines = ahead.slotLines[cursor.slot];
    RecordRun* const runs = pass.runs.data();
    std::uint32_t back = pass.back, storeTotal = pass.storeTotal, recordTotal = pass.recordTotal,
                  sourceTotal = pass.sourceTotal;
    const std::uint32_t storeAtStart = storeTotal, roomEnd = storeTotal + room - forwardRoom + 1;
    if (!first && static_cast<std::int32_t>(storeTotal - roomEnd) >= 0) return true;
    const auto limit = static_cast<std::uint32_t>(chunkEnd - cursor.at);
    std::uint32_t taken = 0, k = cursor.run;
    bool ended = false;
    for (; k < lines.count; ++k) {
        const SizedRun run = lines.runs[k];
        if (run.count() != 1) break;
        const std::uint32_t length = run.length(), source = run.source();
        if (taken + source + run.lookahead() > limit) {
            ended = true;
            break;
        }
        writeOneRecordRun(runs + (back & runMask), storeTotal, recordTotal, sourceTotal, length, source);
        ++back;
        storeTotal += recordSize(static_cast<std::uint8_t>(length));
        recordTotal += 1;
        sourceTotal += source;
        taken += source;
        if (static_cast<std::int32_t>(storeTotal - roomEnd) >= 0) {
            ++k;
            ended = true;
            break;
        }
    }
    const std::uint64_t at = cursor.at + taken;
    if (back != pass.back) first = false;
    pass.back = back;
    pass.storeTotal = storeTotal;
    pass.recordTotal = recordTotal;
    pass.sourceTotal = sourceTotal;
    room -= storeTotal - storeAtStart;
    pass.end = at;
    cursor.at = at;
    cursor.run = k;
    if (k == lines.count) cursor.valid = false;
    return ended;
}

}  // namespace

bool LineStore::steadyLoad(std::uint64_t end, std::uint16_t used, std::uint64_t limit) const {
    return used > keepLimit && end + chunkBufferSize <= limit && fileSize > end && fileSize - end > farFromEnd;
}

bool LineStore::beginPassOver(PassOverScratch& scratch) const {
    PassOverState& pass = scratch.pass;
    pass.active = false;
    pass.moved = false;
    // Where every forward load is alike: the store full and at the area's start, the page
    // and the match long since dropped, so that each discard takes exactly the records in
    // the first 4 KB.
    if (firstPos != areaStart || endPos.offset != bytesUsed || anchors.topLine != areaStart ||
        anchors.belowLine != areaStart || anchors.topIndex != 1 || anchors.hasMatch() ||
        !steadyLoad(endOffset, bytesUsed, endOffset + chunkBufferSize) || !scratch.readAhead.holds(endOffset))
        return false;
    pass.front = pass.back = 0;
    pass.storeTotal = pass.recordTotal = pass.sourceTotal = 0;
    for (StorePosition p = firstPos; p < endPos; p = nextRecord(p)) pushRecords(pass, lineLength(p), sourceCount(p), 1);
    pass.foundEnd = pass.recordTotal;
    pass.start = startOffset;
    pass.end = endOffset;
    pass.next.known = false;
    pass.sized.valid = false;
    pass.active = true;
    return true;
}

void LineStore::passOver(PassOverScratch& scratch, std::uint64_t limit) const {
    PassOverState& pass = scratch.pass;
    const ReadAhead& ahead = scratch.readAhead;
    SizedLine& line = pass.next;
    while (pass.active) {
        const std::uint16_t used = static_cast<std::uint16_t>(pass.storeTotal - frontOf(pass).storeAt);
        if (!steadyLoad(pass.end, used, pass.end + chunkBufferSize)) {
            pass.active = false;  // near the file's end: the walk goes on by its own loads
            return;
        }
        if (pass.end + chunkBufferSize > limit) return;
        if (pass.end < ahead.fileOffset || pass.end + chunkBufferSize > ahead.endOffset()) {
            pass.active = false;
            return;
        }
        const std::uint64_t chunkAt = pass.end, chunkEnd = chunkAt + chunkBufferSize;
        std::uint16_t shift = 0, discarded = 0;
        discardRuns(pass, shift, discarded);
        std::uint32_t room = storeAreaSize - (pass.storeTotal - frontOf(pass).storeAt);
        // The fill: the chunk's first line always, then more while room lasts and the
        // chunk holds the whole line and the byte it needs after it.
        bool first = true;
        for (;;) {
            if (!line.known || line.at != pass.end) {
                // Most lines: those the readers sized, taken as they stand; else no tab,
                // fewer than 253 characters and not an empty line of one byte, sized here
                // from the marks with no call.
                if (takeSizedLines(pass, ahead, chunkEnd, room, first)) break;
                if (!takeSized(ahead, pass.sized, pass.end, line)) {
                    if (takePlainLines(pass, ahead, chunkEnd, room, first)) break;
                    if (!sizeLine(ahead, pass.end, line)) break;
                }
            }
            const std::uint32_t size = recordSize(line.length);
            const std::uint64_t inChunk = chunkEnd - line.at;
            std::uint64_t take = inChunk >= line.lookahead ? (inChunk - line.lookahead) / line.source : 0;
            if (take > line.count) take = line.count;
            const std::uint32_t byRoom = room >= forwardRoom ? (room - forwardRoom) / size + 1 : (first ? 1u : 0u);
            if (take > byRoom) take = byRoom;
            if (take == 0) break;
            const auto taken = static_cast<std::uint32_t>(take);
            pushRecords(pass, line.length, line.source, taken);
            room -= taken * size;
            pass.end += std::uint64_t{taken} * line.source;
            first = false;
            if (taken < line.count) {
                line.count -= taken;
                line.at = pass.end;
                break;
            }
            line.known = false;
        }
        assert(!first);  // a full chunk always holds the first line
        pass.lastChunkAt = chunkAt;
        pass.lastShift = shift;
        pass.lastFront = discarded;
        pass.moved = true;
    }
}

bool LineStore::endPassOver(PassOverScratch& scratch) {
    PassOverState& pass = scratch.pass;
    const ReadAhead& ahead = scratch.readAhead;
    pass.active = false;
    const Front front = frontOf(pass);
    if (!pass.moved || static_cast<std::int32_t>(front.recordAt - pass.foundEnd) < 0) return false;
    if (pass.start < ahead.fileOffset || pass.lastChunkAt + chunkBufferSize > ahead.endOffset()) return false;

    // The records of the store the walk stands in, decoded from its start offset: the
    // decoder gives the same lines from any line's start as it gave in the chunks the
    // loads read them from.
    const std::uint8_t* const raw = ahead.data() + (pass.start - ahead.fileOffset);
    const std::uint64_t rawLength = ahead.endOffset() - pass.start;
    firstPos = endPos = areaStart;
    bytesUsed = 0;
    lineCount = 0;
    std::uint64_t rawPosition = 0;
    for (std::uint32_t r = pass.front; r != pass.back; ++r) {
        const RecordRun& run = pass.runs[r & runMask];
        for (std::uint32_t k = 0; k < run.count; ++k) {
            const std::uint64_t left = rawLength - rawPosition;
            const auto window = static_cast<std::uint16_t>(left < chunkBufferSize ? left : chunkBufferSize);
            std::uint16_t readPosition = 0;
            std::uint8_t n = 0, s = 0;
            const bool decoded = decodeForwardInto(raw + rawPosition, window, false, readPosition,
                                                   area.data() + endPos.offset + 2, n, s);
            assert(decoded && n == run.length && s == run.source);
            (void)decoded;
            placeAtBack(n, s);
            rawPosition += readPosition;
        }
    }
    assert(rawPosition == pass.end - pass.start && bytesUsed == pass.storeTotal - front.storeAt);
    startOffset = pass.start;
    endOffset = pass.end;
    byteShift = pass.lastShift;
    frontShift = pass.lastFront;
    // The chunk the last of those loads read.
    std::memcpy(chunk.data(), ahead.data() + (pass.lastChunkAt - ahead.fileOffset), chunkBufferSize);
    chunkLength = chunkBufferSize;
    edgeChunk = false;
    clearOutsideRecords();
    return true;
}

}  // namespace store
