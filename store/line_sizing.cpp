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
inline std::uint32_t nextMark(const ReadAhead& ahead, std::uint32_t i, std::uint32_t reach) {
    const std::uint32_t words = (ahead.length + 63) / 64;
    std::uint32_t w = i / 64;
    if (w >= words) return ahead.length;
    std::uint64_t bits = ahead.marks()[w] & (~std::uint64_t{0} << (i % 64));
    while (bits == 0) {
        if (++w == words) return ahead.length;
        if (w * 64 >= reach) return w * 64;
        bits = ahead.marks()[w];
    }
    return w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
}

// How many of the view's bytes from the line end at t on are that same line end.
std::uint32_t sameEndsFrom(const ReadAhead& ahead, std::uint32_t t) {
    const bool isReturn = bitAt(ahead.returns(), t) != 0;
    const std::uint64_t *const any = ahead.marks(), *const tabs = ahead.tabs(), *const returns = ahead.returns();
    std::uint32_t i = t;
    while (i < ahead.length) {
        const std::uint32_t w = i / 64, shift = i % 64;
        const std::uint64_t same = isReturn ? returns[w] : any[w] & ~tabs[w] & ~returns[w];
        const std::uint64_t rest = ~(same >> shift);
        const std::uint32_t run = rest == 0 ? 64 - shift : static_cast<std::uint32_t>(__builtin_ctzll(rest));
        i += run;
        if (run < 64 - shift) break;
    }
    return (i < ahead.length ? i : ahead.length) - t;
}

}  // namespace

bool sizeLine(const ReadAhead& ahead, std::uint64_t at, SizedLine& line) {
    if (!ahead.holds(at)) return false;
    const std::uint32_t first = static_cast<std::uint32_t>(at - ahead.fileOffset);
    std::uint32_t i = first;
    std::uint32_t length = 0;
    line.at = at;
    line.count = 1;
    for (;;) {
        const std::uint32_t room = forwardLineLimit - length;
        const std::uint32_t t = nextMark(ahead, i, i + room);
        if (t - i >= room) {
            // Cut at the line's limit: the byte after it starts the next line.
            line.length = forwardLineLimit;
            line.source = static_cast<std::uint8_t>(i + room - first);
            line.lookahead = 0;
            return line.known = true;
        }
        if (t == ahead.length) return line.known = false;
        length += t - i;
        if (bitAt(ahead.tabs(), t) != 0) {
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
        if (t + 1 >= ahead.length) return line.known = false;
        line.length = static_cast<std::uint8_t>(length);
        if (pairsWithNext(ahead, t) != 0) {
            line.source = static_cast<std::uint8_t>(t + 2 - first);
            line.lookahead = 0;
            return line.known = true;
        }
        line.source = static_cast<std::uint8_t>(t + 1 - first);
        line.lookahead = 1;
        if (length == 0) {
            // An empty line of one byte: so is every one after it while the same byte
            // follows, the last of them unless its partner comes next.
            const std::uint32_t same = sameEndsFrom(ahead, t);
            const std::uint32_t after = t + same;
            line.count = same - 1 + (after < ahead.length && pairsWithNext(ahead, after - 1) == 0 ? 1u : 0u);
        }
        return line.known = true;
    }
}

}  // namespace store
