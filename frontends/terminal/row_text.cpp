// The row rule and the choice of charset.
#include "frontends/terminal/row_text.h"

#include <string_view>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace terminal {

namespace {

using platform::screenColumns;

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

bool sameLetters(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i]) return false;
    }
    return true;
}

bool namesUtf8(std::string_view charset) { return sameLetters(charset, "utf-8") || sameLetters(charset, "utf8"); }

// A locale name is language_territory.codeset@modifier; only the codeset matters here.
bool localeIsUtf8(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view codeset = locale.substr(dot + 1);
    return namesUtf8(codeset.substr(0, codeset.find('@')));
}

// Each byte's glyph as a character, read once from the PC's table as the program starts
// (the table itself is constant data, there before any code runs).
const std::array<char32_t, 256> glyphCharacters = [] {
    std::array<char32_t, 256> table{};
    for (int value = 0; value < 256; ++value)
        table[static_cast<std::size_t>(value)] =
            platform::readUtf8(platform::cp437Glyph(static_cast<std::uint8_t>(value)), 0).codePoint;
    return table;
}();

char32_t glyphOf(std::uint8_t byte) { return glyphCharacters[byte]; }

constexpr bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

void layOutCp437(const platform::Cell* row, int start, int end, LaidOutRow& out) {
    for (int column = start; column < end; ++column) {
        const auto at = static_cast<std::size_t>(column);
        out.cells[at] = {glyphOf(row[column].character), row[column].attribute};
        out.columnOf[at] = static_cast<std::uint8_t>(column);
    }
}

// The stretch start..end-1 as UTF-8; false, with out partly written, when it is not.
bool layOutUtf8(const platform::Cell* row, int start, int end, LaidOutRow& out) {
    char bytes[screenColumns];
    bool high = false;
    for (int column = start; column < end; ++column) {
        bytes[column - start] = static_cast<char>(row[column].character);
        high = high || row[column].character >= 0x80;
    }
    if (!high) return false;  // the same either way
    const std::string_view text(bytes, static_cast<std::size_t>(end - start));
    const std::uint8_t attribute = row[start].attribute;
    int column = start;
    const auto put = [&](char32_t character) {
        out.cells[static_cast<std::size_t>(column++)] = {character, attribute};
    };
    const auto place = [&](std::size_t from, std::size_t length) {
        for (std::size_t i = from; i < from + length; ++i)
            out.columnOf[static_cast<std::size_t>(start) + i] = static_cast<std::uint8_t>(column);
    };
    std::size_t position = 0;
    // The end of a character whose start lies before the stretch.
    while (position < text.size() && position + 1 < platform::utf8MaxLength &&
           isContinuation(static_cast<std::uint8_t>(text[position])))
        ++position;
    if (position > 0) {
        place(0, position);
        put(U' ');
    }
    while (position < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[position]);
        if (byte < 0x80) {
            place(position, 1);
            put(glyphOf(byte));
            ++position;
            continue;
        }
        const platform::Utf8Read read = platform::readUtf8(text, position);
        if (read.form == platform::Utf8Form::malformed) return false;
        place(position, read.length);
        position += read.length;
        if (read.form == platform::Utf8Form::cutShort) {  // the start of a character cut by the end
            put(U' ');
            continue;
        }
        // C1 controls are no text; sent to a terminal they would act.
        if (read.codePoint < 0xA0) return false;
        // Every character of two columns takes three bytes or four, so the row never
        // runs past its bytes.
        switch (terminalWidth(read.codePoint)) {
        case 0: break;  // a combining mark is not drawn: the cell before it stays as it is
        case 2:
            put(read.codePoint);
            put(wideRight);
            break;
        default: put(read.codePoint); break;
        }
    }
    while (column < end) put(U' ');
    return true;
}

}  // namespace

std::optional<Charset> charsetOf(const char* qelCharset, const char* lcAll, const char* lcCtype, const char* lang) {
    if (isSet(qelCharset)) {
        if (sameLetters(qelCharset, "cp437")) return Charset::cp437;
        if (namesUtf8(qelCharset)) return Charset::utf8;
        return std::nullopt;
    }
    for (const char* locale : {lcAll, lcCtype, lang})
        if (isSet(locale)) return localeIsUtf8(locale) ? Charset::utf8 : Charset::cp437;
    return Charset::cp437;
}

int terminalWidth(char32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x20D0 && c <= 0x20FF) ||
        (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF)
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

void restoreShownCharacters(const platform::Cell* row, int r, ShownCharacters& shown, LaidOutRow& out) {
    const std::size_t first = static_cast<std::size_t>(r * screenColumns);
    for (int column = 0; column < screenColumns; ++column) {
        const auto at = static_cast<std::size_t>(column);
        char32_t& character = shown[first + at];
        if (character == 0) continue;
        // Once the program has written something else there, the cell is its own.
        if (row[column].character != unshownCharacter) {
            character = 0;
            continue;
        }
        if (out.columnOf[at] != column || out.cells[at].character != U'?') continue;
        if (terminalWidth(character) != 2) {
            out.cells[at].character = character;
            continue;
        }
        // A wide character had a blank of the same attribute after it.
        const bool room = column + 1 < screenColumns && row[column + 1].attribute == row[column].attribute &&
                          out.columnOf[at + 1] == column + 1 && out.cells[at + 1].character == U' ';
        if (!room) continue;
        out.cells[at].character = character;
        out.cells[at + 1].character = wideRight;
    }
}

void layOutRow(const platform::Cell* row, Charset charset, LaidOutRow& out) {
    int start = 0;
    while (start < screenColumns) {
        int end = start + 1;
        while (end < screenColumns && row[end].attribute == row[start].attribute) ++end;
        if (charset != Charset::utf8 || !layOutUtf8(row, start, end, out)) layOutCp437(row, start, end, out);
        start = end;
    }
}

}  // namespace terminal
