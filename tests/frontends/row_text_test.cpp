// The row rule: which stretches of a PC row are drawn as UTF-8 and how, and the
// choice of charset from QEL_CHARSET and the locale.
#include <gtest/gtest.h>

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

// What the terminal shows of the laid-out row, as UTF-8, without the trailing blanks.
std::string shownText(const terminal::LaidOutRow& laid) {
    std::string text;
    for (const terminal::GlyphCell& cell : laid.cells) {
        if (cell.character == terminal::wideRight) continue;
        char bytes[platform::utf8MaxLength];
        text.append(bytes, platform::writeUtf8(cell.character, bytes));
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

TEST(RowText, StretchesWhoseHighBytesAreAllUtf8AreDrawnAsCharacters) {
    const std::string eighty(78, 'a');
    const struct {
        const char* what;
        std::string bytes;
        std::string utf8, cp437;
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
        {"wide characters", "\xE4\xB8\xAD\xE6\x96\x87 ok", "中文 ok", "Σ╕¡µûç ok"},
        {"a combining mark is not drawn", "e\xCC\x81t\xC3\xA9", "eté", "e╠üt├⌐"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = rowOf({{c.bytes}});
        terminal::LaidOutRow laid;
        terminal::layOutRow(row.data(), Charset::utf8, laid);
        EXPECT_EQ(shownText(laid), c.utf8);
        EXPECT_EQ(laid.cells[79].attribute, 0x34);
        terminal::layOutRow(row.data(), Charset::cp437, laid);
        EXPECT_EQ(shownText(laid), c.cp437);
    }
}

TEST(RowText, ColumnsCloseUpAndWideCharactersTakeTwo) {
    const auto row =
        rowOf({{"\xE4\xB8\xAD"
                "a\xC3\xA9"
                "b"}});
    terminal::LaidOutRow laid;
    terminal::layOutRow(row.data(), Charset::utf8, laid);
    EXPECT_EQ(laid.cells[0].character, U'中');
    EXPECT_EQ(laid.cells[1].character, terminal::wideRight);
    EXPECT_EQ(laid.cells[2].character, U'a');
    EXPECT_EQ(laid.cells[3].character, U'é');
    EXPECT_EQ(laid.cells[4].character, U'b');
    EXPECT_EQ(laid.cells[5].character, U' ');
    // Each PC column's byte is in the terminal column of its character.
    const std::uint8_t columns[] = {0, 0, 0, 2, 3, 3, 4, 5, 6};
    for (std::size_t i = 0; i < std::size(columns); ++i) EXPECT_EQ(laid.columnOf[i], columns[i]) << i;
    EXPECT_EQ(laid.columnOf[79], 77);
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
