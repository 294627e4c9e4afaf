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

namespace terminal {

struct Decoded {
    enum class Result { complete, partial, none };
    Result result = Result::none;
    std::uint16_t key = 0;     // scan code high, character low; when complete
    std::size_t length = 0;    // bytes the key took when complete; bytes to drop when none
};

// Decodes the first key in bytes. partial: the bytes so far begin a longer sequence and
// more may follow; none: the first length bytes are no key (an unknown sequence, or a
// character the PC cannot type) and are dropped. With moreMayFollow false, a partial
// sequence is taken as far as it goes: a lone Esc is Esc, Esc before a sequence that
// is not complete is Esc on its own, and a cut-off UTF-8 lead byte is an Alt key.
[[nodiscard]] Decoded decodeKey(std::string_view bytes, bool moreMayFollow);

}  // namespace terminal
