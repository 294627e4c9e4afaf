// The match test on its own: every occurrence counts (also after a partial match),
// only a to z are folded, bytes 80h to FFh are exact, the text's length is the
// line's length and not its first zero byte, and the pattern is never read past its
// 41-byte buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "search/pattern.h"
#include "search/search.h"

namespace {

using namespace std::string_literals;

// Runs the test on text with a pattern given without its terminator; in Find mode
// the pattern is given as readPattern stores it, a to z already folded.
bool holds(const std::string& text, const std::string& pattern, bool find) {
    std::string buffer = pattern + static_cast<char>(search::patternEnd);
    return search::textHoldsPattern(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    static_cast<std::uint8_t>(text.size()),
                                    reinterpret_cast<const std::uint8_t*>(buffer.data()), find);
}

constexpr bool find = true, scan = false;

TEST(SearchMatch, Cases) {
    const struct {
        const char* name;
        std::string text, pattern;
        bool find, expected;
    } cases[] = {
        {"the empty pattern matches an empty line", "", "", scan, true},
        {"the empty pattern matches any line", "abc", "", find, true},
        {"an empty line never matches a pattern", "", "A", find, false},
        {"a pattern ending on the line's last character", "xyzabc", "abc", scan, true},
        {"a pattern at the line's start", "abcxyz", "abc", scan, true},
        {"a pattern longer than the line", "ab", "abc", scan, false},
        {"a pattern running past the line's end", "xxab", "abc", scan, false},
        {"a match after a partial one of two", "aaab", "aab", scan, true},
        {"a match after a partial one, folded", "aAaB", "AAB", find, true},
        {"a match starting inside a partial one", "ababc", "abc", scan, true},
        {"a match whose start repeats inside it", "abaabab", "abab", scan, true},
        {"a partial match at the end only", "xxaa", "aab", scan, false},
        {"Find folds capitals in the middle", "xABCx", "ABC", find, true},
        {"Find folds mixed case", "AbC", "ABC", find, true},
        {"Find folds z and a, the ends of the range", "za", "ZA", find, true},
        {"Scan takes capitals only as capitals", "xABCx", "abc", scan, false},
        {"Scan takes mixed case only as typed", "AbC", "abc", scan, false},
        {"Scan finds the exact text", "xabcx", "abc", scan, true},
        {"Scan is exact for capitals too", "abc", "ABC", scan, false},
        {"Find leaves { alone", "[", "{", find, false},
        {"Find finds { as {", "{", "{", find, true},
        {"Find leaves ` alone", "@", "`", find, false},
        {"Find finds ` as `", "`", "`", find, true},
        {"Find leaves ~ alone", "^", "~", find, false},
        {"Find compares E9h exactly", "\xE9", "\xE9", find, true},
        {"Find does not fold E9h to C9h", "\xE9", "\xC9", find, false},
        {"Find does not take C9h for E9h", "\xC9", "\xE9", find, false},
        {"Scan compares E9h exactly", "\xC9\xE9", "\xE9", scan, true},
        {"Find does not fold FFh to DFh", "\xFF", "\xDF", find, false},
        {"zero bytes are characters of the line", "\0\0abc"s, "ABC", find, true},
        {"a zero byte does not end the line", "ab\0cd"s, "CD", find, true},
    };
    for (const auto& c : cases) EXPECT_EQ(holds(c.text, c.pattern, c.find), c.expected) << c.name;
}

TEST(SearchMatch, OnlyTheLinesLengthIsLookedAt) {
    // The characters after the line's length belong to the next record.
    const std::string bytes = "abcdef";
    const std::string pattern = "cde"s + static_cast<char>(search::patternEnd);
    const auto* text = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
    EXPECT_FALSE(search::textHoldsPattern(text, 4, p, false));
    EXPECT_TRUE(search::textHoldsPattern(text, 5, p, false));
}

TEST(SearchMatch, LongestLinesAndPatterns) {
    const std::string forty = "0123456789abcdefghij0123456789ABCDEFGHIJ";
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_TRUE(holds(std::string(214, 'x') + forty, forty, scan));
    EXPECT_TRUE(holds(std::string(251, 'x') + "abc", "abc", scan));
    EXPECT_FALSE(holds(std::string(252, 'x') + "ab", "abc", scan));
    EXPECT_TRUE(holds(std::string(254, 'x'), std::string(40, 'x'), scan));
    EXPECT_FALSE(holds(std::string(254, 'x'), std::string(39, 'x') + "y", scan));
}

TEST(SearchMatch, NeverReadsPastThePatternBuffer) {
    // A buffer of 41 bytes without a terminator, alone on the heap, so that a read
    // past it is caught by the sanitizer build and, without it, by the bytes after.
    constexpr std::size_t bufferSize = search::patternCapacity + 1;
    const auto pattern = std::make_unique<std::uint8_t[]>(bufferSize);
    for (std::size_t i = 0; i < bufferSize; ++i) pattern[i] = 'a';
    const std::string text(60, 'a');
    EXPECT_TRUE(search::textHoldsPattern(reinterpret_cast<const std::uint8_t*>(text.data()), 60, pattern.get(), false));
}

}  // namespace
