// The about text: shown positioned on the viewer screen (F1) and as console lines
// when the program is started with nothing to do.
#pragma once

#include "platform/screen_text.h"

namespace viewer {

using namespace std::string_view_literals;

// Each move is split off its text, since a hex escape would swallow the letters after it.
inline constexpr platform::ScreenText AboutText =
    "\xFF\x01\x02"
    "QEL - a quick viewer for text files, and screen tools for scripts"
    "\xFF\x49\x02"
    "v0.92"
    "\xFF\x01\x04"
    "Views files of any size in a fixed window of memory, a page at a time."
    "\xFF\x01\x05"
    "Gives shell scripts a menu picker, a function-key wait and two effects."
    "\xFF\x01\x06"
    "Free to use, copy and pass on. It comes with no warranty of any kind;"
    "\xFF\x01\x07"
    "you use it at your own risk. Keep this notice with every copy."
    "\xFF\x01\x09"
    "Questions and reports: see the README that comes with QEL."
    "\xFF\x01\x10"
    "<ALT><P> toggles printer"
    "\xFF\x08\x18"
    "\x00"sv;

}  // namespace viewer
