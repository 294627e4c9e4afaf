// Turns the bytes a terminal sends for a key into the PC keyboard's codes: the xterm,
// rxvt and Linux console forms of the cursor, editing and function keys with their
// Shift, Ctrl and Alt variants, Alt as an Esc prefix or as an 8-bit meta byte, control
// letters, the keypad in application mode, UTF-8 characters of the PC's set, and the
// character forms of xterm's modifyOtherKeys (CSI 27 ; m ; c ~) and of CSI c ; m u
// (kitty, foot). A lone Esc is told from the start of a sequence by the caller's short
// wait for more bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frontends/terminal/row_text.h"
#include "platform/utf8.h"

namespace terminal {

struct Decoded {
    enum class Result { complete, partial, none };
    Result result = Result::none;
    std::uint16_t key = 0;   // scan code high, character low; when complete
    std::size_t length = 0;  // bytes the key took when complete; bytes to drop when none
    // A character typed under UTF-8 is its typedBytes bytes in typed, each a key of its
    // own (scan code 0) and key the first of them; typedBytes is 0 for every other key.
    std::size_t typedBytes = 0;
    char typed[platform::utf8MaxLength] = {};
};

// Whether the bytes given may yet go on: more may follow while the terminal's burst is
// still arriving; none once it has stopped, so what was cut short is taken as it is.
enum class More { mayFollow, none };

// Decodes the first key in bytes. partial: the bytes so far begin a longer sequence and
// more may follow; none: the first length bytes are no key (an unknown sequence, or a
// character the PC cannot type) and are dropped. With More::none, a partial
// sequence is taken as far as it goes: a lone Esc is Esc, Esc before a sequence that
// is not complete is Esc on its own, and a cut-off UTF-8 lead byte is an Alt key.
// A UTF-8 character is its byte of the PC's set under cp437 (none where the set has
// not got it), and its own bytes under utf8, so that a search finds it in UTF-8 text;
// so is a character sent in the CSI 27 ; m ; c ~ and CSI c ; m u forms.
[[nodiscard]] Decoded decodeKey(std::string_view bytes, More more, Charset typed = Charset::cp437);

}  // namespace terminal
