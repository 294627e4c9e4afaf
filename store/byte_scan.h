// Word-wide scans for the few bytes the decoders act on: the line ends CR and LF and
// the tab. Everything else is copied as it stands, so the decoders find the next of
// these bytes sixteen at a time and move the run before it in one copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Which vector steps the build has: the 16-byte steps every x86-64 takes inline, and
// on x86 the wider ones compiled apart and chosen at run time. A build with
// QEL_PORTABLE_STEPS has neither, as on any other processor.
#if !defined(QEL_PORTABLE_STEPS) && defined(__SSE2__)
#define QEL_INLINE_SSE2 1
#include <emmintrin.h>
#endif
#if !defined(QEL_PORTABLE_STEPS) && (defined(__x86_64__) || defined(__i386__))
#define QEL_X86_STEPS 1
#endif

#include "store/line_buffer.h"

namespace store {

constexpr bool isLineEndOrTab(std::uint8_t b) { return b == lineFeed || b == carriageReturn || b == tab; }

// The offset of the first CR, LF or tab among the n bytes from p, or n when none.
inline std::size_t findLineEndOrTab(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(QEL_INLINE_SSE2)
    const __m128i lf = _mm_set1_epi8(lineFeed), cr = _mm_set1_epi8(carriageReturn), ht = _mm_set1_epi8(tab);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, ht));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i)
        if (isLineEndOrTab(p[i])) return i;
    return n;
}

// Going back from end (exclusive) over at most n bytes: how many bytes lie after the
// last CR or LF among them, or n when there is none; sawTab tells whether a tab is
// among those bytes.
inline std::size_t bytesAfterLastLineEnd(const std::uint8_t* end, std::size_t n, bool& sawTab) {
    std::size_t i = 0;
    sawTab = false;
#if defined(QEL_INLINE_SSE2)
    const __m128i lf = _mm_set1_epi8(lineFeed), cr = _mm_set1_epi8(carriageReturn), ht = _mm_set1_epi8(tab);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - i - 16));
        const unsigned ends =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        const unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ht)));
        if (ends != 0) {
            const unsigned last = 31u - static_cast<unsigned>(__builtin_clz(ends));  // highest line end
            sawTab = sawTab || (tabs >> last) != 0;
            return i + 15u - last;
        }
        sawTab = sawTab || tabs != 0;
    }
#endif
    for (; i < n; ++i) {
        const std::uint8_t b = end[-1 - static_cast<std::ptrdiff_t>(i)];
        if (isLineEnd(b)) return i;
        sawTab = sawTab || b == tab;
    }
    return n;
}

// The widths of step the wide scans can take. The build runs on any processor of its
// kind; the widest step this one has is chosen when the program starts.
enum class WideSteps : std::uint8_t { portable, sse2, avx2 };

// The widest steps this processor has.
[[nodiscard]] WideSteps widestSteps();
// Whether this processor can take them.
[[nodiscard]] bool canStep(WideSteps);

// One bit a byte, bit k of word w for byte 64 w + k: in any for CR, LF and tab, in tabs
// for tab, in returns for CR; over n bytes rounded up to whole words of 64, the bits at
// or past n clear. The bytes must be readable up to that rounding. By the given steps,
// or the widest there are.
struct MarkWords {
    std::uint64_t* any;
    std::uint64_t* tabs;
    std::uint64_t* returns;
};
void markLineEndsAndTabsBy(WideSteps, const std::uint8_t* bytes, std::uint32_t n, MarkWords);
void markLineEndsAndTabs(const std::uint8_t* bytes, std::uint32_t n, MarkWords);

// Copies n bytes from src to dst in reverse order: dst[0] = src[n - 1] and so on. The
// ranges must not overlap.
inline void reverseCopy(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, src + n - i - 8, 8);
        word = __builtin_bswap64(word);
        std::memcpy(dst + i, &word, 8);
    }
    for (; i < n; ++i) dst[i] = src[n - 1 - i];
}

}  // namespace store
