// UTF-8 read and written one character at a time: the terminal's keys, the screens
// read back and the simulator's screen files all pass through here.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

constexpr std::size_t utf8MaxLength = 4;

enum class Utf8Form {
    character,  // a well-formed sequence
    cutShort,   // a well-formed start that the text ends inside
    malformed,  // anything else: a stray continuation, an overlong form, a surrogate, past U+10FFFF
};

struct Utf8Read {
    Utf8Form form = Utf8Form::malformed;
    char32_t codePoint = 0;  // a character's; 0 otherwise
    std::size_t length = 1;  // the character's bytes, the bytes of a start cut short, or 1
};

// Reads the sequence that starts at text[position]; position is inside the text.
[[nodiscard]] Utf8Read readUtf8(std::string_view text, std::size_t position);

// Writes a code point (below U+110000, no surrogate) and returns how many bytes it took.
std::size_t writeUtf8(char32_t codePoint, char (&out)[utf8MaxLength]);

}  // namespace platform
