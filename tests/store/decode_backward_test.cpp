// Backward line decoding on its own: line ends read from behind, the cut of long
// lines from their end, the in-place tab expansion of the reversed line and its 247
// limit, and the refusal to produce a line that may begin in the chunk before. The
// last test checks both decoders against each other on lines short of every limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "store/decode_backward.h"
#include "store/decode_forward.h"
#include "support/store_support.h"

namespace {

using namespace std::string_literals;
using storetest::Decoded;
using storetest::Line;

Decoded decodeChunkBackward(std::string_view chunk, bool edgeChunk) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const auto length = static_cast<std::uint16_t>(chunk.size());
    store::LineBuffer buffer;
    Decoded decoded;
    std::uint16_t r = length;
    for (;;) {
        const std::uint16_t before = r;
        if (!store::decodeBackward(bytes, length, edgeChunk, r, buffer)) {
            EXPECT_EQ(r, before) << "a refused line moved the read position";
            break;
        }
        EXPECT_EQ(before - r, buffer.sourceCount);
        EXPECT_LE(buffer.lineLength, 254);
        std::string text(reinterpret_cast<const char*>(buffer.characters.data()), buffer.lineLength);
        std::reverse(text.begin(), text.end());
        decoded.lines.push_back({text, buffer.sourceCount});
    }
    std::reverse(decoded.lines.begin(), decoded.lines.end());
    decoded.readPosition = r;
    return decoded;
}

std::string times(std::size_t n, char c) { return std::string(n, c); }

std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

TEST(DecodeBackward, ChunkAtTheFileStart) {
    const std::string l300 = letters(300);
    const std::string l250 = letters(120) + "\t" + letters(129);
    const struct {
        const char* name;
        std::string file;
        std::vector<Line> lines;
    } cases[] = {
        {"CR LF", "ab\r\n", {{"ab", 4}}},
        {"LF", "ab\n", {{"ab", 3}}},
        {"LF CR", "ab\n\r", {{"ab", 4}}},
        {"CR", "ab\r", {{"ab", 3}}},
        {"two lines, the last first", "ab\r\ncd\r\n", {{"ab", 4}, {"cd", 4}}},
        {"a last line without a line end", "ab\nxyz", {{"ab", 3}, {"xyz", 3}}},
        {"CR LF as the file's first bytes", "\r\nx\n", {{"", 2}, {"x", 2}}},
        {"a lone LF as the file's first byte", "\nx\n", {{"", 1}, {"x", 2}}},
        {"CR CR LF read from behind", "\r\r\n", {{"", 1}, {"", 2}}},
        {"LF CR LF pairs from behind", "\n\r\n", {{"", 1}, {"", 2}}},
        {"300 characters after a line end are cut from the end",
         "\n" + l300 + "\r\n",
         {{"", 1}, {l300.substr(0, 47), 47}, {l300.substr(47), 255}}},
        {"300 characters at the file's start likewise",
         l300 + "\r\n",
         {{l300.substr(0, 47), 47}, {l300.substr(47), 255}}},
        {"253 characters give no empty line after them", letters(253) + "\r\n", {{letters(253), 255}}},
        {"a tab after one character", "a\tb", {{"a       b", 3}}},
        {"NUL and 1Ah are characters", "\0\x1A\n"s, {{"\0\x1A"s, 3}}},
        {"240 characters, a tab and 6 more make 254",
         letters(240) + "\t" + letters(6),
         {{letters(240) + times(8, ' ') + letters(6), 247}}},
        {"245 characters and two tabs make 249", letters(245) + "\t\t", {{letters(245) + "   \t", 247}}},
        {"40 tabs: 30 expanded, 10 kept", times(40, '\t'), {{times(240, ' ') + times(10, '\t'), 40}}},
        {"a tab in 250 characters stays", l250, {{l250, 250}}},
        {"a tab in 248 characters stays", letters(247) + "\t", {{letters(247) + "\t", 248}}},
        {"a tab expanded at 247 may reach 254",
         letters(120) + "\t" + letters(126),
         {{letters(120) + times(8, ' ') + letters(126), 247}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeChunkBackward(c.file, true);
        EXPECT_EQ(d.lines, c.lines);
        EXPECT_EQ(d.readPosition, 0) << "the file's first chunk is consumed whole";
    }
}

TEST(DecodeBackward, TabAtEveryColumn) {
    for (std::size_t column = 0; column < 16; ++column) {
        SCOPED_TRACE(column);
        const std::string before = letters(column);
        const std::size_t blanks = 8 - column % 8;
        const Decoded d = decodeChunkBackward("\n" + before + "\tZ\n", true);
        EXPECT_EQ(d.lines,
                  (std::vector<Line>{{"", 1}, {before + times(blanks, ' ') + "Z", static_cast<int>(column + 3)}}));
    }
}

// In a chunk that does not begin at the file's start, a line that may begin in the
// chunk before, and a line end whose partner may lie there, are not produced.
TEST(DecodeBackward, ChunkThatIsNotTheFirst) {
    const struct {
        const char* name;
        std::string chunk;
        std::vector<Line> lines;
        std::uint16_t stop;
    } cases[] = {
        {"the chunk's first byte in mid-line", "abc\nxy\n", {{"xy", 3}}, 4},
        {"a lone LF as the chunk's first byte", "\nxy\n", {{"xy", 3}}, 1},
        {"a lone CR as the chunk's first byte", "\rxy", {{"xy", 2}}, 1},
        {"a line end alone in the chunk", "\n", {}, 1},
        {"a line reaching the chunk's start is refused after its line end", "x\r\ny", {{"y", 1}}, 3},
        {"a line of 253 bytes ending the chunk is produced", "q" + letters(253), {{letters(253), 253}}, 1},
        {"an empty chunk", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeChunkBackward(c.chunk, false);
        EXPECT_EQ(d, (Decoded{c.lines, c.stop}));
    }
}

// On lines of at most 30 bytes no limit applies, so both decoders must make the same
// display lines of a whole file (source counts may differ only where a run of line
// ends pairs up differently from the two sides).
TEST(DecodeBothWays, ShortLinesGiveTheSameTexts) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const storetest::Bytes file = storetest::generateFile({seed, 4000 + seed * 97, 30, 15, 5});
        const auto length = static_cast<std::uint16_t>(file.size());
        store::LineBuffer buffer;
        std::vector<std::string> forward, backward;
        for (std::uint16_t r = 0; store::decodeForward(file.data(), length, true, r, buffer);)
            forward.emplace_back(reinterpret_cast<const char*>(buffer.characters.data()), buffer.lineLength);
        for (std::uint16_t r = length; store::decodeBackward(file.data(), length, true, r, buffer);) {
            std::string text(reinterpret_cast<const char*>(buffer.characters.data()), buffer.lineLength);
            backward.emplace_back(text.rbegin(), text.rend());
        }
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(forward, storetest::textsOf(storetest::referenceForward(file)));
    }
}

}  // namespace
