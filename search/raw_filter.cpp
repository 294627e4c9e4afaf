// The raw-byte filter: the needle's two rarest bytes are compared sixteen places at
// a time, and only where both agree is the whole needle compared.
#include "search/raw_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search {

namespace {

constexpr std::uint8_t blank = 0x20;

constexpr bool isCapital(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }

// How common a byte is in text and logs, higher for more common; bytes outside
// printable ASCII count as rare.
int commonness(std::uint8_t b) {
    if (b == ' ') return 100;
    if (b >= 'a' && b <= 'z') {
        static constexpr int letters[26] = {82, 15, 28, 43, 95, 22, 20, 61, 70, 2,  8,  40, 24,
                                            67, 75, 19, 1,  60, 63, 91, 28, 10, 24, 2,  20, 1};
        return letters[b - 'a'];
    }
    if (b >= '0' && b <= '9') return 45;
    if (b >= 'A' && b <= 'Z') return 12;
    if (b == '.' || b == ':' || b == '-' || b == '/' || b == ',' || b == '=' || b == '_') return 35;
    if (b >= 0x21 && b <= 0x7E) return 8;
    return 0;
}

// In Find mode a capital in the needle stands for both cases, so its commonness is
// that of the small letter.
int needleCommonness(const RawNeedle& needle, std::uint8_t b) {
    return needle.foldLetters && isCapital(b) ? commonness(static_cast<std::uint8_t>(b | 0x20)) : commonness(b);
}

bool sameByte(std::uint8_t fileByte, std::uint8_t patternByte, bool foldLetters) {
    if (foldLetters) fileByte = foldLetter(fileByte);
    return fileByte == patternByte;
}

bool matchesAt(const std::uint8_t* at, const RawNeedle& needle) {
    for (std::uint8_t k = 0; k < needle.length; ++k)
        if (!sameByte(at[k], needle.bytes[k], needle.foldLetters)) return false;
    return true;
}

constexpr bool isBlankOrTab(std::uint8_t b) { return b == blank || b == 0x09; }

// Whether a run of blanks and tabs of the file can show as exactly `wanted` blanks
// (inside the pattern) or as at least `wanted` (at its ends, where the run may reach
// beyond the match). A tab shows as 1 to 8 blanks, by its column.
bool runCanShowAs(int blanks, int tabs, int wanted, bool atPatternEnd) {
    if (tabs == 0) return atPatternEnd ? blanks >= wanted : blanks == wanted;
    return atPatternEnd || (blanks + tabs <= wanted && wanted <= blanks + 8 * tabs);
}

// Whether the file's bytes around the needle found at `at` can make a display line
// holding the whole pattern, taking one side at a time outwards from the needle. What
// the block does not reach is taken as able to.
bool patternCanStandAt(const std::uint8_t* block, std::uint32_t length, std::uint32_t at, const RawNeedle& needle) {
    const bool fold = needle.foldLetters;
    for (const int direction : {1, -1}) {
        int i = direction > 0 ? needle.start + needle.length : needle.start - 1;  // in the pattern
        std::int64_t j = direction > 0 ? static_cast<std::int64_t>(at) + needle.length
                                       : static_cast<std::int64_t>(at) - 1;  // in the block
        while (i >= 0 && i < needle.patternLength) {
            if (j < 0 || j >= length) return true;
            if (needle.pattern[i] != blank) {
                if (!sameByte(block[j], needle.pattern[i], fold)) return false;
                i += direction;
                j += direction;
                continue;
            }
            int wanted = 0;
            while (i >= 0 && i < needle.patternLength && needle.pattern[i] == blank) {
                ++wanted;
                i += direction;
            }
            int blanks = 0, tabs = 0;
            while (j >= 0 && j < length && isBlankOrTab(block[j])) {
                (block[j] == blank ? blanks : tabs) += 1;
                j += direction;
            }
            if (j < 0 || j >= length) return true;
            const bool atPatternEnd = i < 0 || i >= needle.patternLength;
            if (!runCanShowAs(blanks, tabs, wanted, atPatternEnd)) return false;
        }
    }
    return true;
}

}  // namespace

bool makeNeedle(const std::uint8_t* pattern, bool foldLetters, RawNeedle& needle) {
    // The longest run between blanks.
    std::uint8_t bestStart = 0, bestLength = 0;
    for (std::uint8_t i = 0; i < patternCapacity && pattern[i] != patternEnd;) {
        if (pattern[i] == blank) {
            ++i;
            continue;
        }
        std::uint8_t j = i;
        while (j < patternCapacity && pattern[j] != patternEnd && pattern[j] != blank) ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = static_cast<std::uint8_t>(j - i);
        }
        i = j;
    }
    if (bestLength == 0) return false;
    needle = RawNeedle{};
    while (needle.patternLength < patternCapacity && pattern[needle.patternLength] != patternEnd) {
        needle.pattern[needle.patternLength] = pattern[needle.patternLength];
        ++needle.patternLength;
    }
    needle.start = bestStart;
    needle.length = bestLength;
    needle.foldLetters = foldLetters;
    for (std::uint8_t k = 0; k < bestLength; ++k) needle.bytes[k] = pattern[bestStart + k];
    // The rarest byte, then the rarest at another place.
    for (std::uint8_t k = 1; k < bestLength; ++k)
        if (needleCommonness(needle, needle.bytes[k]) < needleCommonness(needle, needle.bytes[needle.firstProbe]))
            needle.firstProbe = k;
    needle.secondProbe = needle.firstProbe == 0 ? static_cast<std::uint8_t>(bestLength - 1) : 0;
    for (std::uint8_t k = 0; k < bestLength; ++k)
        if (k != needle.firstProbe &&
            needleCommonness(needle, needle.bytes[k]) < needleCommonness(needle, needle.bytes[needle.secondProbe]))
            needle.secondProbe = k;
    return true;
}

std::uint32_t findInBlock(const std::uint8_t* bytes, std::uint32_t length, const RawNeedle& needle) {
    const std::uint32_t m = needle.length;
    if (length < m) return length;
    const std::uint32_t last = length - m;  // the last place a needle can begin
    const std::uint8_t a = needle.bytes[needle.firstProbe], b = needle.bytes[needle.secondProbe];
    // A folded capital is compared with the file's byte with its 20h bit set; that lets
    // a few other bytes through ('[' for '{' and the like), which the full compare
    // then turns away.
    const bool foldA = needle.foldLetters && isCapital(a), foldB = needle.foldLetters && isCapital(b);
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(foldA ? (a | 0x20) : a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(foldB ? (b | 0x20) : b));
    const __m128i orA = _mm_set1_epi8(foldA ? 0x20 : 0), orB = _mm_set1_epi8(foldB ? 0x20 : 0);
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i va = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + needle.firstProbe)), orA);
        const __m128i vb = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + needle.secondProbe)), orB);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(va, wantA), _mm_cmpeq_epi8(vb, wantB))));
        while (mask != 0) {
            const std::uint32_t at = i + static_cast<std::uint32_t>(__builtin_ctz(mask));
            if (matchesAt(bytes + at, needle) && patternCanStandAt(bytes, length, at, needle)) return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i)
        if (matchesAt(bytes + i, needle) && patternCanStandAt(bytes, length, i, needle)) return i;
    return length;
}

bool findInFile(platform::FileReader& reader, platform::FileHandle handle, std::uint64_t from, std::uint64_t fileSize,
                const RawNeedle& needle, store::ReadAhead& ahead, std::uint64_t& found) {
    // Blocks overlap by the needle's length less one, so no occurrence falls between.
    const std::uint32_t overlap = needle.length - 1u;
    std::uint64_t at = from;
    while (at < fileSize && fileSize - at >= needle.length) {
        const std::uint64_t rest = fileSize - at;
        const std::uint32_t asked = rest < store::readAheadSize ? static_cast<std::uint32_t>(rest) : store::readAheadSize;
        std::uint32_t delivered = 0;
        ahead.length = 0;
        if (!reader.readAt(handle, at, ahead.bytes.data(), asked, delivered)) return false;
        ahead.fileOffset = at;
        ahead.length = delivered;
        const std::uint32_t hit = findInBlock(ahead.bytes.data(), delivered, needle);
        if (hit < delivered) {
            found = at + hit;
            return true;
        }
        // A file that ends sooner than listed is left to the line-by-line walk, which
        // meets its end where the loads meet it.
        if (delivered < asked) return false;
        if (delivered <= overlap) break;
        at += delivered - overlap;
    }
    found = fileSize;
    return true;
}

}  // namespace search
