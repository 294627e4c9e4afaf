// The row rule: which stretches of a PC row are drawn as UTF-8 and how, and the
// choice of charset from QEL_CHARSET and the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "frontends/terminal/row_text.h"
#include "platform/utf8.h"

namespace {

using terminal::Charset;

struct Stretch {
    std::string bytes;
    std::uint8_t attribute = 0x34;
};

// A row of the given stretches, blanks in the last one's attribute to column 79.
std::array<platform::Cell, 80> rowOf(const std::vector<Stretch>& stretches) {
    std::array<platform::Cell, 80> row{};
    std::size_t column = 0;
    for (const Stretch& stretch : stretches)
        for (const char byte : stretch.bytes) row[column++] = {static_cast<std::uint8_t>(byte), stretch.attribute};
    for (; column < row.size(); ++column) row[column] = {' ', stretches.back().attribute};
    return row;
}

// What the terminal shows of the laid-out row, as UTF-8 (each cell's character and then
// its marks), without the trailing blanks.
std::string shownText(const terminal::LaidOutRow& laid) {
    std::string text;
    char bytes[platform::utf8MaxLength];
    for (std::size_t column = 0; column < laid.cells.size(); ++column) {
        if (laid.cells[column].character == terminal::wideRight) continue;
        text.append(bytes, platform::writeUtf8(laid.cells[column].character, bytes));
        const terminal::Marks& marks = laid.marks[column];
        for (std::size_t i = 0; i < marks.count; ++i) text.append(bytes, platform::writeUtf8(marks.codes[i], bytes));
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The terminal columns up to the last cell that is not a blank.
int columnsTaken(const terminal::LaidOutRow& laid) {
    int columns = static_cast<int>(laid.cells.size());
    while (columns > 0 && laid.cells[static_cast<std::size_t>(columns - 1)].character == U' ') --columns;
    return columns;
}

TEST(RowText, StretchesWhoseHighBytesAreAllUtf8AreDrawnAsCharacters) {
    const std::string eighty(78, 'a');
    const struct {
        const char* what;
        std::string bytes;
        std::string utf8, cp437;
        int columns = -1;  // the columns the UTF-8 text takes, where it matters
    } cases[] = {
        {"well-formed", "caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x8E\x89!", "café € 5 🎉!", "caf├⌐ Γé¼ 5 ≡ƒÄë!"},
        {"plain ASCII and controls", "a\x01z", "a☺z", "a☺z"},
        {"Latin-1", "caf\xE9 au lait", "cafΘ au lait", "cafΘ au lait"},
        {"box art", "\xC9\xCD\xCD\xBB \xB3", "╔══╗ │", "╔══╗ │"},
        {"one stray byte spoils the stretch", "caf\xC3\xA9 \xE9", "caf├⌐ Θ", "caf├⌐ Θ"},
        {"overlong two bytes", "\xC0\xAF", "└»", "└»"},
        {"overlong three bytes", "\xE0\x80\xAF", "αÇ»", "αÇ»"},
        {"surrogate", "\xED\xA0\x80", "φáÇ", "φáÇ"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "⌠ÉÇÇ", "⌠ÉÇÇ"},
        {"C1 control", "x\xC2\x85y", "x┬ày", "x┬ày"},
        {"cut by the left edge", "\xA9 caf\xC3\xA9", "  café", "⌐ caf├⌐"},
        {"a wide character cut by the left edge", "\xB8\xAD!", " !", "╕¡!"},
        {"four continuation bytes are no cut", "\x80\x80\x80\x80", "ÇÇÇÇ", "ÇÇÇÇ"},
        {"cut by the right edge", eighty + "\xE2\x82", eighty, eighty + "Γé"},
        {"wide characters", "\xE4\xB8\xAD\xE6\x96\x87 ok", "中文 ok", "Σ╕¡µûç ok", 7},
        {"emoji are wide", "\xF0\x9F\x9A\x80!", "🚀!", "≡ƒÜÇ!", 3},
        {"a combining mark joins its character", "e\xCC\x81t\xC3\xA9", "e\u0301té", "e╠üt├⌐", 3},
        {"a character keeps four marks",
         "a\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81"
         "b",
         "a\u0301\u0301\u0301\u0301b", "a╠ü╠ü╠ü╠ü╠ü╠üb", 2},
        {"marks with no character before them are one blank", "\xCC\x81\xCC\xA3x", " x", "╠ü╠úx", 2},
        {"the marks of a character cut by the left edge go with its blank", "\xA9\xCC\x81x", " x", "⌐╠üx", 2},
        {"the emoji selector is left out", "\xE2\x9D\xA4\xEF\xB8\x8F!", "❤!", "Γ¥ñ∩╕Å!", 2},
        {"controls of direction are stand-ins",
         "a\xE2\x80\xAE"
         "b\xE2\x81\xA6"
         "c\xD8\x9C"
         "d\xE2\x80\x8F"
         "e",
         "a�b�c�d�e", "aΓÇ«bΓüªc╪£dΓÇÅe", 9},
        {"line and paragraph separators are stand-ins",
         "1\xE2\x80\xA8"
         "2\xE2\x80\xA9"
         "3",
         "1�2�3", "1ΓÇ¿2ΓÇ⌐3", 5},
        {"characters of no width that are no marks are stand-ins",
         "a\xE2\x80\x8B"
         "b\xE2\x80\x8D"
         "c\xE2\x81\xA0"
         "d\xEF\xBB\xBF"
         "e\xE2\x81\xA4",
         "a�b�c�d�e�", "aΓÇïbΓÇìcΓüád∩╗┐eΓüñ", 10},
        {"characters the table does not know are stand-ins", "\xCD\xB8 \xF4\x8F\xBF\xBF \xEF\xBF\xBE", "� � �",
         "═╕ ⌠Å┐┐ ∩┐╛", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = rowOf({{c.bytes}});
        terminal::LaidOutRow laid;
        terminal::layOutRow(row.data(), Charset::utf8, laid);
        EXPECT_EQ(shownText(laid), c.utf8);
        if (c.columns >= 0) {
            EXPECT_EQ(columnsTaken(laid), c.columns);
        }
        EXPECT_EQ(laid.cells[79].attribute, 0x34);
        terminal::layOutRow(row.data(), Charset::cp437, laid);
        EXPECT_EQ(shownText(laid), c.cp437);
    }
}

TEST(RowText, ColumnsCloseUpAndWideCharactersTakeTwo) {
    const auto row =
        rowOf({{"\xE4\xB8\xAD"
                "a\xC3\xA9"
                "be\xCC\x81"}});
    terminal::LaidOutRow laid;
    terminal::layOutRow(row.data(), Charset::utf8, laid);
    EXPECT_EQ(laid.cells[0].character, U'中');
    EXPECT_EQ(laid.cells[1].character, terminal::wideRight);
    EXPECT_EQ(laid.cells[2].character, U'a');
    EXPECT_EQ(laid.cells[3].character, U'é');
    EXPECT_EQ(laid.cells[4].character, U'b');
    EXPECT_EQ(laid.cells[5].character, U'e');
    EXPECT_EQ(laid.marks[5].count, 1);
    EXPECT_EQ(laid.marks[5].codes[0], U'\u0301');
    EXPECT_EQ(laid.cells[6].character, U' ');
    // Each PC column's byte is in the terminal column of its character, a mark's in its
    // character's.
    const std::uint8_t columns[] = {0, 0, 0, 2, 3, 3, 4, 5, 5, 5, 6, 7};
    for (std::size_t i = 0; i < std::size(columns); ++i) EXPECT_EQ(laid.columnOf[i], columns[i]) << i;
    EXPECT_EQ(laid.columnOf[79], 75);
}

// The widths are the C library's, from C.UTF-8 (a locale of its own, so the process's
// stays as it was); where it cannot be made, UTF-8 is drawn as CP437 and nothing else
// is sent as text.
TEST(RowText, WidthsComeFromTheCLibrarysTable) {
    ASSERT_TRUE(terminal::systemCharacters().known());
    EXPECT_EQ(terminal::terminalWidth(U'\U0001F680'), 2);
    EXPECT_EQ(terminal::terminalWidth(U'\u0301'), 0);
    EXPECT_EQ(terminal::terminalWidth(U'\u0378'), 1);  // wcwidth -1, unassigned
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), std::string("C"));

    const terminal::CharacterTable none("no_SUCH.UTF-8");
    ASSERT_FALSE(none.known());
    EXPECT_EQ(none.terminalWidth(U'\U0001F680'), 1);
    EXPECT_EQ(none.drawnAs(U'é'), terminal::Drawn::standIn);
    EXPECT_EQ(none.drawnAs(U'a'), terminal::Drawn::narrow);
    const auto row = rowOf({{"caf\xC3\xA9 \xF0\x9F\x9A\x80"}});
    terminal::LaidOutRow laid;
    terminal::layOutRow(row.data(), Charset::utf8, laid, none);
    EXPECT_EQ(shownText(laid), "caf├⌐ ≡ƒÜÇ");
}

TEST(RowText, EachStretchOfOneAttributeKeepsItsColumns) {
    // A command row: prompt, field and key help in three attributes, the typed é in the
    // field; the help does not move, and a stretch that is not UTF-8 stays as it was.
    const auto row = rowOf({{"   Find:", 0x41}, {"d\xC3\xA9j\xC3\xA0", 0x70}, {"  \xCD\xCD help", 0x41}});
    terminal::LaidOutRow laid;
    terminal::layOutRow(row.data(), Charset::utf8, laid);
    EXPECT_EQ(shownText(laid), "   Find:déjà    ══ help");
    for (const int column : {8, 11, 12, 13})
        EXPECT_EQ(laid.cells[static_cast<std::size_t>(column)].attribute, 0x70) << column;
    EXPECT_EQ(laid.cells[14].attribute, 0x41);
}

TEST(RowText, CharsetComesFromQelCharsetThenTheLocale) {
    const struct {
        const char *qel, *all, *ctype, *lang;
        std::optional<Charset> charset;
    } cases[] = {
        {"cp437", nullptr, nullptr, "en_US.UTF-8", Charset::cp437},
        {"CP437", nullptr, nullptr, nullptr, Charset::cp437},
        {"utf-8", "C", nullptr, nullptr, Charset::utf8},
        {"UTF8", nullptr, nullptr, nullptr, Charset::utf8},
        {"Utf-8", nullptr, nullptr, nullptr, Charset::utf8},
        {"latin1", nullptr, nullptr, nullptr, std::nullopt},
        {"utf", nullptr, nullptr, nullptr, std::nullopt},
        {"utf-8 ", nullptr, nullptr, nullptr, std::nullopt},
        {"", nullptr, nullptr, "C.UTF-8", Charset::utf8},              // empty is not set
        {nullptr, "C", "en_US.UTF-8", "en_US.UTF-8", Charset::cp437},  // LC_ALL first
        {nullptr, "", "de_DE.utf8@euro", "C", Charset::utf8},
        {nullptr, nullptr, "", "fr_FR.UTF-8", Charset::utf8},
        {nullptr, nullptr, "POSIX", "en_US.UTF-8", Charset::cp437},
        {nullptr, nullptr, nullptr, "en_US.ISO-8859-1", Charset::cp437},
        {nullptr, nullptr, nullptr, "UTF-8", Charset::cp437},  // no codeset part: not a locale that names one
        {nullptr, nullptr, nullptr, nullptr, Charset::cp437},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.qel ? c.qel : "-") + "/" + (c.all ? c.all : "-") + "/" + (c.ctype ? c.ctype : "-") +
                     "/" + (c.lang ? c.lang : "-"));
        EXPECT_EQ(terminal::charsetOf(c.qel, c.all, c.ctype, c.lang), c.charset);
    }
}

}  // namespace
