// One UTF-8 character at a time: the forms a reader meets, and writing back.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/utf8.h"

namespace {

using platform::Utf8Form;

// One row of the table: the bytes to read and what readUtf8 must report for them. Rows that are
// not a character expect codePoint 0. Their length is 1 when malformed, and the number of bytes
// present when cut short, so F0 9F gives 2.
struct ReadCase {
    const char* name;
    std::string_view text;
    Utf8Form form;
    char32_t codePoint;
    std::size_t length;
};

TEST(Utf8, ReadsTheFormAtTheStart) {
    const ReadCase cases[] = {
        {"ascii", "A", Utf8Form::character, U'A', 1},
        {"two bytes", "\xC3\xA9", Utf8Form::character, U'é', 2},
        {"three bytes", "\xE2\x94\x80", Utf8Form::character, U'─', 3},
        {"four bytes", "\xF0\x9F\x98\x80", Utf8Form::character, U'\U0001F600', 4},
        {"highest", "\xF4\x8F\xBF\xBF", Utf8Form::character, U'\U0010FFFF', 4},
        {"only the first is read", "\xC3\xA9z", Utf8Form::character, U'é', 2},
        {"cut after the lead", "\xE2", Utf8Form::cutShort, 0, 1},
        {"cut after two of four", "\xF0\x9F", Utf8Form::cutShort, 0, 2},
        {"stray continuation", "\x80", Utf8Form::malformed, 0, 1},
        {"overlong two bytes", "\xC0\xAF", Utf8Form::malformed, 0, 1},
        {"overlong three bytes", "\xE0\x80\xAF", Utf8Form::malformed, 0, 1},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", Utf8Form::malformed, 0, 1},
        {"surrogate", "\xED\xA0\x80", Utf8Form::malformed, 0, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", Utf8Form::malformed, 0, 1},
        {"lead F5", "\xF5\x80\x80\x80", Utf8Form::malformed, 0, 1},
        {"continuation missing", "\xC3z", Utf8Form::malformed, 0, 1},
        {"bad third byte, not cut", "\xE2\x94z", Utf8Form::malformed, 0, 1},
        {"bad start is bad even when cut", "\xE0\x80", Utf8Form::malformed, 0, 1},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    for (const ReadCase& c : cases) {
        const platform::Utf8Read read = platform::readUtf8(c.text, 0);
        EXPECT_EQ(read.form, c.form) << c.name;
        EXPECT_EQ(read.codePoint, c.codePoint) << c.name;
        EXPECT_EQ(read.length, c.length) << c.name;
    }
}

TEST(Utf8, ReadsAtAPositionInsideTheText) {
    // The a is byte 0, the two bytes of é are 1 and 2, and the lone lead E2 is byte 3 with nothing
    // after it.
    const std::string_view text = "a\xC3\xA9\xE2";
    EXPECT_EQ(platform::readUtf8(text, 1).codePoint, U'é');
    EXPECT_EQ(platform::readUtf8(text, 3).form, Utf8Form::cutShort);
}

TEST(Utf8, WritesWhatItReadsBack) {
    // Both ends of each encoded length: up to 7Fh takes one byte, 7FFh two, FFFFh three and
    // 10FFFFh four.
    for (const char32_t codePoint :
         {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\U00010000', U'\U0010FFFF'}) {
        char bytes[platform::utf8MaxLength];
        const std::size_t length = platform::writeUtf8(codePoint, bytes);
        // The view takes its size from the returned length, not from a terminator, so U+0000 is
        // read back as one byte instead of as empty text.
        const platform::Utf8Read read = platform::readUtf8({bytes, length}, 0);
        EXPECT_EQ(read.form, Utf8Form::character) << std::hex << static_cast<unsigned>(codePoint);
        EXPECT_EQ(read.codePoint, codePoint);
        EXPECT_EQ(read.length, length);
    }
}

}  // namespace
