// Outside text escaped for a message.
#include "frontends/common/outside_text.h"

namespace outside_text {

std::string escaped(std::string_view bytes, std::size_t limit) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    // The limit counts input bytes, not characters written: each escaped byte grows to four, so
    // the result can be longer than the limit.
    const std::string_view shown = bytes.substr(0, limit);
    std::string text;
    text.reserve(shown.size());
    for (const char c : shown) {
        // Where char is signed, a byte such as 0xE9 would be negative and index before hexDigits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
            continue;
        }
        text += "\\x";
        text += hexDigits[byte >> 4];
        text += hexDigits[byte & 0xF];
    }
    if (shown.size() < bytes.size()) text += "...";
    return text;
}

}  // namespace outside_text
