// Sizing display lines from the read-ahead's marks: the line the forward decoder would
// make from a place in the file, found from the bits of CR, LF and tab alone, and a run
// of equal empty lines as one.
#include "store/decode_forward.h"
#include "store/pass_over.h"

namespace store {

namespace {

// How many of the view's bytes from the line end at t on are that same line end.
std::uint32_t sameEndsFrom(const MarkView& view, std::uint32_t t) {
    const bool isReturn = bitAt(view.returns, t) != 0;
    const std::uint64_t *const any = view.any, *const tabs = view.tabs, *const returns = view.returns;
    std::uint32_t i = t;
    while (i < view.length) {
        const std::uint32_t w = i / 64, shift = i % 64;
        const std::uint64_t same = isReturn ? returns[w] : any[w] & ~tabs[w] & ~returns[w];
        const std::uint64_t rest = ~(same >> shift);
        const std::uint32_t run = rest == 0 ? 64 - shift : static_cast<std::uint32_t>(__builtin_ctzll(rest));
        i += run;
        if (run < 64 - shift) break;
    }
    return (i < view.length ? i : view.length) - t;
}

// The line from index first of the view, as sizeLine gives it, but for its offset. The
// marks of the word it stands in are held in registers from mark to mark, so that a
// line thick with tabs costs a few instructions a tab.
inline __attribute__((always_inline)) bool sizeLineAt(const MarkView& view, std::uint32_t first, SizedLine& line) {
    if (first >= view.length) return false;
    const std::uint32_t words = (view.length + 63) / 64;
    std::uint32_t i = first;
    std::uint32_t length = 0;
    std::uint32_t w = i / 64;
    std::uint64_t bits = view.any[w] & (~std::uint64_t{0} << (i % 64)), tabWord = view.tabs[w];
    line.count = 1;
    for (;;) {
        const std::uint32_t room = forwardLineLimit - length;
        // The next mark, or the view's length where there is none; or, where there is
        // none before the cut, some index at or past it.
        std::uint32_t t;
        for (;;) {
            if (bits != 0) {
                t = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
                break;
            }
            if (++w == words) {
                t = view.length;
                break;
            }
            if (w * 64 >= i + room) {
                t = w * 64;
                break;
            }
            bits = view.any[w];
            tabWord = view.tabs[w];
        }
        if (t - i >= room) {
            // Cut at the line's limit: the byte after it starts the next line.
            line.length = forwardLineLimit;
            line.source = static_cast<std::uint8_t>(i + room - first);
            line.lookahead = 0;
            return line.known = true;
        }
        if (t == view.length) return line.known = false;
        length += t - i;
        if ((tabWord >> (t % 64) & 1u) != 0) {
            if (length > forwardTabLimit) {
                // The tab starts the next line; it must lie in the chunk all the same.
                line.length = static_cast<std::uint8_t>(length);
                line.source = static_cast<std::uint8_t>(t - first);
                line.lookahead = 1;
                return line.known = true;
            }
            length += tabWidth - length % tabWidth;
            i = t + 1;
            bits &= bits - 1;
            // The tabs that follow in the word while the line stays short of the tab
            // limit (and so of the cut): after a tab the column is a multiple of eight,
            // so each adds eight and the whole eights of the characters before it.
            while (bits != 0) {
                const std::uint32_t u = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
                const std::uint32_t gap = u - i;
                if ((tabWord >> (u % 64) & 1u) == 0 || length + gap > forwardTabLimit) break;
                length += (gap & ~7u) + tabWidth;
                i = u + 1;
                bits &= bits - 1;
            }
            continue;
        }
        // A line end, and the byte after it, which may be its partner.
        if (t + 1 >= view.length) return line.known = false;
        line.length = static_cast<std::uint8_t>(length);
        if (pairsWithNext(view, t) != 0) {
            line.source = static_cast<std::uint8_t>(t + 2 - first);
            line.lookahead = 0;
            return line.known = true;
        }
        line.source = static_cast<std::uint8_t>(t + 1 - first);
        line.lookahead = 1;
        if (length == 0) {
            // An empty line of one byte: so is every one after it while the same byte
            // follows, the last of them unless its partner comes next.
            const std::uint32_t same = sameEndsFrom(view, t);
            const std::uint32_t after = t + same;
            line.count = same - 1 + (after < view.length && pairsWithNext(view, after - 1) == 0 ? 1u : 0u);
        }
        return line.known = true;
    }
}

}  // namespace

bool sizeLine(const ReadAhead& ahead, std::uint64_t at, SizedLine& line) {
    if (!ahead.holds(at)) return false;
    line.at = at;
    return sizeLineAt(ahead.view(), static_cast<std::uint32_t>(at - ahead.fileOffset), line);
}

// Takes the lines from index i on while they lie in words of no tab (from i on), not the
// block's last, each then of as many characters as bytes before its line end, which
// pairs with the byte after it where that is its partner. Stops at an empty line of one
// byte (a run may begin there), a line that reaches the cut, a word with a tab, and when
// the lines are full; i and count move past the lines taken.
__attribute__((noinline)) void takeUntabbedLines(const MarkView& block, std::uint32_t& i, std::uint32_t& count,
                                                 BlockLines& lines) {
    // The marks in registers: a run's byte stores may alias anything, the view too.
    const std::uint64_t *const anyMarks = block.any, *const tabMarks = block.tabs, *const returnMarks = block.returns;
    const std::uint32_t words = (block.length + 63) / 64;
    std::uint32_t at = i, taken = count;
    std::uint32_t w = at / 64;
    if ((tabMarks[w] & (~std::uint64_t{0} << (at % 64))) != 0) return;
    std::uint64_t any = anyMarks[w], returns = returnMarks[w];
    std::uint64_t bits = any & (~std::uint64_t{0} << (at % 64));
    while (w + 1 < words) {
        while (bits != 0) {
            const std::uint32_t shift = static_cast<std::uint32_t>(__builtin_ctzll(bits));
            const std::uint32_t t = w * 64 + shift;
            const std::uint32_t paired =
                shift < 63
                    ? static_cast<std::uint32_t>(any >> (shift + 1) & (returns >> shift ^ returns >> (shift + 1))) & 1u
                    : pairsWithNext(block, t);
            const std::uint32_t characters = t - at;
            if (characters + paired - 1 >= forwardLineLimit - 1 || taken == BlockLines::capacity) {
                i = at;
                count = taken;
                return;
            }
            lines.runs[taken++] = SizedRun::of(1, characters, characters + 1 + paired, 1 - paired);
            at = t + 1 + paired;
            bits &= bits - 1;
            if (paired != 0) bits &= bits - 1;
        }
        // No mark left in the word: the line goes on in the next, alike, while it falls
        // short of the cut.
        if ((w + 1) * 64 - at >= forwardLineLimit) break;
        ++w;
        if (tabMarks[w] != 0) break;
        any = anyMarks[w];
        returns = returnMarks[w];
        bits = any & (at > w * 64 ? ~std::uint64_t{0} << (at % 64) : ~std::uint64_t{0});
    }
    i = at;
    count = taken;
}

void sizeBlockLines(const MarkView& block, BlockLines& lines) {
    const std::uint32_t length = block.length;
    // The marks in registers: a run's byte stores may alias anything, the view too.
    const std::uint64_t *const anyMarks = block.any, *const tabMarks = block.tabs, *const returnMarks = block.returns;
    lines.count = 0;
    lines.end = 0;
    if (length == 0) return;
    // The bits of the 64 bytes from j as one word.
    const auto bitsFrom = [](const std::uint64_t* words, std::uint32_t j) {
        const std::uint32_t shift = j % 64, word = j / 64;
        return words[word] >> shift | (words[word + 1] << 1) << (63 - shift);
    };
    const std::uint32_t words = (length + 63) / 64;
    std::uint32_t i = 0, count = 0;
    // Words of no tab are looked for only in a block where few words hold one: in one
    // thick with them the looking costs more than it saves.
    std::uint32_t tabbedWords = 0;
    for (std::uint32_t k = 0; k < words; ++k) tabbedWords += tabMarks[k] != 0 ? 1u : 0u;
    const bool plain = tabbedWords * 8 < words;
    // The word where they were last looked for and none taken.
    std::uint32_t triedWord = words;
    while (count < BlockLines::capacity) {
        if (plain && i / 64 != triedWord) {
            const std::uint32_t before = count;
            takeUntabbedLines(block, i, count, lines);
            if (count == BlockLines::capacity) break;
            if (count == before) triedWord = i / 64;
        }
        // Most lines end within 128 bytes with no tab in their first 64 and short of the
        // tab limit: sized from the marks of their bytes, as the walk's own fast steps
        // size them. The 192 bytes from i are the block's.
        if (i + 192 <= length) {
            std::uint64_t tabs = bitsFrom(tabMarks, i), returns = bitsFrom(returnMarks, i);
            std::uint64_t ends = bitsFrom(anyMarks, i) & ~tabs;
            std::uint32_t base = 0;
            if (ends == 0 && tabs == 0) {
                tabs = bitsFrom(tabMarks, i + 64);
                returns = bitsFrom(returnMarks, i + 64);
                ends = bitsFrom(anyMarks, i + 64) & ~tabs;
                base = 64;
            }
            if (ends != 0) {
                const std::uint32_t e = static_cast<std::uint32_t>(__builtin_ctzll(ends));
                const std::uint32_t t = i + base + e;
                const std::uint32_t paired =
                    e < 63 ? static_cast<std::uint32_t>(ends >> (e + 1) & (returns >> e ^ returns >> (e + 1))) & 1u
                           : pairsWithNext(block, t);
                // A tab at byte at of the window, column base + at + extra, takes
                // 8 - (base + at + extra) % 8 columns for its byte.
                std::uint64_t left = tabs & ((std::uint64_t{1} << e) - 1);
                std::uint32_t extra = 0;
                for (; left != 0; left &= left - 1)
                    extra += ~(base + static_cast<std::uint32_t>(__builtin_ctzll(left)) + extra) & 7u;
                const std::uint32_t characters = base + e + extra;
                // An empty line of one byte may begin a run, and a line that reaches the
                // tab limit may be cut: both are sized in full below.
                if (characters + paired - 1 < forwardTabLimit) {
                    const std::uint32_t next = t + 1 + paired;
                    lines.runs[count++] = SizedRun::of(1, characters, next - i, 1 - paired);
                    i = next;
                    continue;
                }
            }
        }
        SizedLine line;
        if (!sizeLineAt(block, i, line)) break;
        const std::uint32_t taken = line.count < SizedRun::maxCount ? line.count : SizedRun::maxCount;
        lines.runs[count++] = SizedRun::of(taken, line.length, line.source, line.lookahead);
        i += taken * line.source;
    }
    lines.end = i;
    lines.count = count;
}

}  // namespace store
