// What a walk passing over the file works from: the mark bits of a read-ahead, by every
// width of step this processor has, and the display lines sized from them, which must
// be the forward decoder's lines, with the bytes each needs in its chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "store/byte_scan.h"
#include "store/decode_forward.h"
#include "store/pass_over.h"

namespace {

using store::WideSteps;

// Bytes where CR, LF and tab are common, in runs and in every order, with long
// stretches between them now and then.
std::string specialBytes(std::uint32_t seed, std::size_t size) {
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        const unsigned roll = random() % 100;
        if (roll < 12) bytes += '\n';
        else if (roll < 22) bytes += '\r';
        else if (roll < 30) bytes += '\t';
        else if (roll < 33) bytes += std::string(200 + random() % 400, 'w');
        else if (roll < 35) bytes += std::string(238 + random() % 16, 'k') + '\t';
        else bytes += static_cast<char>(random() % 3 == 0 ? random() % 256 : 'a' + random() % 26);
    }
    bytes.resize(size);
    return bytes;
}

std::vector<WideSteps> everyWidthHere() {
    std::vector<WideSteps> widths;
    for (const WideSteps steps : {WideSteps::portable, WideSteps::sse2, WideSteps::avx2})
        if (store::canStep(steps)) widths.push_back(steps);
    return widths;
}

TEST(PassOverMarks, EveryWidthMarksEachByteAsItIs) {
    for (const std::size_t size : {1u, 63u, 64u, 65u, 127u, 1000u, 4096u, 70001u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        // Marked bytes past the size must not be marked.
        const std::string bytes = specialBytes(static_cast<std::uint32_t>(size), size) + std::string(128, '\n');
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const std::size_t words = (size + 63) / 64;
        for (const WideSteps steps : everyWidthHere()) {
            SCOPED_TRACE("width " + std::to_string(static_cast<int>(steps)));
            std::vector<std::uint64_t> any(words + 1, ~0ull), tabs(words + 1, ~0ull), returns(words + 1, ~0ull);
            store::markLineEndsAndTabsBy(steps, data, static_cast<std::uint32_t>(size),
                                         {any.data(), tabs.data(), returns.data()});
            for (std::size_t i = 0; i < words * 64; ++i) {
                const std::uint8_t b = data[i];
                const bool inside = i < size;
                const auto bit = [&](const std::vector<std::uint64_t>& v) { return (v[i / 64] >> (i % 64)) & 1; };
                ASSERT_EQ(bit(any), inside && (b == '\n' || b == '\r' || b == '\t')) << "byte " << i;
                ASSERT_EQ(bit(tabs), inside && b == '\t') << "byte " << i;
                ASSERT_EQ(bit(returns), inside && b == '\r') << "byte " << i;
            }
            for (const auto* v : {&any, &tabs, &returns})
                EXPECT_EQ((*v)[words], ~0ull) << "a word past the bytes was written";
        }
    }
}

// The read-ahead's bytes as a chunk the forward decoder reads from a line's start.
struct Decoded {
    std::uint8_t length = 0, source = 0;
    bool given = false;
};

Decoded decodeIn(const std::string& bytes, std::size_t at, std::size_t chunkEnd) {
    Decoded d;
    std::uint16_t r = 0;
    d.given =
        store::decodeForwardInto(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                 static_cast<std::uint16_t>(chunkEnd - at), false, r, nullptr, d.length, d.source);
    return d;
}

// From the first byte on, every line sizeLine gives (each of a run in turn) is the line
// the decoder makes there in a chunk that ends right after the bytes the line needs,
// and the decoder gives no line in a chunk one byte shorter. Where sizeLine cannot
// settle a line, the read-ahead's end is within the bytes the decoder would need.
void expectDecoderLines(const std::string& bytes) {
    store::ReadAhead ahead;
    ASSERT_LE(bytes.size(), store::readAheadSize);
    std::copy(bytes.begin(), bytes.end(), ahead.data());
    ahead.fileOffset = 1000000;  // any offset: lines are found by file offset
    ahead.length = static_cast<std::uint32_t>(bytes.size());
    store::markLineEndsAndTabs(ahead.data(), ahead.length, ahead.markWordsAt(ahead.start));
    std::size_t at = 0, lines = 0;
    for (;;) {
        store::SizedLine line;
        if (!store::sizeLine(ahead, ahead.fileOffset + at, line)) {
            // Only a line the bytes may not hold whole is left unsettled: one takes at
            // most 254 bytes and the one after them.
            ASSERT_GT(at + 255, bytes.size()) << "at " << at << ": a line the bytes hold was not sized";
            break;
        }
        ASSERT_GE(line.count, 1u);
        for (std::uint32_t k = 0; k < line.count; ++k, ++lines) {
            const std::size_t need = at + line.source + line.lookahead;
            ASSERT_LE(need, bytes.size());
            const Decoded fits = decodeIn(bytes, at, need);
            ASSERT_TRUE(fits.given) << "at " << at << ": no line in a chunk of the bytes it needs";
            ASSERT_EQ(fits.length, line.length) << "at " << at;
            ASSERT_EQ(fits.source, line.source) << "at " << at;
            EXPECT_FALSE(decodeIn(bytes, at, need - 1).given) << "at " << at << ": needs fewer bytes than said";
            at += line.source;
        }
    }
    EXPECT_GT(lines, bytes.size() / 300) << "too few lines sized to show anything";
}

TEST(PassOverSizes, LinesAreTheDecodersWithTheBytesTheyNeed) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"every special byte in every order", specialBytes(7, 60000)},
        {"lines of every length up to 300, CR LF",
         [] {
             std::string s;
             for (int n = 0; s.size() < 90000; n = (n + 7) % 301) s += std::string(n, 'x') + "\r\n";
             return s;
         }()},
        {"tabs after 238 to 253 characters",
         [] {
             std::string s;
             for (int n = 238; s.size() < 60000; n = n == 253 ? 238 : n + 1) s += std::string(n, 'y') + "\t\tz\n";
             return s;
         }()},
        {"runs of empty lines of every form",
         [] {
             std::string s;
             for (int k = 0; s.size() < 60000; ++k)
                 s += std::string(1 + k % 97, "\n\r"[k % 2]) + (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n\r" : "a");
             return s;
         }()},
        {"LF alone", std::string(50000, '\n')},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        expectDecoderLines(bytes);
    }
}

}  // namespace
