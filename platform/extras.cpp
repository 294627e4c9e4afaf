// The words of QEL_EXTRAS.
#include "platform/extras.h"

#include <cctype>

namespace platform {

namespace {

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Only word is lowered, so name must be given in lower case: "KEYS" matches "keys".
bool sameWord(std::string_view word, std::string_view name) {
    if (word.size() != name.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != name[i]) return false;
    return true;
}

// Switches on the extra the word names; false when it names none.
bool take(std::string_view word, Extras& extras) {
    const bool all = sameWord(word, "all");
    bool known = all;
    // Flags are set here and never cleared, so words add up from call to call and a repeated one
    // changes nothing.
    const auto check = [&](std::string_view name, bool& flag) {
        if (all || sameWord(word, name)) flag = known = true;
    };
    check("keys", extras.keys);
    check("wheel", extras.wheel);
    check("follow", extras.follow);
    check("stop", extras.stop);
    check("status", extras.status);
    return known;
}

}  // namespace

// A string_view must not be built from a null pointer, so nullptr is answered before the
// conversion.
ExtrasAsked extrasOf(const char* variable) {
    return variable == nullptr ? ExtrasAsked{} : extrasOf(std::string_view(variable));
}

ExtrasAsked extrasOf(std::string_view words) {
    ExtrasAsked asked;
    std::size_t i = 0;
    while (i < words.size()) {
        // Runs of separators are skipped one by one, so "keys,, wheel" gives two words and take
        // never gets an empty one.
        if (isSeparator(words[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < words.size() && !isSeparator(words[end])) ++end;
        const std::string_view word = words.substr(i, end - i);
        // One unknown word drops the extras already switched on: "keys,foo" returns none of them,
        // with "foo" as the refused word.
        if (!take(word, asked.extras)) return ExtrasAsked{Extras{}, std::string(word)};
        i = end;
    }
    return asked;
}

}  // namespace platform
