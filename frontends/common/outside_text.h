// Text from outside the program as a message shows it. A file's name, a variable's
// value, a file's bytes or another program's answer may hold any byte, and a message
// goes to a terminal: an escape or a control among them would act there (move the
// cursor, clear the screen, set the window's title) instead of being read. Every front
// end shows such text only through this one routine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace outside_text {

// The bytes with each one that is not printable ASCII, and the backslash that begins
// the escapes, written as \xNN in upper-case hex ("a\x1B[2J" for a, ESC, [2J), so that
// nothing in them acts on a terminal and the text reads back unambiguously. At most
// limit bytes are shown; when more were given, "..." follows the ones shown.
[[nodiscard]] std::string escaped(std::string_view bytes, std::size_t limit = std::string_view::npos);

}  // namespace outside_text
