/*
 * Turns UTF-8 bytes into code points and back, keeping no state between calls. The reader settles
 * the length from the lead byte, then checks and adds six bits per continuation byte. The writer
 * picks the shortest form, so a valid code point reads back unchanged.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace platform {

Utf8Read readUtf8(std::string_view text, std::size_t position) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[position + i]); };
    const std::uint8_t lead = byteAt(0);
    if (lead < 0x80) return {Utf8Form::character, lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The second byte's range is narrowed where the first would allow an overlong form,
    // a surrogate or a code point past U+10FFFF, so a start is known bad at once.
    std::uint8_t low = 0x80, high = 0xBF;
    // C0h and C1h are left out because they could only start overlong forms of code points below
    // 80h.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    const std::size_t available = text.size() - position;
    for (std::size_t i = 1; i < length; ++i) {
        // Bytes before the end are already checked, so E2h 82h is cut short with length 2, while
        // EDh A0h is malformed.
        if (i == available) return {Utf8Form::cutShort, 0, i};
        const std::uint8_t next = byteAt(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {};
        // For E2h 82h ACh the value grows from 2h to 82h to 20ACh.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {Utf8Form::character, codePoint, length};
}

// Sets only the bytes it counts and adds no terminator; the range of codePoint is not checked.
std::size_t writeUtf8(char32_t codePoint, char (&out)[utf8MaxLength]) {
    const auto put = [&](std::size_t i, char32_t bits) { out[i] = static_cast<char>(bits); };
    if (codePoint < 0x80) {
        put(0, codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        put(0, 0xC0 | (codePoint >> 6));
        put(1, 0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        put(0, 0xE0 | (codePoint >> 12));
        put(1, 0x80 | ((codePoint >> 6) & 0x3F));
        put(2, 0x80 | (codePoint & 0x3F));
        return 3;
    }
    put(0, 0xF0 | (codePoint >> 18));
    put(1, 0x80 | ((codePoint >> 12) & 0x3F));
    put(2, 0x80 | ((codePoint >> 6) & 0x3F));
    put(3, 0x80 | (codePoint & 0x3F));
    return 4;
}

}  // namespace platform
