// The wide scans that come in more than one width, and the choice among them. Each width
// is compiled for its own instructions alone, so the program runs on any x86-64 and
// takes the widest step the processor it runs on has.
#include "store/byte_scan.h"

#if defined(QEL_X86_STEPS)
#include <immintrin.h>
#endif

namespace store {

namespace {

// Marks the line ends and tabs of a block as bit masks, 64 bytes to a word, by one of three
// interchangeable routines. Each of them works on whole words only and fills the same three
// arrays, so callers get the same bits whichever runs. marksBy maps a width to its routine, and
// canStep and widestSteps find out what the processor supports. The two public entry points round
// the length up to whole words, run a routine and then let clearPast remove the marks of bytes
// beyond the length.
void marksPortable(const std::uint8_t* bytes, std::uint32_t words, MarkWords out) {
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint64_t any = 0, tabs = 0, returns = 0;
        for (std::uint32_t k = 0; k < 64; ++k) {
            const std::uint8_t b = bytes[64 * w + k];
            // The cast to 64 bits comes before the shift, as k runs up to 63. A tab at byte 70
            // sets bit 6 of word 1, in any and in tabs.
            any |= static_cast<std::uint64_t>(isLineEndOrTab(b)) << k;
            tabs |= static_cast<std::uint64_t>(b == tab) << k;
            returns |= static_cast<std::uint64_t>(b == carriageReturn) << k;
        }
        out.any[w] = any;
        out.tabs[w] = tabs;
        out.returns[w] = returns;
    }
}

#if defined(QEL_X86_STEPS)
__attribute__((target("sse2"))) void marksSse2(const std::uint8_t* bytes, std::uint32_t words, MarkWords out) {
    const __m128i lf = _mm_set1_epi8(lineFeed), cr = _mm_set1_epi8(carriageReturn), ht = _mm_set1_epi8(tab);
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint64_t any = 0, tabs = 0, returns = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * w + 16 * k));
            const __m128i isTab = _mm_cmpeq_epi8(v, ht), isReturn = _mm_cmpeq_epi8(v, cr);
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), isReturn), isTab);
            const auto bitsOf = [&](__m128i m) {
                // Each compare yields 16 bits, and the four of them fill the word from the bottom:
                // k = 3 lands in bits 48 to 63.
                return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m))) << (16 * k);
            };
            any |= bitsOf(hit);
            tabs |= bitsOf(isTab);
            returns |= bitsOf(isReturn);
        }
        out.any[w] = any;
        out.tabs[w] = tabs;
        out.returns[w] = returns;
    }
}

// The 64 bits of two compares of 32 bytes.
__attribute__((target("avx2"))) inline std::uint64_t bitsOf(__m256i low, __m256i high) {
    // movemask returns a signed int, negative when byte 31 matches. Going through uint32_t keeps
    // that sign from spreading into the upper half, which belongs to the other 32 bytes.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

__attribute__((target("avx2"))) void marksAvx2(const std::uint8_t* bytes, std::uint32_t words, MarkWords out) {
    const __m256i lf = _mm256_set1_epi8(lineFeed), cr = _mm256_set1_epi8(carriageReturn), ht = _mm256_set1_epi8(tab);
    for (std::uint32_t w = 0; w < words; ++w) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w + 32));
        const __m256i tabA = _mm256_cmpeq_epi8(a, ht), tabB = _mm256_cmpeq_epi8(b, ht);
        const __m256i returnA = _mm256_cmpeq_epi8(a, cr), returnB = _mm256_cmpeq_epi8(b, cr);
        const __m256i hitA = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, lf), returnA), tabA);
        const __m256i hitB = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, lf), returnB), tabB);
        out.any[w] = bitsOf(hitA, hitB);
        out.tabs[w] = bitsOf(tabA, tabB);
        out.returns[w] = bitsOf(returnA, returnB);
    }
}
#endif

using MarkBlock = void (*)(const std::uint8_t*, std::uint32_t, MarkWords);

MarkBlock marksBy(WideSteps steps) {
    // The processor is not asked here: a width it lacks would run instructions it does not have,
    // so canStep must have agreed first. In a build without the x86 steps, every width falls to
    // the portable routine.
    switch (steps) {
#if defined(QEL_X86_STEPS)
    case WideSteps::avx2: return marksAvx2;
    case WideSteps::sse2: return marksSse2;
#endif
    default: return marksPortable;
    }
}

}  // namespace

bool canStep(WideSteps steps) {
#if defined(QEL_X86_STEPS)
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
    // Tried from widest to narrowest and kept in a static, so the processor is asked only on the
    // first call.
    static const WideSteps widest = canStep(WideSteps::avx2)   ? WideSteps::avx2
                                    : canStep(WideSteps::sse2) ? WideSteps::sse2
                                                               : WideSteps::portable;
    return widest;
}

namespace {

// The bits at or past n of the last word, where the block ends within it, are cleared.
void clearPast(std::uint32_t n, MarkWords out) {
    // With n a multiple of 64 there is no partial word, and index n / 64 would lie one past the
    // last word written. For n = 70, two words are written and kept is 3Fh, leaving bits 0 to 5 of
    // word 1.
    if (n % 64 == 0) return;
    const std::uint32_t last = n / 64;
    const std::uint64_t kept = (std::uint64_t{1} << (n % 64)) - 1;
    out.any[last] &= kept;
    out.tabs[last] &= kept;
    out.returns[last] &= kept;
}

}  // namespace

void markLineEndsAndTabsBy(WideSteps steps, const std::uint8_t* bytes, std::uint32_t n, MarkWords out) {
    marksBy(steps)(bytes, (n + 63) / 64, out);
    clearPast(n, out);
}

void markLineEndsAndTabs(const std::uint8_t* bytes, std::uint32_t n, MarkWords out) {
    // The routine is picked once and kept, so later calls cost one indirect call and no switch.
    static const MarkBlock widest = marksBy(widestSteps());
    widest(bytes, (n + 63) / 64, out);
    clearPast(n, out);
}

}  // namespace store
