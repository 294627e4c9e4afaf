// Feeds arbitrary rows to the row rule under both charsets, with a QEL_CHARSET and a
// locale to choose between them and the characters a screen read back showed in the
// row's cells. Every cell the rule gives is a character a terminal draws as text, never
// one that would act (no control, no surrogate, no control of direction, no half of a
// wide one on its own), in the attribute of a cell of the row; its marks are marks; each
// PC column is shown at or left of its own place, in order; under CP437 every cell is
// its byte's glyph, in place. The characters read back are drawn by the same rule, and
// forgotten once their cell holds anything but '?'. The charset chosen is the one the
// variables name, compared without regard to case. The input as one line of printing
// becomes text of such characters too.
//
// The input: 80 bytes of the row, then 10 bytes of where its attribute changes (one bit
// per column), then QEL_CHARSET, LC_ALL, LC_CTYPE and LANG, each ended by a zero byte
// (one the input ends before is unset), then the characters read back, 4 bytes each: the
// column (bit 7 set: the cell no longer holds '?'), then the code point in 3 bytes, high
// byte first; one for the same column as the one before is a mark of that character.
#include <strings.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/row_text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

// Stops at the first check that fails, naming its line.
void check(bool condition, int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "row_text_fuzz: the check at line %d failed\n", line);
    std::abort();
}

using terminal::Charset;
using terminal::Drawn;

bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

bool namesUtf8(const std::string& name) {
    return strcasecmp(name.c_str(), "utf-8") == 0 || strcasecmp(name.c_str(), "utf8") == 0;
}

// The charset the variables name, read another way: by the C library's comparison.
std::optional<Charset> expectedCharset(const std::array<std::optional<std::string>, 4>& variables) {
    if (isSet(variables[0])) {
        if (strcasecmp(variables[0]->c_str(), "cp437") == 0) return Charset::cp437;
        if (namesUtf8(*variables[0])) return Charset::utf8;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < variables.size(); ++i) {
        if (!isSet(variables[i])) continue;
        const std::size_t dot = variables[i]->find('.');
        if (dot == std::string::npos) return Charset::cp437;
        const std::string codeset = variables[i]->substr(dot + 1);
        return namesUtf8(codeset.substr(0, codeset.find('@'))) ? Charset::utf8 : Charset::cp437;
    }
    return Charset::cp437;
}

// What every laid-out row must be, whatever its bytes.
void checkRow(const std::array<platform::Cell, platform::screenColumns>& row, const terminal::LaidOutRow& laid,
              Charset charset) {
    for (std::size_t column = 0; column < row.size(); ++column) {
        const terminal::GlyphCell cell = laid.cells[column];
        // Stretches keep their columns: a cell is in the attribute of the PC's cell there.
        check(cell.attribute == row[column].attribute);
        check(laid.columnOf[column] <= column);
        if (column > 0) check(laid.columnOf[column] >= laid.columnOf[column - 1]);
        const terminal::Marks& marks = laid.marks[column];
        check(marks.count <= terminal::maxMarks);
        for (std::size_t i = 0; i < marks.count; ++i) check(terminal::drawnAs(marks.codes[i]) == Drawn::mark);
        if (cell.character == terminal::wideRight) {
            check(column > 0 && laid.cells[column - 1].character != terminal::wideRight);
            check(terminal::drawnAs(laid.cells[column - 1].character) == Drawn::wide);
            check(laid.cells[column - 1].attribute == cell.attribute);
            check(marks.count == 0);
            continue;
        }
        const Drawn drawn = terminal::drawnAs(cell.character);
        check(drawn == Drawn::narrow || drawn == Drawn::wide || cell.character == terminal::standIn);
        if (drawn == Drawn::wide)
            check(column + 1 < row.size() && laid.cells[column + 1].character == terminal::wideRight);
        if (charset == Charset::cp437) {
            check(platform::readUtf8(platform::cp437Glyph(row[column].character), 0).codePoint == cell.character);
            check(laid.columnOf[column] == column);
            check(marks.count == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t columns = platform::screenColumns;
    std::array<platform::Cell, columns> row{};
    std::uint8_t attribute = 0x34;
    for (std::size_t column = 0; column < row.size(); ++column) {
        const std::size_t bit = row.size() + column / 8;
        if (bit < size && (data[bit] >> (column % 8) & 1) != 0) attribute = static_cast<std::uint8_t>(attribute + 0x11);
        row[column] = {column < size ? data[column] : static_cast<std::uint8_t>(' '), attribute};
    }

    std::size_t position = columns + columns / 8;
    std::array<std::optional<std::string>, 4> variables;
    for (std::optional<std::string>& variable : variables) {
        if (position >= size) break;
        std::string value;
        while (position < size && data[position] != 0) value += static_cast<char>(data[position++]);
        if (position < size) ++position;
        variable = value;
    }
    const auto pointer = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
    const std::optional<Charset> chosen =
        terminal::charsetOf(pointer(variables[0]), pointer(variables[1]), pointer(variables[2]), pointer(variables[3]));
    check(chosen == expectedCharset(variables));

    // The characters read back, on the page's last row.
    constexpr int shownRow = platform::screenRows - 1;
    const std::size_t rowStart = static_cast<std::size_t>(shownRow) * columns;
    terminal::ShownCharacters shown{};
    int previous = -1;
    for (; position + 4 <= size; position += 4) {
        const int column = (data[position] & 0x7F) % static_cast<int>(columns);
        const char32_t codePoint = static_cast<char32_t>(data[position + 1]) << 16 |
                                   static_cast<char32_t>(data[position + 2]) << 8 | data[position + 3];
        terminal::ShownCharacter& cell = shown[rowStart + static_cast<std::size_t>(column)];
        if (column == previous) cell.marks.add(codePoint);
        else if (codePoint != 0) cell.character = codePoint;
        previous = column;
        // The cell read back holds '?' unless the program has since written over it.
        if ((data[position] & 0x80) == 0) row[static_cast<std::size_t>(column)].character = terminal::unshownCharacter;
    }

    for (const Charset charset : {Charset::cp437, Charset::utf8}) {
        terminal::LaidOutRow laid;
        terminal::layOutRow(row.data(), charset, laid);
        checkRow(row, laid, charset);
        // A '?' laid out in its own column is drawn as what was shown there: itself when
        // it is a character of one column, a stand-in when it would act.
        std::array<bool, columns> inPlace{};
        for (std::size_t column = 0; column < columns; ++column)
            inPlace[column] = row[column].character == terminal::unshownCharacter && laid.columnOf[column] == column &&
                              laid.cells[column].character == U'?' && shown[rowStart + column].character != 0;
        terminal::ShownCharacters kept = shown;
        terminal::restoreShownCharacters(row.data(), shownRow, kept, laid);
        for (std::size_t column = 0; column < columns; ++column) {
            if (row[column].character != terminal::unshownCharacter)
                check(kept[rowStart + column] == terminal::ShownCharacter{});
            if (!inPlace[column]) continue;
            const char32_t was = shown[rowStart + column].character;
            const Drawn drawn = terminal::drawnAs(was);
            if (drawn == Drawn::narrow) check(laid.cells[column].character == was);
            else if (drawn != Drawn::wide) check(laid.cells[column].character == terminal::standIn);
        }
        checkRow(row, laid, Charset::utf8);

        // The whole input as one printed line, as the clipboard's text takes it: well-formed
        // UTF-8 of characters a terminal shows (marks and the selectors of looks among
        // them), never one that acts; under CP437 the glyphs of its bytes.
        const std::string_view line(reinterpret_cast<const char*>(data), size);
        const std::string text = terminal::lineAsText(line, charset);
        std::string glyphs;
        for (const char byte : line) glyphs += platform::cp437Glyph(static_cast<std::uint8_t>(byte));
        if (charset == Charset::cp437) check(text == glyphs);
        for (std::size_t at = 0; at < text.size();) {
            const platform::Utf8Read read = platform::readUtf8(text, at);
            check(read.form == platform::Utf8Form::character);
            const Drawn drawn = terminal::drawnAs(read.codePoint);
            check(drawn != Drawn::standIn || read.codePoint == terminal::standIn);
            at += read.length;
        }
    }
    return 0;
}
