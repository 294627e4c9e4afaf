// A small reader of JSON text, enough for kitty's replies to its remote control: it steps
// through one value at a time and keeps nothing but its place in the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kitty_remote {

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text(text) {}

    void skipSpace();
    // Takes the character c after any blanks; false, and nothing taken, when another comes.
    bool take(char c);
    // Takes a bare word (true, false, null) after any blanks.
    bool takeWord(std::string_view word);
    // A string with its escapes undone, in UTF-8; none for one that is not well formed,
    // a raw control or a surrogate left unpaired among them.
    std::optional<std::string> string();
    // Any value, read and dropped; false for one that is not well formed or nests too deep.
    bool skipValue(int depth = 0);

private:
    std::optional<char32_t> hexUnit();

    std::string_view text;
    std::size_t position = 0;
};

}  // namespace kitty_remote
