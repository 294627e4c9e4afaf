// How a row of the PC's screen becomes the characters of a terminal row, and which of
// the two ways of reading its bytes the terminal is given.
//
// The PC's rows hold bytes, each shown as its code page 437 glyph. On a terminal whose
// locale is UTF-8, most text files are UTF-8 too, and their bytes from 80h up are parts
// of characters, not glyphs of their own. A stretch of a row in one attribute whose
// bytes from 80h up all belong to well-formed UTF-8 sequences is therefore drawn with
// each sequence as its character, the rest of the stretch moving left to close the gap
// and blanks filling its end in its attribute; any other stretch is drawn byte by byte
// in code page 437, so box drawing, binary files and Latin-1 text look as they always
// did. A sequence cut by either end of a stretch (a pan cuts a line's characters at the
// left edge, the right edge cuts them too) shows as one blank and does not turn the
// stretch back to code page 437. Stretches end where the attribute changes, so the
// fields of a screen laid out in colours keep their columns.
//
// How wide each character is, and which characters are marks that combine with the one
// before, comes from the C library's table for a UTF-8 locale (C.UTF-8), held in a
// locale object of its own so that the process's locale is not touched. A mark is sent
// after its character, in the same cell. A character that would act on the terminal
// instead of showing (a control of direction or of layout, a character that takes no
// column and is no mark, one the table does not know) is drawn as a stand-in, U+FFFD,
// in one column. Where the C library has no UTF-8 table, every stretch is drawn in code
// page 437.
#pragma once

#include <locale.h>
#include <wctype.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace terminal {

enum class Charset { cp437, utf8 };

// The charset asked for by QEL_CHARSET ("cp437", "utf-8" or "utf8", in any case), or,
// where it is not set or empty, by the locale: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, UTF-8 when its codeset says so. None for any other value
// of QEL_CHARSET.
[[nodiscard]] std::optional<Charset> charsetOf(const char* qelCharset, const char* lcAll, const char* lcCtype,
                                               const char* lang);

// How the row rule draws a character of a UTF-8 stretch.
enum class Drawn {
    narrow,   // in one column
    wide,     // in two
    mark,     // in no column of its own: sent after the character before, in its cell
    leftOut,  // not at all: the selectors of text or emoji looks, which some terminals
              // follow by making the character before them wider, others not
    standIn,  // as standIn, in one column, never as itself
};

// What is drawn for a character that would act on the terminal instead of showing.
inline constexpr char32_t standIn = U'\uFFFD';

// The C library's table of characters for one UTF-8 locale.
class CharacterTable {
public:
    // The table of the named locale, made for this object alone; known() is false where
    // the C library cannot make it.
    explicit CharacterTable(const char* localeName);
    ~CharacterTable();
    CharacterTable(const CharacterTable&) = delete;
    CharacterTable& operator=(const CharacterTable&) = delete;

    [[nodiscard]] bool known() const { return locale != locale_t{}; }
    // How the row rule draws the character. Without a table, every character from U+0080
    // up is a stand-in.
    [[nodiscard]] Drawn drawnAs(char32_t) const;
    // The columns a terminal that follows the same table gives the character: 0 for one
    // that takes none (a mark joins the cell before), 2 for a wide one, 1 for any other,
    // one the table does not know among them (and every one, without a table).
    [[nodiscard]] int terminalWidth(char32_t) const;

private:
    [[nodiscard]] int libraryWidth(char32_t) const;  // wcwidth's answer, -1 where it has none
    locale_t locale{};
    wctype_t combining{};
};

// The table of C.UTF-8, which glibc has built in; made once as the program starts.
[[nodiscard]] const CharacterTable& systemCharacters();
[[nodiscard]] inline Drawn drawnAs(char32_t c) { return systemCharacters().drawnAs(c); }
[[nodiscard]] inline int terminalWidth(char32_t c) { return systemCharacters().terminalWidth(c); }

// The marks sent after a cell's character; a character keeps its first maxMarks, the
// rest are left out (terminals keep no more than a few either).
inline constexpr std::size_t maxMarks = 4;
struct Marks {
    std::array<char32_t, maxMarks> codes{};
    std::uint8_t count = 0;
    void add(char32_t mark) {
        if (count < maxMarks) codes[count++] = mark;
    }
    bool operator==(const Marks&) const = default;
};

// One terminal cell of a row: the character it shows and the PC attribute it is drawn
// in (from firstShownStyle on, a style of the screen read back; see screen_writer.h). A
// wide character's second cell holds wideRight.
using Ink = std::uint16_t;
inline constexpr Ink firstShownStyle = 0x100;
struct GlyphCell {
    char32_t character = U' ';
    Ink attribute = platform::plainAttribute;
    bool operator==(const GlyphCell&) const = default;
};
inline constexpr char32_t wideRight = 0x110000;

struct LaidOutRow {
    std::array<GlyphCell, platform::screenColumns> cells{};
    // For each of the PC's columns, the terminal column its byte is shown in (or the
    // column of the character it is part of, or that a mark joins).
    std::array<std::uint8_t, platform::screenColumns> columnOf{};
    // The marks each cell's character is sent with.
    std::array<Marks, platform::screenColumns> marks{};
};

// Lays out one row of the PC's screen (screenColumns cells), by the given table of
// characters (the system's, unless a test gives another).
void layOutRow(const platform::Cell* row, Charset, LaidOutRow&, const CharacterTable& = systemCharacters());

// A line of the PC's bytes of any length as the text a terminal row would show it in
// one stretch: under UTF-8, a line whose bytes from 80h up all form well-formed
// characters as those characters (one that would act as the stand-in, the selectors of
// looks left out), any other line, and every line under CP437, as the glyphs of its
// bytes. What goes to the clipboard is the text the user saw.
[[nodiscard]] std::string lineAsText(std::string_view bytes, Charset, const CharacterTable& = systemCharacters());

// Characters with marks, each given a code of its own past every code point (and past
// wideRight), so that a model of the terminal's cells holds and compares such a cell
// as one character. A code means the same until clear().
class MarkedCharacters {
public:
    static constexpr char32_t firstCode = 0x110100;
    static constexpr std::size_t capacity = 8192;

    MarkedCharacters();
    [[nodiscard]] static bool isCode(char32_t c) { return c >= firstCode; }
    // The code of the character with these marks (marks.count > 0); the same code each
    // time until clear(). There is room for a page of new codes while roomForAPage().
    [[nodiscard]] char32_t codeOf(char32_t character, const Marks&);
    [[nodiscard]] bool roomForAPage() const { return entries.size() + platform::screenCells <= capacity; }
    void clear();
    // A character, or a code's character and marks, as UTF-8: appended, or its length.
    void append(std::string& out, char32_t) const;
    [[nodiscard]] int length(char32_t) const;

private:
    struct Entry {
        char32_t character = 0;
        Marks marks;
    };
    std::vector<Entry> entries;
    std::vector<std::uint16_t> slots;  // open addressing over the entries: 0 empty, else index + 1
};

// For each cell of a screen read back from the terminal, the character it showed, with
// its marks, where the PC's set has not got it (the cell then holds '?'), 0 elsewhere.
// While such a cell still holds its '?', it is drawn as that character again (a menu
// item written back after the bar leaves it looks as the script wrote it), as the row
// rule would draw it: a stand-in for one that would act, marks alone kept with it.
struct ShownCharacter {
    char32_t character = 0;
    Marks marks;
    bool operator==(const ShownCharacter&) const = default;
};
using ShownCharacters = std::array<ShownCharacter, platform::screenCells>;
inline constexpr std::uint8_t unshownCharacter = '?';

// Puts the characters shown back into a laid-out row (row number r of page), where its
// cells still hold '?' and were laid out in place; forgets those whose cell changed.
void restoreShownCharacters(const platform::Cell* row, int r, ShownCharacters&, LaidOutRow&);

}  // namespace terminal
