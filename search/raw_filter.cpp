// The raw-byte filter: the needle's two rarest bytes are compared 16, 32 or 64 places at
// a time, by the widest steps the processor has, and only where both agree is the whole
// needle compared.
#include "search/raw_filter.h"

#include "platform/ascii.h"
#include "store/byte_scan.h"

#if defined(QEL_X86_STEPS)
#include <immintrin.h>
#endif

namespace search {

namespace {

using platform::ascii::blank;
using platform::ascii::tab;

constexpr bool isCapital(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }

// How common a byte is in text and logs, higher for more common; bytes outside
// printable ASCII count as rare.
int commonness(std::uint8_t b) {
    if (b == ' ') return 100;
    if (b >= 'a' && b <= 'z') {
        static constexpr int letters[26] = {82, 15, 28, 43, 95, 22, 20, 61, 70, 2,  8, 40, 24,
                                            67, 75, 19, 1,  60, 63, 91, 28, 10, 24, 2, 20, 1};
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

constexpr bool isBlankOrTab(std::uint8_t b) { return b == blank || b == tab; }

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

namespace {

// The probes' bytes as the wide compares take them: a folded capital is compared with
// the file's byte with its 20h bit set, which lets a few other bytes through ('[' for
// '{' and the like); the full compare then turns them away. Only the wide steps take
// them, so a build of the portable loops alone leaves them unused.
struct Probes {
    std::uint8_t a, b, orA, orB;
};

[[maybe_unused]] Probes probesOf(const RawNeedle& needle) {
    const std::uint8_t a = needle.bytes[needle.firstProbe], b = needle.bytes[needle.secondProbe];
    const bool foldA = needle.foldLetters && isCapital(a), foldB = needle.foldLetters && isCapital(b);
    return {static_cast<std::uint8_t>(foldA ? a | 0x20 : a), static_cast<std::uint8_t>(foldB ? b | 0x20 : b),
            static_cast<std::uint8_t>(foldA ? 0x20 : 0), static_cast<std::uint8_t>(foldB ? 0x20 : 0)};
}

// From place i on, one place at a time: the tail of every width.
std::uint32_t findFrom(const std::uint8_t* bytes, std::uint32_t length, const RawNeedle& needle, std::uint32_t i) {
    const std::uint32_t last = length - needle.length;
    for (; i <= last; ++i)
        if (matchesAt(bytes + i, needle) && patternCanStandAt(bytes, length, i, needle)) return i;
    return length;
}

std::uint32_t findPortable(const std::uint8_t* bytes, std::uint32_t length, const RawNeedle& needle) {
    return findFrom(bytes, length, needle, 0);
}

#if defined(QEL_X86_STEPS)
__attribute__((target("sse2"))) std::uint32_t findSse2(const std::uint8_t* bytes, std::uint32_t length,
                                                       const RawNeedle& needle) {
    const std::uint32_t last = length - needle.length;
    const Probes p = probesOf(needle);
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(p.a)), wantB = _mm_set1_epi8(static_cast<char>(p.b));
    const __m128i orA = _mm_set1_epi8(static_cast<char>(p.orA)), orB = _mm_set1_epi8(static_cast<char>(p.orB));
    std::uint32_t i = 0;
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i va =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + needle.firstProbe)), orA);
        const __m128i vb =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + needle.secondProbe)), orB);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(va, wantA), _mm_cmpeq_epi8(vb, wantB))));
        while (mask != 0) {
            const std::uint32_t at = i + static_cast<std::uint32_t>(__builtin_ctz(mask));
            if (matchesAt(bytes + at, needle) && patternCanStandAt(bytes, length, at, needle)) return at;
            mask &= mask - 1;
        }
    }
    return findFrom(bytes, length, needle, i);
}

// Two steps of 32 places in one round, so that the loads run ahead of the compares.
__attribute__((target("avx2"))) std::uint32_t findAvx2(const std::uint8_t* bytes, std::uint32_t length,
                                                       const RawNeedle& needle) {
    const std::uint32_t last = length - needle.length;
    const Probes p = probesOf(needle);
    const __m256i wantA = _mm256_set1_epi8(static_cast<char>(p.a)), wantB = _mm256_set1_epi8(static_cast<char>(p.b));
    const __m256i orA = _mm256_set1_epi8(static_cast<char>(p.orA)), orB = _mm256_set1_epi8(static_cast<char>(p.orB));
    const std::uint8_t* const atA = bytes + needle.firstProbe;
    const std::uint8_t* const atB = bytes + needle.secondProbe;
    std::uint32_t i = 0;
    for (; i + 64 <= last + 1; i += 64) {
        const __m256i a0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(atA + i)), orA);
        const __m256i b0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(atB + i)), orB);
        const __m256i a1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(atA + i + 32)), orA);
        const __m256i b1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(atB + i + 32)), orB);
        const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(a0, wantA), _mm256_cmpeq_epi8(b0, wantB));
        const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(a1, wantA), _mm256_cmpeq_epi8(b1, wantB));
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any)) continue;
        std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                             static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
        while (mask != 0) {
            const std::uint32_t at = i + static_cast<std::uint32_t>(__builtin_ctzll(mask));
            if (matchesAt(bytes + at, needle) && patternCanStandAt(bytes, length, at, needle)) return at;
            mask &= mask - 1;
        }
    }
    return findFrom(bytes, length, needle, i);
}
#endif

using FindInBlock = std::uint32_t (*)(const std::uint8_t*, std::uint32_t, const RawNeedle&);

FindInBlock findBy(store::WideSteps steps) {
    switch (steps) {
#if defined(QEL_X86_STEPS)
    case store::WideSteps::avx2: return findAvx2;
    case store::WideSteps::sse2: return findSse2;
#endif
    default: return findPortable;
    }
}

}  // namespace

std::uint32_t findInBlockBy(store::WideSteps steps, const std::uint8_t* bytes, std::uint32_t length,
                            const RawNeedle& needle) {
    if (length < needle.length) return length;
    return findBy(steps)(bytes, length, needle);
}

std::uint32_t findInBlock(const std::uint8_t* bytes, std::uint32_t length, const RawNeedle& needle) {
    static const FindInBlock widest = findBy(store::widestSteps());
    if (length < needle.length) return length;
    return widest(bytes, length, needle);
}

std::uint32_t NeedleInBlocks::firstIn(const std::uint8_t* bytes, std::uint32_t length) const {
    return findInBlock(bytes, length, needle);
}

namespace {

// The first place from fromIndex on in the read-ahead where the needle may begin, or its
// length. Where its last block was searched as it was read and fromIndex lies before it, the
// places in the block are the ones that search found, and only those before it (the
// needle reaching into the block or not) are looked at here.
std::uint32_t firstPlace(const store::ReadAhead& ahead, std::uint32_t fromIndex, const RawNeedle& needle) {
    if (!ahead.searched || fromIndex > ahead.blockStart)
        return fromIndex + findInBlock(ahead.data() + fromIndex, ahead.length - fromIndex, needle);
    if (fromIndex < ahead.blockStart) {
        const std::uint32_t before = ahead.blockStart - fromIndex + needle.length - 1u;
        const std::uint32_t span = before < ahead.length - fromIndex ? before : ahead.length - fromIndex;
        const std::uint32_t hit = findInBlock(ahead.data() + fromIndex, span, needle);
        if (hit < span) return fromIndex + hit;
    }
    return ahead.searchedHit;
}

}  // namespace

bool scanAhead(store::LineStore& lines, store::PassOverScratch& scratch, const RawNeedle& needle,
               std::uint64_t& candidate, bool& passed) {
    store::ReadAhead& ahead = scratch.readAhead;
    platform::FileReader& reader = lines.fileReader();
    const std::uint64_t fileSize = lines.fileSize;
    const std::uint32_t overlap = needle.length - 1u;
    passed = false;
    // The blocks begun ahead go on being read only while the scan runs: the walk's own
    // loads read the same file, and it may be closed once the walk is over.
    struct Settle {
        platform::FileReader& reader;
        ~Settle() { reader.settleReads(); }
    } settle{reader};
    // What the read-ahead holds from an earlier scan of this walk is the file as it is.
    if (!ahead.holds(lines.endOffset) &&
        !store::readAheadAt(reader, lines.fileHandle, fileSize, lines.endOffset, ahead))
        return false;
    const bool passing = lines.beginPassOver(scratch);
    // A walk that cannot pass over the file yet scans about a block ahead, and goes on
    // by its own loads to where it scanned.
    if (!passing && ahead.endOffset() < fileSize && ahead.endOffset() - lines.endOffset < store::readAheadBlock / 2 &&
        !store::readAheadNext(reader, lines.fileHandle, fileSize, ahead))
        return false;
    std::uint64_t from = lines.endOffset;
    for (;;) {
        const std::uint32_t fromIndex = static_cast<std::uint32_t>(from - ahead.fileOffset);
        const std::uint32_t hit = firstPlace(ahead, fromIndex, needle) - fromIndex;
        if (hit < ahead.length - fromIndex) {
            // A walk that cannot pass over the file yet scans again after its next load,
            // by when it may.
            candidate = passing ? from + hit : lines.endOffset;
            if (passing) {
                lines.passOver(scratch, candidate);
                passed = lines.endPassOver(scratch);
            }
            return true;
        }
        if (ahead.endOffset() >= fileSize) {
            candidate = fileSize;
            return true;
        }
        // Every place a needle can begin in the read-ahead has been looked at.
        const std::uint64_t scanned = ahead.endOffset() > overlap ? ahead.endOffset() - overlap : 0;
        if (!passing) {
            candidate = lines.endOffset;
            return true;
        }
        lines.passOver(scratch, ahead.endOffset());
        from = scanned > from ? scanned : from;
        if (!store::readAheadNext(reader, lines.fileHandle, fileSize, ahead)) return false;
    }
}

}  // namespace search
