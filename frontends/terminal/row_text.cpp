// The row rule and the choice of charset.
#include "frontends/terminal/row_text.h"

#include <wchar.h>

#include <algorithm>
#include <cassert>
#include <string_view>

#include "platform/ascii.h"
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
        out.marks[at] = Marks{};
    }
}

// Characters that change the order or the lines in which a terminal shows the text
// after them (the controls of direction, the line and paragraph separators), and those
// that take no column and would hide between letters (the zero-width spaces and joiners,
// the word joiner and invisible operators, the byte order mark): whatever the C
// library's table says of them, they are never sent as themselves.
constexpr bool actsOrHides(char32_t c) {
    return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// The selectors of text and emoji looks.
constexpr bool selectsLook(char32_t c) { return c == 0xFE0E || c == 0xFE0F; }

// The stretch start..end-1 as UTF-8; false, with out partly written, when it is not.
bool layOutUtf8(const platform::Cell* row, int start, int end, const CharacterTable& table, LaidOutRow& out) {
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
        out.cells[static_cast<std::size_t>(column)] = {character, attribute};
        out.marks[static_cast<std::size_t>(column++)] = Marks{};
    };
    const auto place = [&](std::size_t from, std::size_t length, int at) {
        for (std::size_t i = from; i < from + length; ++i)
            out.columnOf[static_cast<std::size_t>(start) + i] = static_cast<std::uint8_t>(at);
    };
    // The cell of the character the next marks combine with, -1 for none; and whether
    // the cell before column is the blank of a character cut by the stretch's edge,
    // which its marks go with.
    int base = -1;
    bool cut = false;
    std::size_t position = 0;
    // The end of a character whose start lies before the stretch.
    while (position < text.size() && position + 1 < platform::utf8MaxLength &&
           isContinuation(static_cast<std::uint8_t>(text[position])))
        ++position;
    if (position > 0) {
        place(0, position, column);
        put(U' ');
        cut = true;
    }
    while (position < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[position]);
        if (byte < 0x80) {
            place(position, 1, column);
            base = column;
            cut = false;
            put(glyphOf(byte));
            ++position;
            continue;
        }
        const platform::Utf8Read read = platform::readUtf8(text, position);
        if (read.form == platform::Utf8Form::malformed) return false;
        if (read.form == platform::Utf8Form::cutShort) {  // the start of a character cut by the end
            place(position, read.length, column);
            position += read.length;
            put(U' ');
            continue;
        }
        // C1 controls are no text; sent to a terminal they would act.
        if (read.codePoint < 0xA0) return false;
        const Drawn drawn = table.drawnAs(read.codePoint);
        if (drawn == Drawn::mark || drawn == Drawn::leftOut) {
            // A mark with no character before it in the stretch belongs to one cut by the
            // edge: it goes with that one's blank, or is one blank itself. Every mark
            // takes two bytes or more, so the row never runs past its bytes.
            if (base < 0 && !cut) {
                place(position, read.length, column);
                put(U' ');
                cut = true;
            } else {
                place(position, read.length, base >= 0 ? base : column - 1);
                if (base >= 0 && drawn == Drawn::mark) out.marks[static_cast<std::size_t>(base)].add(read.codePoint);
            }
            position += read.length;
            continue;
        }
        place(position, read.length, column);
        position += read.length;
        base = column;
        cut = false;
        // Every character of two columns takes three bytes or four, so the row never
        // runs past its bytes.
        switch (drawn) {
        case Drawn::wide:
            put(read.codePoint);
            put(wideRight);
            break;
        case Drawn::standIn: put(standIn); break;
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

CharacterTable::CharacterTable(const char* localeName) {
    locale = newlocale(LC_CTYPE_MASK, localeName, locale_t{});
    if (known()) combining = wctype_l("combining", locale);
}

CharacterTable::~CharacterTable() {
    if (known()) freelocale(locale);
}

int CharacterTable::libraryWidth(char32_t c) const {
    // wcwidth reads the calling thread's locale, which is made this table's for the call
    // alone.
    const locale_t before = uselocale(locale);
    const int width = wcwidth(static_cast<wchar_t>(c));
    uselocale(before);
    return width;
}

Drawn CharacterTable::drawnAs(char32_t c) const {
    if (c < platform::ascii::blank || c == platform::ascii::del) return Drawn::standIn;
    if (c < 0x80) return Drawn::narrow;
    if (!known() || c < 0xA0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || actsOrHides(c)) return Drawn::standIn;
    if (selectsLook(c)) return Drawn::leftOut;
    switch (libraryWidth(c)) {
    case 1: return Drawn::narrow;
    case 2: return Drawn::wide;
    // Of the characters that take no column, only marks join the character before; the
    // rest (controls of format, tags, fillers) would show nothing or act.
    case 0:
        return combining != wctype_t{} && iswctype_l(static_cast<wint_t>(c), combining, locale) != 0 ? Drawn::mark
                                                                                                     : Drawn::standIn;
    // -1: a character the table does not know (unassigned, a control, a separator).
    default: return Drawn::standIn;
    }
}

int CharacterTable::terminalWidth(char32_t c) const {
    if (!known() || c > 0x10FFFF) return 1;
    const int width = libraryWidth(c);
    return width == 0 || width == 2 ? width : 1;
}

namespace {

// C.UTF-8 is in glibc itself from 2.35, and in every Debian before that.
const CharacterTable systemTable("C.UTF-8");

}  // namespace

const CharacterTable& systemCharacters() { return systemTable; }

MarkedCharacters::MarkedCharacters() : slots(2 * capacity) { entries.reserve(capacity); }

void MarkedCharacters::clear() {
    entries.clear();
    std::fill(slots.begin(), slots.end(), std::uint16_t{0});
}

char32_t MarkedCharacters::codeOf(char32_t character, const Marks& marks) {
    std::uint32_t hash = 2166136261u;
    const auto mix = [&](char32_t value) { hash = (hash ^ static_cast<std::uint32_t>(value)) * 16777619u; };
    mix(character);
    for (std::size_t i = 0; i < marks.count; ++i) mix(marks.codes[i]);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint16_t held = slots[slot];
        if (held == 0) {
            assert(entries.size() < capacity);
            entries.push_back(Entry{character, marks});
            slots[slot] = static_cast<std::uint16_t>(entries.size());
            return firstCode + static_cast<char32_t>(entries.size() - 1);
        }
        const Entry& entry = entries[held - 1u];
        if (entry.character == character && entry.marks == marks) return firstCode + static_cast<char32_t>(held - 1u);
    }
}

void MarkedCharacters::append(std::string& out, char32_t c) const {
    char bytes[platform::utf8MaxLength];
    if (!isCode(c)) {
        out.append(bytes, platform::writeUtf8(c, bytes));
        return;
    }
    const Entry& entry = entries[static_cast<std::size_t>(c - firstCode)];
    out.append(bytes, platform::writeUtf8(entry.character, bytes));
    for (std::size_t i = 0; i < entry.marks.count; ++i)
        out.append(bytes, platform::writeUtf8(entry.marks.codes[i], bytes));
}

int MarkedCharacters::length(char32_t c) const {
    const auto one = [](char32_t character) {
        return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
    };
    if (!isCode(c)) return one(c);
    const Entry& entry = entries[static_cast<std::size_t>(c - firstCode)];
    int total = one(entry.character);
    for (std::size_t i = 0; i < entry.marks.count; ++i) total += one(entry.marks.codes[i]);
    return total;
}

void restoreShownCharacters(const platform::Cell* row, int r, ShownCharacters& shown, LaidOutRow& out) {
    const std::size_t first = static_cast<std::size_t>(r * screenColumns);
    for (int column = 0; column < screenColumns; ++column) {
        const auto at = static_cast<std::size_t>(column);
        ShownCharacter& was = shown[first + at];
        if (was.character == 0) {
            if (was.marks.count != 0) was = ShownCharacter{};  // marks of no character are nothing
            continue;
        }
        // Once the program has written something else there, the cell is its own.
        if (row[column].character != unshownCharacter) {
            was = ShownCharacter{};
            continue;
        }
        if (out.columnOf[at] != column || out.cells[at].character != U'?') continue;
        // What the terminal showed comes from outside: it is drawn as the row rule draws
        // a character, never sent as one that would act.
        const Drawn drawn = drawnAs(was.character);
        Marks marks;
        for (std::size_t i = 0; i < was.marks.count && i < maxMarks; ++i)
            if (drawnAs(was.marks.codes[i]) == Drawn::mark) marks.add(was.marks.codes[i]);
        if (drawn != Drawn::wide) {
            out.cells[at].character = drawn == Drawn::narrow ? was.character : standIn;
            out.marks[at] = marks;
            continue;
        }
        // A wide character had a blank of the same attribute after it.
        const bool room = column + 1 < screenColumns && row[column + 1].attribute == row[column].attribute &&
                          out.columnOf[at + 1] == column + 1 && out.cells[at + 1].character == U' ';
        if (!room) continue;
        out.cells[at].character = was.character;
        out.marks[at] = marks;
        out.cells[at + 1].character = wideRight;
        out.marks[at + 1] = Marks{};
    }
}

namespace {

// The line as UTF-8 characters, or nothing when a byte from 80h up is no part of one
// (or a C1 control is, which would act).
std::optional<std::string> utf8TextOf(std::string_view bytes, const CharacterTable& table) {
    std::string text;
    char encoded[platform::utf8MaxLength];
    for (std::size_t position = 0; position < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[position]);
        if (byte < 0x80) {
            text.append(platform::cp437Glyph(byte));
            ++position;
            continue;
        }
        const platform::Utf8Read read = platform::readUtf8(bytes, position);
        if (read.form != platform::Utf8Form::character || read.codePoint < 0xA0) return std::nullopt;
        position += read.length;
        switch (table.drawnAs(read.codePoint)) {
        case Drawn::leftOut: break;
        case Drawn::standIn: text.append(encoded, platform::writeUtf8(standIn, encoded)); break;
        default: text.append(bytes.substr(position - read.length, read.length));
        }
    }
    return text;
}

}  // namespace

std::string lineAsText(std::string_view bytes, Charset charset, const CharacterTable& table) {
    if (charset == Charset::utf8 && table.known())
        if (std::optional<std::string> text = utf8TextOf(bytes, table)) return *text;
    std::string text;
    for (const char byte : bytes) text.append(platform::cp437Glyph(static_cast<std::uint8_t>(byte)));
    return text;
}

void layOutRow(const platform::Cell* row, Charset charset, LaidOutRow& out, const CharacterTable& table) {
    int start = 0;
    while (start < screenColumns) {
        int end = start + 1;
        while (end < screenColumns && row[end].attribute == row[start].attribute) ++end;
        // Without the C library's table the widths are not known: every stretch stays CP437.
        if (charset != Charset::utf8 || !table.known() || !layOutUtf8(row, start, end, table, out))
            layOutCp437(row, start, end, out);
        start = end;
    }
}

}  // namespace terminal
