/*
 * Walks JSON text by recursive descent without building a tree: each call reads at the shared
 * position and moves it past what it took. The caller decides what comes next, asking for
 * punctuation with take, for words and strings it wants, and letting skipValue pass over the rest.
 * When string or skipValue fails, position may be left inside the broken value, so reading cannot
 * go on from there.
 */
#include "frontends/common/json_reader.h"

#include <cstring>

#include "platform/utf8.h"

namespace kitty_remote {

void JsonReader::skipSpace() {
    while (position < text.size() &&
           (text[position] == ' ' || text[position] == '\t' || text[position] == '\n' || text[position] == '\r'))
        ++position;
}

bool JsonReader::take(char c) {
    skipSpace();
    if (position < text.size() && text[position] == c) {
        ++position;
        return true;
    }
    return false;
}

bool JsonReader::takeWord(std::string_view word) {
    skipSpace();
    if (text.substr(position, word.size()) != word) return false;
    position += word.size();
    return true;
}

std::optional<std::string> JsonReader::string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (position < text.size()) {
        const char c = text[position++];
        if (c == '"') return out;
        // JSON carries controls only as escapes.
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last byte has nothing to escape.
        if (position >= text.size()) return std::nullopt;
        const char escaped = text[position++];
        switch (escaped) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            std::optional<char32_t> unit = hexUnit();
            if (!unit) return std::nullopt;
            char32_t codePoint = *unit;
            // Characters above 0xFFFF come as two escapes, a high half then a low one. D83D and
            // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF && text.substr(position, 2) == "\\u") {
                position += 2;
                const std::optional<char32_t> low = hexUnit();
                if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
            }
            // A surrogate left unpaired is no character.
            if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return std::nullopt;
            char encoded[platform::utf8MaxLength];
            out.append(encoded, platform::writeUtf8(codePoint, encoded));
            break;
        }
        default: return std::nullopt;
        }
    }
    // The text ended before the closing quote.
    return std::nullopt;
}

bool JsonReader::skipValue(int depth) {
    skipSpace();
    // The limit bounds the recursion, and with it the stack, for deeply nested input: the
    // outermost value is depth 0, and one at depth 33 is refused.
    if (position >= text.size() || depth > 32) return false;
    const char c = text[position];
    if (c == '"') return string().has_value();
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++position;
        // An empty container is settled here, because the loop below demands a value at once and
        // again after each comma; "[1,]" therefore fails.
        if (take(close)) return true;
        do {
            if (c == '{' && (!string() || !take(':'))) return false;
            if (!skipValue(depth + 1)) return false;
        } while (take(','));
        return take(close);
    }
    const std::size_t start = position;
    while (position < text.size() && std::strchr(",}] \t\r\n", text[position]) == nullptr) ++position;
    // A number or bare word ends at a delimiter or at a zero byte, which strchr finds as the
    // list's own terminator. Nothing read means the value is absent, as before the bracket in
    // "[1,]".
    return position > start;
}

std::optional<char32_t> JsonReader::hexUnit() {
    // Checked once for all four digits, so the loop reads without looking at the end again.
    if (position + 4 > text.size()) return std::nullopt;
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        const char h = text[position++];
        value <<= 4;
        if (h >= '0' && h <= '9') value |= static_cast<char32_t>(h - '0');
        else if (h >= 'a' && h <= 'f') value |= static_cast<char32_t>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') value |= static_cast<char32_t>(h - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

}  // namespace kitty_remote
