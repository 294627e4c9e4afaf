// Forward line decoding on its own: line ends in every order, tabs at every column,
// the 245 and 253 limits, and what happens at the end of a chunk that is and is not
// the file's last.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/decode_forward.h"
#include "support/store_support.h"

namespace {

using namespace std::string_literals;
using storetest::Decoded;
using storetest::Line;

// Decodes a chunk until the decoder gives no line, checking that every line moves
// the read position by exactly its source count and that a refusal leaves it alone.
Decoded decodeChunk(std::string_view chunk, bool edgeChunk) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const auto length = static_cast<std::uint16_t>(chunk.size());
    store::LineBuffer buffer;
    Decoded decoded;
    std::uint16_t r = 0;
    for (;;) {
        const std::uint16_t before = r;
        if (!store::decodeForward(bytes, length, edgeChunk, r, buffer)) {
            EXPECT_EQ(r, before) << "a refused line moved the read position";
            break;
        }
        EXPECT_EQ(r - before, buffer.sourceCount);
        EXPECT_LE(buffer.lineLength, 253);
        decoded.lines.push_back(
            {std::string(reinterpret_cast<const char*>(buffer.characters.data()), buffer.lineLength),
             buffer.sourceCount});
    }
    decoded.readPosition = r;
    return decoded;
}

std::string times(std::size_t n, char c) { return std::string(n, c); }

// A line of n distinct-looking characters, so that a cut in the wrong place shows.
std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

TEST(DecodeForward, FileLastChunk) {
    const std::string l246 = letters(246), l300 = letters(300), l253 = letters(253), l252 = letters(252);
    const struct {
        const char* name;
        std::string file;
        std::vector<Line> lines;
    } cases[] = {
        {"CR LF is one line end of two bytes", "ab\r\n", {{"ab", 4}}},
        {"LF CR likewise", "ab\n\r", {{"ab", 4}}},
        {"a lone CR, then the next line", "ab\rx", {{"ab", 3}, {"x", 1}}},
        {"a lone LF", "ab\nx", {{"ab", 3}, {"x", 1}}},
        {"CR CR LF is two empty lines", "\r\r\n", {{"", 1}, {"", 2}}},
        {"LF CR LF is two empty lines", "\n\r\n", {{"", 2}, {"", 1}}},
        {"LF LF is two", "\n\n", {{"", 1}, {"", 1}}},
        {"CR LF CR LF is two", "\r\n\r\n", {{"", 2}, {"", 2}}},
        {"LF CR CR LF is two", "\n\r\r\n", {{"", 2}, {"", 2}}},
        {"CR LF LF CR is two", "\r\n\n\r", {{"", 2}, {"", 2}}},
        {"a tab after one character", "a\tb", {{"a       b", 3}}},
        {"two tabs", "\t\tx\r\n", {{times(16, ' ') + "x", 5}}},
        {"NUL, 1Ah and Esc are characters",
         "a\0\x1A\x1B"
         "b\n"s,
         {{"a\0\x1A\x1B"
           "b"s,
           6}}},
        {"a tab at column 245 still expands", letters(245) + "\t!", {{letters(245) + "   !", 247}}},
        {"a tab at column 246 starts the next line", l246 + "\tyz\r\n", {{l246, 246}, {times(8, ' ') + "yz", 5}}},
        {"a tab at column 252 likewise", l252 + "\t", {{l252, 252}, {times(8, ' '), 1}}},
        {"300 characters are cut at 253", l300 + "\r\n", {{l300.substr(0, 253), 253}, {l300.substr(253), 49}}},
        {"253 characters leave the line end to an empty line", l253 + "\r\n", {{l253, 253}, {"", 2}}},
        {"252 characters keep their line end", l252 + "\r\n", {{l252, 254}}},
        {"tabs to 248 then characters to 253",
         times(31, '\t') + "abcdefg",
         {{times(248, ' ') + "abcde", 36}, {"fg", 2}}},
        {"the last line needs no line end", "x\nabc", {{"x", 2}, {"abc", 3}}},
        {"a final CR ends the last line", "abc\r", {{"abc", 4}}},
        {"a final LF alone is an empty line", "\n", {{"", 1}}},
        {"an empty chunk gives nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeChunk(c.file, true);
        EXPECT_EQ(d.lines, c.lines);
        EXPECT_EQ(d.readPosition, c.file.size()) << "the file's last chunk is consumed whole";
    }
}

TEST(DecodeForward, TabAtEveryColumn) {
    for (std::size_t column = 0; column < 16; ++column) {
        SCOPED_TRACE(column);
        const std::string before = letters(column);
        const std::size_t blanks = 8 - column % 8;
        const Decoded d = decodeChunk(before + "\tZ\n", true);
        EXPECT_EQ(d.lines, (std::vector<Line>{{before + times(blanks, ' ') + "Z", static_cast<int>(column + 3)}}));
    }
}

// In a chunk that is not the file's last, a line that may go on in the next chunk is
// not produced and its bytes stay unconsumed.
TEST(DecodeForward, ChunkThatIsNotTheLast) {
    const struct {
        const char* name;
        std::string chunk;
        std::vector<Line> lines;
        std::uint16_t stop;
    } cases[] = {
        {"an unfinished line", "abc", {}, 0},
        {"an unfinished line after a whole one", "x\nabc", {{"x", 2}}, 2},
        {"a CR whose LF may follow", "x\nabc\r", {{"x", 2}}, 2},
        {"an LF whose CR may follow", "abc\n", {}, 0},
        {"a whole pair at the chunk's end", "x\r\n", {{"x", 3}}, 3},
        {"a line cut at 253 right at the end", letters(253), {{letters(253), 253}}, 253},
        {"a tab put back at the end", letters(250) + "\t", {{letters(250), 250}}, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeChunk(c.chunk, false);
        EXPECT_EQ(d, (Decoded{c.lines, c.stop}));
    }
}

}  // namespace
