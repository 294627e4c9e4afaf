// Sizing display lines from the read-ahead's marks: the line the forward decoder would
// make from a place in the file, found from the bits of CR, LF and tab alone, and a run
// of equal empty lines as one.
#include "store/decode_forward.h"
#include "store/pass_over.h"

namespace store {

namespace {

// The index of the first marked byte at or after i, or length when there is none; or,
// where there is none before reach, some index at or past reach. A stretch with no
// line end (binary data, a sparse file's hole) is then read 253 bytes a line, not to
// the view's end each line.
inline std::uint32_t nextMark(const MarkView& view, std::uint32_t i, std::uint32_t reach) {
    const std::uint32_t words = (view.length + 63) / 64;
    std::uint32_t w = i / 64;
    if (w >= words) return view.length;
    std::uint64_t bits = view.any[w] & (~std::uint64_t{0} << (i % 64));
    while (bits == 0) {
        if (++w == words) return view.length;
        if (w * 64 >= reach) return w * 64;
        bits = view.any[w];
    }
    return w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
}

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

// The line from index first of the view, as sizeLine gives it, but for its offset.
bool sizeLineAt(const MarkView& view, std::uint32_t first, SizedLine& line) {
    if (first >= view.length) return false;
    std::uint32_t i = first;
    std::uint32_t length = 0;
    line.count = 1;
    for (;;) {
        const std::uint32_t room = forwardLineLimit - length;
        const std::uint32_t t = nextMark(view, i, i + room);
        if (t - i >= room) {
            // Cut at the line's limit: the byte after it starts the next line.
            line.length = forwardLineLimit;
            line.source = static_cast<std::uint8_t>(i + room - first);
            line.lookahead = 0;
            return line.known = true;
        }
        if (t == view.length) return line.known = false;
        length += t - i;
        if (bitAt(view.tabs, t) != 0) {
            if (length > forwardTabLimit) {
                // The tab starts the next line; it must lie in the chunk all the same.
                line.length = static_cast<std::uint8_t>(length);
                line.source = static_cast<std::uint8_t>(t - first);
                line.lookahead = 1;
                return line.known = true;
            }
            length += tabWidth - length % tabWidth;
            i = t + 1;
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

void sizeBlockLines(const MarkView& block, BlockLines& lines) {
    const std::uint32_t length = block.length;
    lines.count = 0;
    lines.first = lines.end = length;
    // The first byte after a line end that is no line end itself: a line starts there
    // however the lines before it were cut.
    std::uint32_t first = length;
    std::uint64_t carry = 0;
    for (std::uint32_t w = 0; w < (length + 63) / 64; ++w) {
        const std::uint64_t ends = block.any[w] & ~block.tabs[w];
        const std::uint64_t starts = ~ends & (ends << 1 | carry);
        carry = ends >> 63;
        if (starts != 0) {
            first = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(starts));
            break;
        }
    }
    if (first >= length) return;
    // The bits of the 64 bytes from j as one word.
    const auto bitsFrom = [](const std::uint64_t* words, std::uint32_t j) {
        const std::uint32_t shift = j % 64, word = j / 64;
        return words[word] >> shift | (words[word + 1] << 1) << (63 - shift);
    };
    std::uint32_t i = first, count = 0;
    while (count < BlockLines::capacity) {
        // Most lines end within 128 bytes with no tab in their first 64 and short of the
        // tab limit: sized from the marks of their bytes, as the walk's own fast steps
        // size them. The 192 bytes from i are the block's.
        if (i + 192 <= length) {
            std::uint64_t tabs = bitsFrom(block.tabs, i), returns = bitsFrom(block.returns, i);
            std::uint64_t ends = bitsFrom(block.any, i) & ~tabs;
            std::uint32_t base = 0;
            if (ends == 0 && tabs == 0) {
                tabs = bitsFrom(block.tabs, i + 64);
                returns = bitsFrom(block.returns, i + 64);
                ends = bitsFrom(block.any, i + 64) & ~tabs;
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
                    lines.runs[count++] = {1, static_cast<std::uint8_t>(characters),
                                           static_cast<std::uint8_t>(next - i), static_cast<std::uint8_t>(1 - paired)};
                    i = next;
                    continue;
                }
            }
        }
        SizedLine line;
        if (!sizeLineAt(block, i, line)) break;
        const std::uint32_t taken = line.count < 0xFFFFu ? line.count : 0xFFFFu;
        lines.runs[count++] = {static_cast<std::uint16_t>(taken), line.length, line.source, line.lookahead};
        i += taken * line.source;
    }
    lines.first = first;
    lines.end = i;
    lines.count = count;
}

}  // namespace store
