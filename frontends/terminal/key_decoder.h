// Turns the bytes a terminal sends for a key into the PC keyboard's codes. The
// sequences are data, grouped by terminal family, and the longest one wins; a lone
// Esc is told from the start of a sequence by the caller's short wait for more bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terminal {

struct Decoded {
    enum class Result { complete, partial, none };
    Result result = Result::none;
    std::uint16_t key = 0;     // scan code high, character low; when complete
    std::size_t length = 0;    // bytes the key took; when complete
};

// Decodes the first key in bytes. partial: the bytes so far begin a longer sequence
// and more may follow; none: nothing that starts there is a key (the caller drops a byte).
// With moreMayFollow false, a partial sequence is taken as far as it goes: a lone Esc
// is Esc, and Esc before a sequence that is not complete is Esc on its own.
[[nodiscard]] Decoded decodeKey(std::string_view bytes, bool moreMayFollow);

}  // namespace terminal
