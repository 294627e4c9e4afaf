// What goes beyond the PC program, asked for by the user in one place (QEL_EXTRAS): a
// list of words, each switching on one habit of today's pagers. With none of them the
// program is the PC's, key for key and byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct Extras {
    bool keys = false;    // less's keys, on keys the viewer ignores
    bool wheel = false;   // the mouse wheel scrolls the view and moves the menu's bar
    bool follow = false;  // Ctrl-End follows a growing file
    bool stop = false;    // a search shows how far it has come, and Esc or Ctrl-C stops it
    bool status = false;  // a readable size, where the view is, and a word for a failed search
    bool operator==(const Extras&) const = default;
};

struct ExtrasAsked {
    Extras extras;
    // The first word that names no extra, as it was written; empty when every word did.
    std::string refusedWord;
    [[nodiscard]] bool refused() const { return !refusedWord.empty(); }
};

// The words as the variable lists them: separated by commas, blanks or tabs, in any
// case of their letters; "all" stands for every word. Unset (nullptr) or empty asks for
// nothing.
[[nodiscard]] ExtrasAsked extrasOf(const char* variable);
[[nodiscard]] ExtrasAsked extrasOf(std::string_view words);

// The words there are, for the line that refuses one.
inline constexpr const char* extrasWords = "keys, wheel, follow, stop, status or all";

}  // namespace platform
