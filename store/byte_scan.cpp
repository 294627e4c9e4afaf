// The wide scans that come in more than one width, and the choice among them. Each width
// is compiled for its own instructions alone, so the program runs on any x86-64 and
// takes the widest step the processor it runs on has.
#include "store/byte_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QEL_WIDE_X86 1
#endif

namespace store {

namespace {

// Byte by byte, as the other widths must agree with.
void marksPortable(const std::uint8_t* bytes, std::uint32_t words, MarkWords out) {
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint64_t marks = 0, tabs = 0, pairs = 0;
        for (std::uint32_t k = 0; k < 64; ++k) {
            const std::uint8_t b = bytes[64 * w + k], next = bytes[64 * w + k + 1];
            marks |= static_cast<std::uint64_t>(isLineEndOrTab(b)) << k;
            tabs |= static_cast<std::uint64_t>(b == tab) << k;
            pairs |= static_cast<std::uint64_t>(isLineEnd(b) && next == lineEndPartner(b)) << k;
        }
        out.marks[w] = marks;
        out.tabs[w] = tabs;
        out.pairs[w] = pairs;
    }
}

// The wide steps give each word's LF, CR and tab bits; the pairs follow from them and
// the next word's first bits: a line end followed by the other line end.
struct WordBits {
    std::uint64_t lf, cr, tab;
};

inline void finishWord(MarkWords out, std::uint32_t w, WordBits bits, WordBits next) {
    const std::uint64_t ends = bits.lf | bits.cr;
    const std::uint64_t nextEnds = (ends >> 1) | ((next.lf | next.cr) << 63);
    const std::uint64_t nextCr = (bits.cr >> 1) | (next.cr << 63);
    out.marks[w] = ends | bits.tab;
    out.tabs[w] = bits.tab;
    out.pairs[w] = ends & nextEnds & (bits.cr ^ nextCr);
}

#if defined(QEL_WIDE_X86)
__attribute__((target("sse2"))) void marksSse2(const std::uint8_t* bytes, std::uint32_t words, MarkWords out) {
    const __m128i lf = _mm_set1_epi8(lineFeed), cr = _mm_set1_epi8(carriageReturn), ht = _mm_set1_epi8(tab);
    WordBits previous{};
    for (std::uint32_t w = 0; w <= words; ++w) {
        // One word past the last gives that word's pairs their next byte.
        WordBits bits{};
        for (std::uint32_t k = 0; k < (w < words ? 4u : 1u); ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * w + 16 * k));
            const unsigned shift = 16 * k;
            bits.lf |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << shift;
            bits.cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))} << shift;
            bits.tab |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ht)))} << shift;
        }
        if (w > 0) finishWord(out, w - 1, previous, bits);
        previous = bits;
    }
}

__attribute__((target("avx2"))) void marksAvx2(const std::uint8_t* bytes, std::uint32_t words, MarkWords out) {
    const __m256i lf = _mm256_set1_epi8(lineFeed), cr = _mm256_set1_epi8(carriageReturn), ht = _mm256_set1_epi8(tab);
    WordBits previous{};
    for (std::uint32_t w = 0; w < words; ++w) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w + 32));
        auto both = [](unsigned low, unsigned high) {
            return static_cast<std::uint64_t>(low) | static_cast<std::uint64_t>(high) << 32;
        };
        const WordBits bits{
            both(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf))),
                 static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)))),
            both(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr))),
                 static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))),
            both(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, ht))),
                 static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, ht))))};
        if (w > 0) finishWord(out, w - 1, previous, bits);
        previous = bits;
    }
    // The byte after the last word, for its last pair.
    const std::uint8_t after = bytes[64 * words];
    finishWord(out, words - 1, previous,
               {std::uint64_t{after == lineFeed}, std::uint64_t{after == carriageReturn}, 0});
}
#endif

using MarkBlock = void (*)(const std::uint8_t*, std::uint32_t, MarkWords);

MarkBlock marksBy(WideSteps steps) {
    switch (steps) {
#if defined(QEL_WIDE_X86)
    case WideSteps::avx2: return marksAvx2;
    case WideSteps::sse2: return marksSse2;
#endif
    default: return marksPortable;
    }
}

void markWith(MarkBlock mark, const std::uint8_t* bytes, std::uint32_t n, MarkWords out) {
    if (n == 0) return;
    const std::uint32_t words = (n + 63) / 64;
    mark(bytes, words, out);
    const std::uint32_t lastWord = words - 1, lastBit = (n - 1) % 64;
    // Nothing past n, and no pair at n - 1, whose next byte is not given.
    const std::uint64_t upTo = lastBit == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (lastBit + 1)) - 1;
    out.marks[lastWord] &= upTo;
    out.tabs[lastWord] &= upTo;
    out.pairs[lastWord] &= upTo & ~(std::uint64_t{1} << lastBit);
}

}  // namespace

bool canStep(WideSteps steps) {
#if defined(QEL_WIDE_X86)
    switch (steps) {
    case WideSteps::avx2: return __builtin_cpu_supports("avx2");
    case WideSteps::sse2: return __builtin_cpu_supports("sse2");
    case WideSteps::portable: return true;
    }
    return false;
#else
    return steps == WideSteps::portable;
#endif
}

WideSteps widestSteps() {
    static const WideSteps widest = canStep(WideSteps::avx2)   ? WideSteps::avx2
                                    : canStep(WideSteps::sse2) ? WideSteps::sse2
                                                               : WideSteps::portable;
    return widest;
}

void markLineEndsAndTabsBy(WideSteps steps, const std::uint8_t* bytes, std::uint32_t n, MarkWords out) {
    markWith(marksBy(steps), bytes, n, out);
}

void markLineEndsAndTabs(const std::uint8_t* bytes, std::uint32_t n, MarkWords out) {
    static const MarkBlock widest = marksBy(widestSteps());
    markWith(widest, bytes, n, out);
}

}  // namespace store
