// The wide scans that come in more than one width, and the choice among them. Each width
// is compiled for its own instructions alone, so the program runs on any x86-64 and
// takes the widest step the processor it runs on has.
#include "store/byte_scan.h"

#if defined(QEL_X86_STEPS)
#include <immintrin.h>
#endif

namespace store {

namespace {

void marksPortable(const std::uint8_t* bytes, std::uint32_t words, std::uint64_t* marks) {
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint64_t bits = 0;
        for (std::uint32_t k = 0; k < 64; ++k)
            bits |= static_cast<std::uint64_t>(isLineEndOrTab(bytes[64 * w + k])) << k;
        marks[w] = bits;
    }
}

#if defined(QEL_X86_STEPS)
__attribute__((target("sse2"))) void marksSse2(const std::uint8_t* bytes, std::uint32_t words, std::uint64_t* marks) {
    const __m128i lf = _mm_set1_epi8(lineFeed), cr = _mm_set1_epi8(carriageReturn), ht = _mm_set1_epi8(tab);
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint64_t bits = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * w + 16 * k));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, ht));
            bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit))) << (16 * k);
        }
        marks[w] = bits;
    }
}

__attribute__((target("avx2"))) void marksAvx2(const std::uint8_t* bytes, std::uint32_t words, std::uint64_t* marks) {
    const __m256i lf = _mm256_set1_epi8(lineFeed), cr = _mm256_set1_epi8(carriageReturn), ht = _mm256_set1_epi8(tab);
    for (std::uint32_t w = 0; w < words; ++w) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w + 32));
        const __m256i hitA = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr)),
                                             _mm256_cmpeq_epi8(a, ht));
        const __m256i hitB = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(b, cr)),
                                             _mm256_cmpeq_epi8(b, ht));
        marks[w] = static_cast<std::uint32_t>(_mm256_movemask_epi8(hitA)) |
                   static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hitB))) << 32;
    }
}
#endif

using MarkBlock = void (*)(const std::uint8_t*, std::uint32_t, std::uint64_t*);

MarkBlock marksBy(WideSteps steps) {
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
    static const WideSteps widest = canStep(WideSteps::avx2)   ? WideSteps::avx2
                                    : canStep(WideSteps::sse2) ? WideSteps::sse2
                                                               : WideSteps::portable;
    return widest;
}

void markLineEndsAndTabsBy(WideSteps steps, const std::uint8_t* bytes, std::uint32_t n, std::uint64_t* marks) {
    const std::uint32_t words = (n + 63) / 64;
    marksBy(steps)(bytes, words, marks);
    if (n % 64 != 0) marks[words - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
}

void markLineEndsAndTabs(const std::uint8_t* bytes, std::uint32_t n, std::uint64_t* marks) {
    static const MarkBlock widest = marksBy(widestSteps());
    const std::uint32_t words = (n + 63) / 64;
    widest(bytes, words, marks);
    if (n % 64 != 0) marks[words - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
}

}  // namespace store
