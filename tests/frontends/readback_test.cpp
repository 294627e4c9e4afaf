// Reading the terminal's screen back: the parsers on replies captured from tmux, kitty
// and GNU screen with their colours as PC attributes, the replies each parser refuses,
// the runner on helpers that answer what a test chose, and the runner itself inside a
// real tmux and a real GNU screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/common/kitty_remote.h"
#include "frontends/terminal/readback.h"
#include "support/sim_runner.h"

namespace {

using platform::PageCells;
using terminal::PaneSize;

constexpr PaneSize pcPage{80, 25};

// The cells of a reply a test expects to be taken.
PageCells taken(const std::optional<PageCells>& cells) {
    EXPECT_TRUE(cells.has_value()) << "the reply was refused";
    return cells.value_or(PageCells{});
}

// ---- a probe for the tests in a real terminal ----
//
// With QEL_READBACK_PROBE naming a file, this test binary is not a test run: started
// in a tmux pane, it reads the screen back as qel does and writes what it found there,
// then ends before any test starts.

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char pair[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

const bool probeRan = [] {
    const char* output = std::getenv("QEL_READBACK_PROBE");
    if (output == nullptr) return false;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const terminal::ReadBack result = terminal::readBackScreen(terminal::ReadBackContext::fromProcess(tty));
    std::ostringstream dump;
    dump << "source " << (result.read ? result.source : "none") << "\n";
    if (result.cursor) dump << "cursor " << int(result.cursor->column) << " " << int(result.cursor->row) << "\n";
    else dump << "cursor none\n";
    for (int row = 0; row < 25; ++row) {
        std::vector<std::uint8_t> characters, attributes;
        for (int column = 0; column < 80; ++column) {
            characters.push_back(result.cells[static_cast<std::size_t>(row * 80 + column)].character);
            attributes.push_back(result.cells[static_cast<std::size_t>(row * 80 + column)].attribute);
        }
        dump << hexOf(characters) << " " << hexOf(attributes) << "\n";
    }
    const std::string partial = std::string(output) + ".partial";
    std::ofstream(partial) << dump.str();
    std::rename(partial.c_str(), output);
    std::_Exit(0);
}();

// ---- expectations on cells ----

struct Run {
    std::string text;  // code page 437 bytes
    std::uint8_t attribute;
};

// The row holds the runs from column 0 on, and blanks on 07h after them.
void expectRow(const PageCells& cells, int row, const std::vector<Run>& runs) {
    SCOPED_TRACE("row " + std::to_string(row));
    int column = 0;
    for (const Run& run : runs) {
        for (const char c : run.text) {
            const platform::Cell cell = cells[static_cast<std::size_t>(row * 80 + column)];
            EXPECT_EQ(cell.character, static_cast<std::uint8_t>(c)) << "column " << column;
            EXPECT_EQ(cell.attribute, run.attribute) << "column " << column;
            ++column;
        }
    }
    for (; column < 80; ++column)
        EXPECT_EQ(cells[static_cast<std::size_t>(row * 80 + column)], platform::Cell{}) << "column " << column;
}

void expectBlankRows(const PageCells& cells, int from, int to) {
    for (int row = from; row <= to; ++row) expectRow(cells, row, {});
}

// ---- tmux ----

// tmux 3.3a, capture-pane -p -e -N of an 80 x 25 pane after a script printed colours
// in the 16-colour, 256-colour and RGB forms. "Carried" was printed after a line end
// with the colours still set: tmux writes no sequence for it.
const char tmuxCapture[] =
    "\x1b[31mRed\x1b[39m \x1b[1m\x1b[32mBold\x1b[0m\x1b[39m\x1b[49m \x1b[94mBrBlue\x1b[39m \x1b[30m\x1b[43mOnBrown"
    "\x1b[39m\x1b[49m \x1b[101mBrBg\n"
    "\x1b[38;5;208m\x1b[49mOrange\x1b[48;5;21m OnBlue \x1b[38;5;244mGrey\x1b[39m\x1b[49m \x1b[38;5;9mIdx9\n"
    "\x1b[38;2;170;85;0mBrown\x1b[48;2;0;0;170m Blue \x1b[38;2;255;255;255mWhite\n"
    "Carried\n"
    "\x1b[7m\x1b[39m\x1b[49mReverse\x1b[0m\x1b[39m\x1b[49m \x1b[5m\x1b[36mBlink\x1b[0m\x1b[39m\x1b[49m "
    "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x96\x91\xe2\x98\xba \xc3\xa9 \xe4\xb8\xad"
    "x\n"
    "\x1b[44m    \n"
    "\x1b[49m00000000000000000000000000000000000000000000000000000000000000000000000000000000\n"
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
    "                                                                          End\n";

TEST(ReadBackTmux, CapturedPaneGivesCharactersAndNearestAttributes) {
    const PageCells cells = taken(terminal::parseStyledText(tmuxCapture, pcPage));
    // Bold brightens a basic colour; a bright background keeps only its hue.
    expectRow(cells, 0,
              {{"Red", 0x04},
               {" ", 0x07},
               {"Bold", 0x0A},
               {" ", 0x07},
               {"BrBlue", 0x09},
               {" ", 0x07},
               {"OnBrown", 0x60},
               {" ", 0x07},
               {"BrBg", 0x47}});
    // 208 (#ff8700) is nearest to brown, 21 (#0000ff) to blue, 244 (#808080) to grey.
    expectRow(cells, 1, {{"Orange", 0x06}, {" OnBlue ", 0x16}, {"Grey", 0x17}, {" ", 0x07}, {"Idx9", 0x0C}});
    expectRow(cells, 2, {{"Brown", 0x06}, {" Blue ", 0x16}, {"White", 0x1F}});
    expectRow(cells, 3, {{"Carried", 0x1F}});
    // Box drawing, shade, smiley and e acute are the PC's own; a CJK character the PC has
    // not got is '?' and takes its two cells.
    expectRow(cells, 4,
              {{"Reverse", 0x70}, {" ", 0x07}, {"Blink", 0x83}, {" ", 0x07}, {"\xDA\xC4\xBF\xB0\x01 \x82 ? x", 0x07}});
    // Trailing blanks with a background are kept by -N.
    expectRow(cells, 5, {{"    ", 0x17}});
    expectRow(cells, 6, {{std::string(80, '0'), 0x07}});
    expectBlankRows(cells, 7, 23);
    expectRow(cells, 24, {{std::string(74, ' ') + "End", 0x07}});
}

// ---- text ----

std::uint8_t attributeAfter(const std::string& sequence) {
    return taken(terminal::parseStyledText(sequence + "X", pcPage))[0].attribute;
}

TEST(ReadBackText, GlyphsWidthsAndTheEdgesOfThePage) {
    // Sequences that are not SGR change nothing; an SGR with intermediates is none.
    EXPECT_EQ(attributeAfter("\x1b[31m\x1b[?25h\x1b[>4;1m\x1b]8;;http://x\x1b\\\x1b]0;title\x07\x1bP1$r\x1b\\\x1b(B"),
              0x04);
    EXPECT_EQ(attributeAfter("\x1b[31m\x1b[1 m"), 0x04);

    // A combining accent takes no cell: its character with it is one the PC's set has
    // not got, kept whole beside its '?'; another character of no width is left out.
    // CR LF is one row end.
    terminal::ShownCharacters shown{};
    PageCells cells =
        taken(terminal::parseStyledText("e\xcc\x81\xcc\xa3x\xe2\x80\x8b \xc3\xa9\r\n\xcc\x81"
                                        "b",
                                        pcPage, &shown));
    expectRow(cells, 0, {{"?x \x82", 0x07}});
    expectRow(cells, 1, {{"b", 0x07}});
    terminal::Marks accents;
    accents.add(0x301);
    accents.add(0x323);
    EXPECT_EQ(shown[0], (terminal::ShownCharacter{U'e', accents}));
    EXPECT_EQ(shown[1], terminal::ShownCharacter{});
    EXPECT_EQ(shown[80], terminal::ShownCharacter{});

    // In a pane larger than the page, nothing is placed beyond 80 columns, but the colours
    // set there still carry on; rows after the 25th are dropped.
    std::string text = std::string(80, 'a') + "b\x1b[34m" + "\n" + "c\n";
    for (int row = 2; row < 30; ++row) text += "z\n";
    cells = taken(terminal::parseStyledText(text, {100, 30}));
    expectRow(cells, 0, {{std::string(80, 'a'), 0x07}});
    expectRow(cells, 1, {{"c", 0x01}});
    expectRow(cells, 24, {{"z", 0x01}});

    // A wide character in the page's last column keeps what fits.
    cells = taken(terminal::parseStyledText(std::string(79, ' ') + "\xe4\xb8\xad"
                                                                   "x",
                                            {100, 25}));
    EXPECT_EQ(cells[79].character, '?');
    EXPECT_EQ(cells[80], platform::Cell{});
}

// ---- kitty ----

// kitty 0.26.5 with allow_remote_control, a window of 80 x 26, after a script printed
// colours and a line of 85 characters on blue; the reply to the get-text request, then the
// answer to the device-attributes query. Each row ends in CR, and all but a wrapped one
// and the last in LF after it.
const char kittyReply[] =
    "\x1bP@kitty-cmd"
    R"({"ok": true, "data": "\u001b[m\u001b[31mRed\u001b[39m \u001b[1;32mBold\u001b[22;39m \u001b[38:5:208mOrange)"
    R"(\u001b[48:2:0:0:170m Blue \r\n\u001b[m\u250c\u2500\u2510 \u00e9 \u001b[7mRev\r\n\u001b[m\u001b[44m)"
    R"(xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\u001b[m\u001b[44mxxxxx\r\n)"
    R"(\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r"})"
    "\x1b\\\x1b[?62;c";

// The same kitty with remote control off: the refusal comes at once.
const char kittyRefusal[] = "\x1bP@kitty-cmd{\"ok\": false, \"error\": \"Remote control is disabled\"}\x1b\\\x1b[?62;c";

TEST(ReadBackKitty, CapturedReplyGivesTheScreen) {
    const kitty_remote::TerminalReplies replies = kitty_remote::splitTerminalReplies(kittyReply);
    ASSERT_TRUE(replies.kittyJson.has_value());
    EXPECT_TRUE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "");
    const std::optional<std::string> text = kitty_remote::replyText(*replies.kittyJson);
    ASSERT_TRUE(text.has_value());
    const PageCells cells = taken(terminal::parseStyledText(*text, {80, 26}));
    expectRow(cells, 0, {{"Red", 0x04}, {" ", 0x07}, {"Bold", 0x0A}, {" ", 0x07}, {"Orange", 0x06}, {" Blue ", 0x16}});
    expectRow(cells, 1, {{"\xDA\xC4\xBF \x82 ", 0x07}, {"Rev", 0x70}});
    expectRow(cells, 2, {{std::string(80, 'x'), 0x17}});
    expectRow(cells, 3, {{"xxxxx", 0x17}});
    expectBlankRows(cells, 4, 24);
}

TEST(ReadBackKitty, RefusalsAndOtherRepliesGiveNoText) {
    const kitty_remote::TerminalReplies refused = kitty_remote::splitTerminalReplies(kittyRefusal);
    ASSERT_TRUE(refused.kittyJson.has_value());
    EXPECT_FALSE(kitty_remote::replyText(*refused.kittyJson).has_value());
    for (const char* json : {R"({"ok": true})", R"({"ok": false, "data": "x"})", R"({"data": "x"})",
                             R"({"ok": true, "data": "x)", R"({"ok": true, "data": "\q"})", "", "[1]"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(kitty_remote::replyText(json).has_value());
    }
    // Other fields, nested values and surrogate pairs are read through.
    EXPECT_EQ(kitty_remote::replyText(R"({"tb": {"a": [1, "}"]}, "ok": true, "data": "A\ud83d\ude00\"\\"})"),
              "A\xF0\x9F\x98\x80\"\\");
}

TEST(ReadBackKitty, RepliesAreToldFromKeysTypedAhead) {
    // Keys typed before and after the replies are kept in order; an answer to the query
    // with no kitty reply before it says that none will come.
    kitty_remote::TerminalReplies replies =
        kitty_remote::splitTerminalReplies("ab\x1bP@kitty-cmd{}\x1b\\q\x1b[?62;22c\x1b[A");
    EXPECT_EQ(replies.kittyJson, "{}");
    EXPECT_TRUE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "abq\x1b[A");

    replies = kitty_remote::splitTerminalReplies("x\x1b[?1;2c");
    EXPECT_FALSE(replies.kittyJson.has_value());
    EXPECT_TRUE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "x");

    // A reply still arriving is waited for, and so is a query answer cut short.
    replies = kitty_remote::splitTerminalReplies("\x1bP@kitty-cmd{\"ok\": tr");
    EXPECT_FALSE(replies.kittyJson.has_value());
    EXPECT_FALSE(replies.deviceAttributes);
    replies = kitty_remote::splitTerminalReplies("\x1b[?62;");
    EXPECT_FALSE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "");

    // The request asks for the window it is written to, with colours and wrap marks.
    const std::string request = kitty_remote::getTextRequest();
    EXPECT_EQ(request.substr(0, 12), "\x1bP@kitty-cmd");
    EXPECT_EQ(request.substr(request.size() - 2), "\x1b\\");
    for (const char* field : {R"("cmd":"get-text")", R"("ansi":true)", R"("self":true)", R"("wrap_markers":true)"})
        EXPECT_NE(request.find(field), std::string::npos) << field;
}

// The terminal's answer to the cursor-position query: the first report before the
// device attributes, from 1, is the cursor; everything else is keys typed ahead.
TEST(ReadBackCursor, TheFirstReportBeforeTheAnswerIsTheCursor) {
    struct Case {
        const char* input;
        int column, row;  // -1: none
        const char* typedAhead;
    };
    const Case cases[] = {
        {"\x1b[8;1R\x1b[?1;2c", 0, 7, ""},
        {"a\x1b[3;12Rb\x1b[?62;22c", 11, 2, "ab"},
        {"\x1b[256;256R\x1b[?1c", 255, 255, ""},
        // A second report is a key (Shift-F3 has this form), and so is one after the answer.
        {"\x1b[1;2R\x1b[5;6R\x1b[?1c", 1, 0, "\x1b[5;6R"},
        {"\x1b[?1c\x1b[4;4R", -1, -1, "\x1b[4;4R"},
        // Outside the cells a PC cursor can name: no cursor, and no key either.
        {"\x1b[0;5R\x1b[?1c", -1, -1, ""},
        {"\x1b[300;1R\x1b[?1c", -1, -1, ""},
        // Not of the report's form.
        {"\x1b[12R\x1b[?1c", -1, -1, "\x1b[12R"},
        {"\x1b[1234567;1R\x1b[?1c", -1, -1, "\x1b[1234567;1R"},
        {"\x1b[3;", -1, -1, "\x1b[3;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const kitty_remote::TerminalReplies replies = kitty_remote::splitTerminalReplies(c.input);
        ASSERT_EQ(replies.cursor.has_value(), c.column >= 0);
        if (replies.cursor) {
            EXPECT_EQ(replies.cursor->column, c.column);
            EXPECT_EQ(replies.cursor->row, c.row);
        }
        EXPECT_EQ(replies.typedAhead, c.typedAhead);
    }
}

// ---- GNU screen ----

TEST(ReadBackScreen, HardcopyIsTextOnPlainAttributes) {
    // GNU screen 4.9 wrote "red ☺é░ line1" as the low byte of each code point, with the
    // trailing blanks of each row cut, and one line per row.
    const std::string version4 = std::string("red :\xe9\x91 line1\n  second\n") + std::string(23, '\n');
    PageCells cells = taken(terminal::parseHardcopy(version4, pcPage));
    expectRow(cells, 0, {{"red :\x82? line1", 0x07}});
    expectRow(cells, 1, {{"  second", 0x07}});
    expectBlankRows(cells, 2, 24);

    // A hardcopy that is UTF-8 throughout is read as UTF-8.
    cells = taken(terminal::parseHardcopy("\xe2\x94\x8c\xe2\x94\x80 \xc3\xa9\xe4\xb8\xad!\n\nx\n", pcPage));
    expectRow(cells, 0, {{"\xDA\xC4 \x82? !", 0x07}});
    expectRow(cells, 1, {});
    expectRow(cells, 2, {{"x", 0x07}});
}

// ---- the Linux console ----

TEST(ReadBackConsole, DumpGivesCellsAndTheCursor) {
    // A console of 30 rows by 100 columns: the top-left 80 x 25 is read.
    const int rows = 30, columns = 100;
    std::string vcsa = {static_cast<char>(rows), static_cast<char>(columns), 5, 7};
    std::string vcsu;
    for (int cell = 0; cell < rows * columns; ++cell) {
        const int row = cell / columns, column = cell % columns;
        vcsa.push_back(static_cast<char>('A' + row % 26));
        vcsa.push_back(static_cast<char>(column == 0 ? 0x1E : 0x07));
        const std::uint32_t codePoint = column == 1 ? 0x2591 : static_cast<std::uint32_t>('a' + row % 26);
        vcsu.append(reinterpret_cast<const char*>(&codePoint), 4);
    }
    std::optional<PageCells> cells = terminal::parseConsoleDump(vcsa, vcsu);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ((*cells)[0], (platform::Cell{'a', 0x1E}));
    EXPECT_EQ((*cells)[1], (platform::Cell{0xB0, 0x07}));
    EXPECT_EQ((*cells)[24 * 80 + 79], (platform::Cell{'y', 0x07}));

    // Without the code points, the font's own bytes are taken.
    cells = terminal::parseConsoleDump(vcsa);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ((*cells)[1], (platform::Cell{'A', 0x07}));
}

// ---- replies that do not fit ----

// rows copies of line, each ended by end.
std::string repeated(int rows, const std::string& line, const std::string& end = "\n") {
    std::string text;
    for (int row = 0; row < rows; ++row) text += line + end;
    return text;
}

// A pane's worth of rows, each as wide as the pane, each of its characters in a colour of
// its own: the escapes make every row far longer in bytes than the pane is wide.
std::string fullPane(PaneSize pane) {
    std::string line;
    for (int column = 0; column < pane.columns; ++column)
        line += "\x1b[3" + std::to_string(column % 8) + ";4" + std::to_string((column + 1) % 8) + "mx";
    return repeated(pane.rows, line + "\x1b[0m");
}

// kitty's form of the same rows: each ends in CR, and all but the last in LF after it;
// as JSON, with controls escaped.
std::string kittyJsonOf(const std::string& text) {
    std::string json = R"({"ok": true, "data": ")";
    char escaped[8];
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"}";
}
std::string kittyRows(int rows, const std::string& line) {
    std::string text = repeated(rows, line, "\r\n");
    return rows > 0 ? text.substr(0, text.size() - 1) : text;
}

// A console dump: its header, and every cell 'c' on 1Fh.
std::string consoleDump(int rows, int columns, int cursorColumn = 0, int cursorRow = 0) {
    std::string vcsa = {static_cast<char>(rows), static_cast<char>(columns), static_cast<char>(cursorColumn),
                        static_cast<char>(cursorRow)};
    for (int cell = 0; cell < rows * columns; ++cell) vcsa += "c\x1f";
    return vcsa;
}
// Code points for a dump of that many cells, all 'u' but the last.
std::string consoleCodePoints(int cells, std::uint32_t last = 'u') {
    std::string vcsu;
    for (int cell = 0; cell < cells; ++cell) {
        const std::uint32_t codePoint = cell + 1 == cells ? last : 'u';
        vcsu.append(reinterpret_cast<const char*>(&codePoint), 4);
    }
    return vcsu;
}

// Bytes as a capture helper gone wrong might print them.
std::string noise(std::size_t size) {
    std::string bytes;
    std::uint32_t state = 12345;
    for (std::size_t k = 0; k < size; ++k) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 16));
    }
    return bytes;
}

enum class Parser { styled, kitty, hardcopy, console };

struct Reply {
    const char* what;
    Parser parser;
    std::string text;  // the capture, kitty's JSON, the hardcopy, or /dev/vcsa
    bool accepted;
    std::string rowZero = {};  // when accepted, the first characters of row 0
    PaneSize pane = pcPage;
    std::string codePoints = {};  // /dev/vcsu
};

std::optional<PageCells> parse(const Reply& reply) {
    switch (reply.parser) {
    case Parser::styled: return terminal::parseStyledText(reply.text, reply.pane);
    case Parser::kitty: {
        const std::optional<std::string> text = kitty_remote::replyText(reply.text);
        if (!text) return std::nullopt;
        return terminal::parseStyledText(*text, reply.pane);
    }
    case Parser::hardcopy: return terminal::parseHardcopy(reply.text, reply.pane);
    case Parser::console: return terminal::parseConsoleDump(reply.text, reply.codePoints);
    }
    return std::nullopt;
}

TEST(ReadBackRefusals, RepliesThatDoNotFitThePaneAreRefusedWhole) {
    const std::string row80(80, 'x'), row81(81, 'x'), wide = "\xe4\xb8\xad";
    const std::string latin1Row = std::string(79, 'a') + "\xc3\xa9";  // 81 bytes, 80 cells as UTF-8
    const Reply replies[] = {
        // tmux capture-pane and WezTerm get-text.
        {"a full pane in colours", Parser::styled, fullPane(pcPage), true, "xxxx"},
        {"a full larger pane", Parser::styled, fullPane({132, 43}), true, "xxxx", {132, 43}},
        {"fewer rows than the pane", Parser::styled, "x\ny", true, "x"},
        {"a row more than the pane", Parser::styled, repeated(26, "x"), false},
        {"an empty row more than the pane", Parser::styled, repeated(25, "x") + "\n", false},
        {"a row more, its line end missing", Parser::styled, repeated(25, "x") + "y", false},
        {"rows ended by CR alone", Parser::styled, repeated(26, "x", "\r"), false},
        {"colour escapes after the last row", Parser::styled, repeated(25, "x") + "\x1b[0m", true, "x"},
        {"a row one wider than the pane", Parser::styled, row81 + "\n", false},
        {"a row as wide as the pane once escapes are out", Parser::styled,
         "\x1b[31m" + row80 + "\x1b]8;;http://x\x1b\\\x1b[0m\n", true, "xxx"},
        {"a row wider than the pane once escapes are out", Parser::styled, "\x1b[31m" + row80 + "\x1b[0mx\n", false},
        {"a wide character past the last column", Parser::styled, std::string(79, ' ') + wide, false},
        {"a combining mark on a row past the pane", Parser::styled, repeated(25, "x") + "\xcc\x81", false},
        {"a wide character up to the last column", Parser::styled, std::string(78, ' ') + wide, true, "  "},
        {"a NUL", Parser::styled, std::string("ab\0cd\n", 6), false},
        {"a NUL at the end", Parser::styled, std::string("ab\n\0", 4), false},
        {"an overlong slash", Parser::styled, "a\xc0\xaf\n", false},
        {"an overlong three-byte form", Parser::styled, "a\xe0\x80\xaf\n", false},
        {"a surrogate", Parser::styled, "a\xed\xa0\x80\n", false},
        {"past U+10FFFF", Parser::styled, "a\xf4\x90\x80\x80\n", false},
        {"a sequence cut by a line end", Parser::styled, "a\xe2\x94\nb", false},
        {"a sequence cut by the end", Parser::styled, "a\xe2\x94", false},
        {"a lone continuation byte", Parser::styled, "a\x80\n", false},
        {"a Latin-1 byte", Parser::styled, "caf\xe9\n", false},
        {"malformed UTF-8 in a title", Parser::styled, "\x1b]0;\xc0\xaf\x07x\n", false},
        {"a control", Parser::styled, "a\x01\n", false},
        {"a tab", Parser::styled, "a\tb\n", false},
        {"a DEL", Parser::styled, "a\x7f\n", false},
        {"a C1 control", Parser::styled,
         "a\xc2\x9b"
         "31m\n",
         false},
        {"an escape cut by the end", Parser::styled, "ab\x1b[3", false},
        {"an escape broken by a line end", Parser::styled, "ab\x1b[31\nx", false},
        {"a title never ended", Parser::styled, "ab\x1b]0;title\n", false},
        {"a lone ESC at the end", Parser::styled, "ab\x1b", false},
        {"20 KB of noise", Parser::styled, noise(20000), false},
        // A pane of fewer rows than the PC's holds its first rows; one narrower holds none.
        {"a pane of 24 rows", Parser::styled, repeated(24, "x"), true, "x", {80, 24}},
        {"a row more than a pane of 24 rows", Parser::styled, repeated(25, "x"), false, "", {80, 24}},
        {"a pane of one row", Parser::styled, row80, true, "xxx", {80, 1}},
        {"a pane narrower than the page", Parser::styled, "x\n", false, "", {79, 25}},
        // kitty's JSON: its text goes through the same parser.
        {"kitty, a full pane", Parser::kitty, kittyJsonOf(kittyRows(25, row80)), true, "xxx"},
        {"kitty, a row more", Parser::kitty, kittyJsonOf(kittyRows(26, "x")), false},
        {"kitty, a row wider", Parser::kitty, kittyJsonOf(kittyRows(2, "\x1b[44m" + row81)), false},
        {"kitty, a NUL", Parser::kitty, kittyJsonOf(std::string("a\0b", 3)), false},
        {"kitty, a lone high surrogate", Parser::kitty, R"({"ok": true, "data": "a\ud800b"})", false},
        {"kitty, a lone low surrogate", Parser::kitty, R"({"ok": true, "data": "a\udc00"})", false},
        {"kitty, a raw control in the JSON", Parser::kitty, "{\"ok\": true, \"data\": \"a\x01\"}", false},
        {"kitty, malformed UTF-8 in the JSON", Parser::kitty, "{\"ok\": true, \"data\": \"a\xc0\xaf\"}", false},
        // GNU screen's hardcopy: a byte a cell when it is not UTF-8.
        {"hardcopy, a full pane", Parser::hardcopy, repeated(25, row80), true, "xxx"},
        {"hardcopy, a row more", Parser::hardcopy, repeated(26, "x"), false},
        {"hardcopy, a row more, its line end missing", Parser::hardcopy, repeated(25, "x") + "y", false},
        {"hardcopy, a row wider", Parser::hardcopy, row81 + "\n", false},
        {"hardcopy, UTF-8 as wide as the pane", Parser::hardcopy, latin1Row + "\n", true, "aaa"},
        {"hardcopy, the same bytes as Latin-1 are wider", Parser::hardcopy, latin1Row + "\n\xe9\n", false},
        {"hardcopy, an overlong form is two Latin-1 cells", Parser::hardcopy, "\xc0\xaf!\n", true,
         "?"
         "?!"},
        {"hardcopy, a cut sequence is Latin-1", Parser::hardcopy, "\xe9t\xe2\x94\n", true, "\x82t\x83?"},
        {"hardcopy, a surrogate is Latin-1", Parser::hardcopy, "\xed\xa0\x80\n", true, "\xa1\xff?"},
        {"hardcopy, NUL is the low byte of U+2500", Parser::hardcopy, std::string("a\0b\n", 4), true, "a?b"},
        {"hardcopy, in a pane narrower than the page", Parser::hardcopy, "x\n", false, "", {79, 25}},
        {"hardcopy, in a pane of 24 rows", Parser::hardcopy, repeated(24, row80), true, "xxx", {80, 24}},
        // The Linux console's dump, whose header says its size.
        {"console, 80 x 25", Parser::console, consoleDump(25, 80, 79, 24), true, "ccc"},
        {"console, 80 x 25 with code points", Parser::console, consoleDump(25, 80), true, "uuu", pcPage,
         consoleCodePoints(2000)},
        {"console, a cell short", Parser::console, consoleDump(25, 80).substr(0, 4 + 3998), false},
        {"console, a cell more", Parser::console, consoleDump(25, 80) + "c\x1f", false},
        {"console, a row more than the header says", Parser::console,
         consoleDump(25, 80) + consoleDump(1, 80).substr(4), false},
        {"console, of 24 rows", Parser::console, consoleDump(24, 80, 0, 23), true, "ccc"},
        {"console, narrower than the page", Parser::console, consoleDump(25, 79), false},
        {"console, no header", Parser::console, "", false},
        {"console, the cursor outside", Parser::console, consoleDump(25, 80, 80, 0), false},
        {"console, code points a cell short", Parser::console, consoleDump(25, 80), false, "", pcPage,
         consoleCodePoints(1999)},
        {"console, a surrogate code point", Parser::console, consoleDump(25, 80), false, "", pcPage,
         consoleCodePoints(2000, 0xDC00)},
        {"console, a code point past U+10FFFF", Parser::console, consoleDump(25, 80), false, "", pcPage,
         consoleCodePoints(2000, 0x110000)},
    };
    for (const Reply& reply : replies) {
        SCOPED_TRACE(reply.what);
        const std::optional<PageCells> cells = parse(reply);
        ASSERT_EQ(cells.has_value(), reply.accepted);
        for (std::size_t column = 0; column < reply.rowZero.size(); ++column)
            EXPECT_EQ((*cells)[column].character, static_cast<std::uint8_t>(reply.rowZero[column])) << column;
    }
}

// ---- the runner ----

TEST(ReadBackRunner, TheRefusalTakesThreeRowsBelowTheCursorNamingWhereReadBackWorks) {
    const std::string message = terminal::unreadableScreenMessage;
    // A line end first, so the refusal starts on a line of its own, then at most three
    // rows that fit 80 columns, the last one ended so the script's output goes below.
    ASSERT_EQ(message.front(), '\n');
    ASSERT_EQ(message.back(), '\n');
    std::size_t rows = 0;
    for (std::size_t start = 1; start < message.size();) {
        const std::size_t end = message.find('\n', start);
        EXPECT_LT(end - start, 80u) << message.substr(start, end - start);
        start = end + 1;
        ++rows;
    }
    EXPECT_LE(rows, 3u);
    for (const char* where : {"qel-host", "tmux", "GNU screen", "kitty", "WezTerm", "Linux console",
                              "qel-host --needed && exec qel-host --script \"$0\" \"$@\"\n"})
        EXPECT_NE(message.find(where), std::string::npos) << where;
}

TEST(ReadBackRunner, NoLayerGivesBlanks) {
    terminal::ReadBackContext nothing;  // no variables, no terminal
    const terminal::ReadBack result = terminal::readBackScreen(nothing);
    EXPECT_FALSE(result.read);
    for (const platform::Cell& cell : result.cells) ASSERT_EQ(cell, platform::Cell{});
}

// ---- the runner on helpers of the test's own ----

// A folder put first on PATH for the test's time, with stand-ins for tmux, GNU screen and
// WezTerm. Each answers with the file "answer" in the folder (screen writes it where its
// hardcopy was asked for); tmux tells its pane as the file "pane" says.
class StandInHelpers {
public:
    StandInHelpers() : savedPath(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
        const auto script = [&](const char* name, const std::string& body) {
            std::filesystem::permissions(folder.write(name, "#!/bin/sh\nhere=$(dirname \"$0\")\n" + body),
                                         std::filesystem::perms::owner_all);
        };
        script("tmux",
               "case \"$1\" in\ndisplay-message) cat \"$here/pane\" ;;\n"
               "capture-pane) cat \"$here/answer\" ;;\n*) exit 1 ;;\nesac\n");
        // With "slow" in the folder, screen leaves the file empty for a moment and writes
        // it after it has been asked, as a busy session does.
        script("screen",
               "for last; do :; done\n"
               "if [ -e \"$here/slow\" ]; then\n"
               "  : > \"$last\"; (sleep 0.2; cp \"$here/answer\" \"$last\") >/dev/null 2>&1 &\n"
               "else cp \"$here/answer\" \"$last\"; fi\n");
        script("wezterm", "cat \"$here/answer\"\n");
        pane("/dev/null 3 4 80 25\n");
        ::setenv("PATH", (folder.path().string() + ":" + savedPath).c_str(), 1);
    }
    ~StandInHelpers() { ::setenv("PATH", savedPath.c_str(), 1); }
    StandInHelpers(const StandInHelpers&) = delete;
    StandInHelpers& operator=(const StandInHelpers&) = delete;

    void answer(const std::string& text) const { folder.write("answer", text); }
    void slowScreen(bool slow) const {
        if (slow) folder.write("slow", "");
        else std::filesystem::remove(folder.path() / "slow");
    }
    void pane(const std::string& line) const { folder.write("pane", line); }

private:
    testing_support::TempDir folder;
    std::string savedPath;
};

// What the runner gives when no layer can be asked at all: what the menu picker refuses
// and the dissolve starts from blanks on.
void expectNothingRead(const terminal::ReadBack& result) {
    EXPECT_FALSE(result.read);
    EXPECT_STREQ(result.source, "");
    EXPECT_FALSE(result.cursor.has_value());
    for (const platform::Cell& cell : result.cells) ASSERT_EQ(cell, platform::Cell{});
}

TEST(ReadBackRunner, AReplyThatDoesNotFitIsNothingRead) {
    const StandInHelpers helpers;
    terminal::ReadBackContext tmux, screen, wezterm;
    tmux.tmux = "/tmp/tmux-0/default,1,0";
    tmux.tmuxPane = "%0";
    screen.screenSession = "1.qel";
    screen.screenWindow = "0";
    wezterm.weztermPane = "0";
    screen.terminalSize = wezterm.terminalSize = pcPage;
    const std::string menu = "  1 Backup\n  2 Restore\n" + repeated(23, "");
    struct Case {
        const char* what;
        const terminal::ReadBackContext& context;
        std::string pane, answer;
        const char* source;  // "" for nothing read
        bool slowScreen = false;
    };
    const Case cases[] = {
        {"tmux, the menu", tmux, "/dev/null 3 4 80 25\n", menu, "tmux"},
        {"tmux, the menu in a larger pane", tmux, "/dev/null 3 4 120 40\n", menu + repeated(15, ""), "tmux"},
        {"tmux, a row more than the pane", tmux, "/dev/null 3 4 80 25\n", menu + "\n", ""},
        {"tmux, 20 KB of noise", tmux, "/dev/null 3 4 80 25\n", noise(20000), ""},
        {"tmux, a pane of no known size", tmux, "/dev/null 3 4\n", menu, ""},
        {"screen, the menu", screen, "", menu, "screen"},
        {"screen, a row wider than the pane", screen, "", std::string(81, 'x') + "\n" + menu, ""},
        {"screen, a hardcopy empty for a moment", screen, "", menu, "screen", true},
        {"screen, a hardcopy whose last row is never ended", screen, "", "  1 Backup\n  2 Restore", ""},
        {"wezterm, the menu", wezterm, "", menu, "wezterm"},
        {"wezterm, a NUL", wezterm, "", std::string("  1 Back\0up\n", 12), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.pane.empty()) helpers.pane(c.pane);
        helpers.answer(c.answer);
        helpers.slowScreen(c.slowScreen);
        const terminal::ReadBack result = terminal::readBackScreen(c.context);
        if (*c.source == '\0') {
            expectNothingRead(result);
            continue;
        }
        EXPECT_TRUE(result.read);
        EXPECT_STREQ(result.source, c.source);
        expectRow(result.cells, 0, {{"  1 Backup", 0x07}});
        expectRow(result.cells, 1, {{"  2 Restore", 0x07}});
        if (&c.context == &tmux) {
            EXPECT_EQ(result.cursor, (platform::CursorPosition{3, 4}));
        }
    }
    // Without the terminal's size, WezTerm's reply cannot be checked, and is not taken.
    terminal::ReadBackContext unsized = wezterm;
    unsized.terminalSize.reset();
    helpers.answer(menu);
    expectNothingRead(terminal::readBackScreen(unsized));
}

TEST(ReadBackRunner, AKittyReplyThatDoesNotFitIsNothingReadAndKeysTypedAheadAreKept) {
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "fits" : "a row more than the window");
        int controller = -1, terminalSide = -1;
        ASSERT_EQ(::openpty(&controller, &terminalSide, nullptr, nullptr, nullptr), 0);
        // The reply waits on the terminal before it is asked for, after a key typed ahead.
        const std::string typed =
            "q\x1bP@kitty-cmd" + kittyJsonOf(kittyRows(fits ? 25 : 26, "  1 Backup")) + "\x1b\\\x1b[?62;c";
        ASSERT_EQ(::write(controller, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        terminal::ReadBackContext kitty;
        kitty.kittyWindow = "1";
        kitty.term = "xterm-kitty";
        kitty.terminal = terminalSide;
        kitty.terminalSize = pcPage;
        const terminal::ReadBack result = terminal::readBackScreen(kitty);
        ::close(terminalSide);
        ::close(controller);
        EXPECT_EQ(result.typedAhead, "q");
        if (!fits) {
            expectNothingRead(result);
            continue;
        }
        EXPECT_TRUE(result.read);
        EXPECT_STREQ(result.source, "kitty");
        expectRow(result.cells, 24, {{"  1 Backup", 0x07}});
    }
}

// ---- in a real tmux and a real GNU screen ----

bool onPath(const std::string& program) {
    return testing_support::runProgram("/bin/sh", {"-c", "command -v " + program + " >/dev/null"}) == 0;
}

// The screen a script leaves, printed in the pane before the probe reads it back.
const char paintScript[] =
    "printf '\\033[H\\033[2J'; "
    "printf '\\033[31mRed\\033[0m \\033[1;32mBold\\033[0m\\n'; "
    "printf '\\033[38;2;170;85;0mBrown\\033[48;2;0;0;170m Blue \\033[0m\\n'; "
    "printf '\\033[38;5;208mOrange\\033[0m \\342\\224\\214\\342\\224\\200 \\303\\251\\n'; "
    "printf '  1 Backup\\n  2 Restore\\n'; "
    "printf '\\033[44m    \\033[0m\\n'; "
    "sleep 0.5; ";

struct PaneResult {
    std::string source;
    std::string cursor;
    PageCells cells{};
};

std::optional<PaneResult> readProbe(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    PaneResult result;
    if (!(in >> word >> result.source) || word != "source") return std::nullopt;
    in >> word;
    std::getline(in, result.cursor);
    for (int row = 0; row < 25; ++row) {
        std::string characters, attributes;
        if (!(in >> characters >> attributes) || characters.size() != 160 || attributes.size() != 160)
            return std::nullopt;
        for (int column = 0; column < 80; ++column) {
            auto& cell = result.cells[static_cast<std::size_t>(row * 80 + column)];
            cell.character = static_cast<std::uint8_t>(std::stoi(characters.substr(column * 2, 2), nullptr, 16));
            cell.attribute = static_cast<std::uint8_t>(std::stoi(attributes.substr(column * 2, 2), nullptr, 16));
        }
    }
    return result;
}

// Runs command in a detached 80 x 25 tmux pane on a server of the test's own, and waits
// for the probe's file.
std::optional<PaneResult> runInPane(const std::string& command, const std::filesystem::path& output) {
    const std::string socket = "qel-readback-" + std::to_string(::getpid());
    const int started = testing_support::runProgram(
        "/usr/bin/env", {"tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-e",
                         "LANG=C.UTF-8", "-e", "QEL_PROBE_FILE=" + output.string(), command});
    std::optional<PaneResult> result;
    if (started == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = readProbe(output);
    }
    testing_support::runProgram("/usr/bin/env", {"tmux", "-L", socket, "kill-server"});
    return result;
}

std::string probeCommand() {
    return "QEL_READBACK_PROBE=\"$QEL_PROBE_FILE\" exec '" + std::filesystem::read_symlink("/proc/self/exe").string() +
           "'";
}

void expectPaintedText(const PageCells& cells, bool colours) {
    const auto a = [&](std::uint8_t attribute) { return colours ? attribute : std::uint8_t{0x07}; };
    expectRow(cells, 0, {{"Red", a(0x04)}, {" ", 0x07}, {"Bold", a(0x0A)}});
    expectRow(cells, 1, {{"Brown", a(0x06)}, {" Blue ", a(0x16)}});
    expectRow(cells, 2, {{"Orange", a(0x06)}, {" \xDA\xC4 \x82", 0x07}});
    expectRow(cells, 3, {{"  1 Backup", 0x07}});
    expectRow(cells, 4, {{"  2 Restore", 0x07}});
    if (colours) expectRow(cells, 5, {{"    ", 0x17}});
}

TEST(ReadBackInTmux, PaneIsReadBackWithItsColours) {
    if (!onPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/ensure-tools.sh installs it)";
    testing_support::TempDir folder;
    const std::filesystem::path output = folder.path() / "probe";
    const std::optional<PaneResult> result = runInPane(std::string(paintScript) + probeCommand(), output);
    ASSERT_TRUE(result.has_value()) << "the probe in the tmux pane wrote nothing";
    EXPECT_EQ(result->source, "tmux");
    EXPECT_EQ(result->cursor, " 0 6");
    expectPaintedText(result->cells, true);
    expectBlankRows(result->cells, 6, 24);
}

TEST(ReadBackInScreen, InnermostScreenIsReadAsText) {
    if (!onPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/ensure-tools.sh installs it)";
    if (!onPath("screen")) GTEST_SKIP() << "GNU screen is not installed (scripts/ensure-tools.sh installs it)";
    testing_support::TempDir folder;
    const std::filesystem::path output = folder.path() / "probe";
    // screen runs inside the tmux pane, so both layers' variables are set and screen is
    // the one to ask.
    const std::string session = "qel-readback-" + std::to_string(::getpid());
    const std::string inner = std::string(paintScript) + probeCommand();
    std::string quoted;
    for (const char c : inner) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::optional<PaneResult> result =
        runInPane("exec screen -c /dev/null -U -S " + session + " sh -c '" + quoted + "'", output);
    ASSERT_TRUE(result.has_value()) << "the probe in GNU screen wrote nothing";
    EXPECT_EQ(result->source, "screen");
    // Screen 4 writes the low byte of each code point: the box corner U+250C comes back
    // as 0Ch and the line U+2500 as 00h, which read as '?'; the Latin-1 e acute is
    // itself. Screen 5 writes UTF-8, and the corner and line are themselves.
    const PageCells& cells = result->cells;
    expectRow(cells, 0, {{"Red Bold", 0x07}});
    expectRow(cells, 1, {{"Brown Blue", 0x07}});
    expectRow(cells, 2, {{"Orange ?? \x82", 0x07}});
    expectRow(cells, 3, {{"  1 Backup", 0x07}});
    expectRow(cells, 4, {{"  2 Restore", 0x07}});
    expectBlankRows(cells, 5, 24);
}

TEST(ReadBackText, CharactersThePcHasNotGotAreKeptBesideTheirQuestionMarks) {
    terminal::ShownCharacters shown{};
    const std::optional<platform::PageCells> read = terminal::parseStyledText(
        "a\xe2\x80\x94"
        "b\xe4\xb8\xad"
        "c?\xc3\xa9\n\xe2\x82\xac",
        {80, 25}, &shown);
    ASSERT_TRUE(read.has_value());
    const platform::PageCells& cells = *read;
    const std::string row0 = {static_cast<char>(cells[0].character), static_cast<char>(cells[1].character),
                              static_cast<char>(cells[2].character), static_cast<char>(cells[3].character),
                              static_cast<char>(cells[4].character), static_cast<char>(cells[5].character),
                              static_cast<char>(cells[6].character), static_cast<char>(cells[7].character)};
    EXPECT_EQ(row0, "a?b? c?\x82");
    EXPECT_EQ(shown[1].character, U'\u2014');
    EXPECT_EQ(shown[3].character, U'\u4e2d');
    EXPECT_EQ(shown[80].character, U'\u20ac');
    // The question mark that was one, and every character of the PC's set, have none.
    for (const std::size_t i : {0u, 2u, 4u, 5u, 6u, 7u, 81u}) EXPECT_EQ(shown[i].character, 0u) << i;
}

}  // namespace
