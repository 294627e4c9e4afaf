// Reading the terminal's screen back: the parsers on replies captured from tmux, kitty
// and GNU screen with their colours as PC attributes, and the runner itself inside a real
// tmux and a real GNU screen.
#include <gtest/gtest.h>

#include <fcntl.h>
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

#include "frontends/terminal/readback.h"
#include "support/sim_runner.h"

namespace {

using terminal::ScreenCells;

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
    if (result.cursor)
        dump << "cursor " << int(result.cursor->column) << " " << int(result.cursor->row) << "\n";
    else
        dump << "cursor none\n";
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
void expectRow(const ScreenCells& cells, int row, const std::vector<Run>& runs) {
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

void expectBlankRows(const ScreenCells& cells, int from, int to) {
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
    "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x96\x91\xe2\x98\xba \xc3\xa9 \xe4\xb8\xad" "x\n"
    "\x1b[44m    \n"
    "\x1b[49m00000000000000000000000000000000000000000000000000000000000000000000000000000000\n"
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
    "                                                                          End\n";

TEST(ReadBackTmux, CapturedPaneGivesCharactersAndNearestAttributes) {
    const ScreenCells cells = terminal::parseStyledText(tmuxCapture);
    // Bold brightens a basic colour; a bright background keeps only its hue.
    expectRow(cells, 0,
              {{"Red", 0x04}, {" ", 0x07}, {"Bold", 0x0A}, {" ", 0x07}, {"BrBlue", 0x09}, {" ", 0x07},
               {"OnBrown", 0x60}, {" ", 0x07}, {"BrBg", 0x47}});
    // 208 (#ff8700) is nearest to brown, 21 (#0000ff) to blue, 244 (#808080) to grey.
    expectRow(cells, 1,
              {{"Orange", 0x06}, {" OnBlue ", 0x16}, {"Grey", 0x17}, {" ", 0x07}, {"Idx9", 0x0C}});
    expectRow(cells, 2, {{"Brown", 0x06}, {" Blue ", 0x16}, {"White", 0x1F}});
    expectRow(cells, 3, {{"Carried", 0x1F}});
    // Box drawing, shade, smiley and e acute are the PC's own; a CJK character the PC has
    // not got is '?' and takes its two cells.
    expectRow(cells, 4,
              {{"Reverse", 0x70}, {" ", 0x07}, {"Blink", 0x83}, {" ", 0x07},
               {"\xDA\xC4\xBF\xB0\x01 \x82 ? x", 0x07}});
    // Trailing blanks with a background are kept by -N.
    expectRow(cells, 5, {{"    ", 0x17}});
    expectRow(cells, 6, {{std::string(80, '0'), 0x07}});
    expectBlankRows(cells, 7, 23);
    expectRow(cells, 24, {{std::string(74, ' ') + "End", 0x07}});
}

// ---- text ----

std::uint8_t attributeAfter(const std::string& sequence) {
    return terminal::parseStyledText(sequence + "X")[0].attribute;
}

TEST(ReadBackText, GlyphsWidthsAndTheEdgesOfThePage) {
    // Sequences that are not SGR change nothing; an SGR with intermediates is none.
    EXPECT_EQ(attributeAfter("\x1b[31m\x1b[?25h\x1b[>4;1m\x1b]8;;http://x\x1b\\\x1b]0;title\x07\x1bP1$r\x1b\\\x1b(B"), 0x04);
    EXPECT_EQ(attributeAfter("\x1b[31m\x1b[1 m"), 0x04);

    // A combining accent takes no cell; a byte that is no UTF-8 is read as Latin-1; C1
    // controls and other controls have no cell.
    ScreenCells cells = terminal::parseStyledText("e\xcc\x81x \xe9 a\xc2\x9b" "b\x01" "c\t\n");
    expectRow(cells, 0, {{"ex \x82 abc", 0x07}});

    // Beyond 80 columns nothing is placed, but the colours set there still carry on;
    // rows after the 25th are dropped.
    std::string text = std::string(80, 'a') + "b\x1b[34m" + "\n" + "c\n";
    for (int row = 2; row < 30; ++row) text += "z\n";
    cells = terminal::parseStyledText(text);
    expectRow(cells, 0, {{std::string(80, 'a'), 0x07}});
    expectRow(cells, 1, {{"c", 0x01}});
    expectRow(cells, 24, {{"z", 0x01}});

    // A wide character in the last column keeps what fits.
    cells = terminal::parseStyledText(std::string(79, ' ') + "\xe4\xb8\xad" "x");
    EXPECT_EQ(cells[79].character, '?');
    EXPECT_EQ(cells[80], platform::Cell{});
}

// ---- kitty ----

// kitty 0.26.5 with allow_remote_control, 80 columns, after a script printed colours and
// a line of 85 characters on blue; the reply to kittyGetTextRequest, then the answer to
// the device-attributes query. Each row ends in CR, a wrapped one in CR alone.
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
    const terminal::TerminalReplies replies = terminal::splitTerminalReplies(kittyReply);
    ASSERT_TRUE(replies.kittyJson.has_value());
    EXPECT_TRUE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "");
    const std::optional<std::string> text = terminal::kittyReplyText(*replies.kittyJson);
    ASSERT_TRUE(text.has_value());
    const ScreenCells cells = terminal::parseStyledText(*text);
    expectRow(cells, 0, {{"Red", 0x04}, {" ", 0x07}, {"Bold", 0x0A}, {" ", 0x07}, {"Orange", 0x06}, {" Blue ", 0x16}});
    expectRow(cells, 1, {{"\xDA\xC4\xBF \x82 ", 0x07}, {"Rev", 0x70}});
    expectRow(cells, 2, {{std::string(80, 'x'), 0x17}});
    expectRow(cells, 3, {{"xxxxx", 0x17}});
    expectBlankRows(cells, 4, 24);
}

TEST(ReadBackKitty, RefusalsAndOtherRepliesGiveNoText) {
    const terminal::TerminalReplies refused = terminal::splitTerminalReplies(kittyRefusal);
    ASSERT_TRUE(refused.kittyJson.has_value());
    EXPECT_FALSE(terminal::kittyReplyText(*refused.kittyJson).has_value());
    for (const char* json : {R"({"ok": true})", R"({"ok": false, "data": "x"})", R"({"data": "x"})", R"({"ok": true, "data": "x)",
                             R"({"ok": true, "data": "\q"})", "", "[1]"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(terminal::kittyReplyText(json).has_value());
    }
    // Other fields, nested values and surrogate pairs are read through.
    EXPECT_EQ(terminal::kittyReplyText(R"({"tb": {"a": [1, "}"]}, "ok": true, "data": "A\ud83d\ude00\"\\"})"),
              "A\xF0\x9F\x98\x80\"\\");
}

TEST(ReadBackKitty, RepliesAreToldFromKeysTypedAhead) {
    // Keys typed before and after the replies are kept in order; an answer to the query
    // with no kitty reply before it says that none will come.
    terminal::TerminalReplies replies = terminal::splitTerminalReplies("ab\x1bP@kitty-cmd{}\x1b\\q\x1b[?62;22c\x1b[A");
    EXPECT_EQ(replies.kittyJson, "{}");
    EXPECT_TRUE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "abq\x1b[A");

    replies = terminal::splitTerminalReplies("x\x1b[?1;2c");
    EXPECT_FALSE(replies.kittyJson.has_value());
    EXPECT_TRUE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "x");

    // A reply still arriving is waited for, and so is a query answer cut short.
    replies = terminal::splitTerminalReplies("\x1bP@kitty-cmd{\"ok\": tr");
    EXPECT_FALSE(replies.kittyJson.has_value());
    EXPECT_FALSE(replies.deviceAttributes);
    replies = terminal::splitTerminalReplies("\x1b[?62;");
    EXPECT_FALSE(replies.deviceAttributes);
    EXPECT_EQ(replies.typedAhead, "");

    // The request asks for the window it is written to, with colours and wrap marks.
    const std::string request = terminal::kittyGetTextRequest();
    EXPECT_EQ(request.substr(0, 12), "\x1bP@kitty-cmd");
    EXPECT_EQ(request.substr(request.size() - 2), "\x1b\\");
    for (const char* field : {R"("cmd":"get-text")", R"("ansi":true)", R"("self":true)", R"("wrap_markers":true)"})
        EXPECT_NE(request.find(field), std::string::npos) << field;
}

// ---- GNU screen ----

TEST(ReadBackScreen, HardcopyIsTextOnPlainAttributes) {
    // GNU screen 4.9 wrote "red ☺é░ line1" as the low byte of each code point, with the
    // trailing blanks of each row cut, and one line per row.
    const std::string version4 = std::string("red :\xe9\x91 line1\n  second\n") + std::string(23, '\n');
    ScreenCells cells = terminal::parseHardcopy(version4);
    expectRow(cells, 0, {{"red :\x82? line1", 0x07}});
    expectRow(cells, 1, {{"  second", 0x07}});
    expectBlankRows(cells, 2, 24);

    // A hardcopy that is UTF-8 throughout is read as UTF-8.
    cells = terminal::parseHardcopy("\xe2\x94\x8c\xe2\x94\x80 \xc3\xa9\xe4\xb8\xad!\n\nx\n");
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
    std::optional<ScreenCells> cells = terminal::parseConsoleDump(vcsa, vcsu);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ((*cells)[0], (platform::Cell{'a', 0x1E}));
    EXPECT_EQ((*cells)[1], (platform::Cell{0xB0, 0x07}));
    EXPECT_EQ((*cells)[24 * 80 + 79], (platform::Cell{'y', 0x07}));

    // Without the code points, the font's own bytes are taken.
    cells = terminal::parseConsoleDump(vcsa);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ((*cells)[1], (platform::Cell{'A', 0x07}));

    EXPECT_FALSE(terminal::parseConsoleDump(vcsa.substr(0, 100)).has_value());
    EXPECT_FALSE(terminal::parseConsoleDump("").has_value());
}

// ---- the runner ----

TEST(ReadBackRunner, TheRefusalIsOneLineNamingWhereReadBackWorks) {
    const std::string message = terminal::unreadableScreenMessage;
    EXPECT_EQ(message.find('\n'), message.size() - 1);
    for (const char* where : {"tmux", "GNU screen", "kitty", "WezTerm", "Linux console"})
        EXPECT_NE(message.find(where), std::string::npos) << where;
}

TEST(ReadBackRunner, NoLayerGivesBlanks) {
    terminal::ReadBackContext nothing;  // no variables, no terminal
    const terminal::ReadBack result = terminal::readBackScreen(nothing);
    EXPECT_FALSE(result.read);
    for (const platform::Cell& cell : result.cells) ASSERT_EQ(cell, platform::Cell{});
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
    ScreenCells cells{};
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
        "/usr/bin/env", {"tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-e", "LANG=C.UTF-8",
                 "-e", "QEL_PROBE_FILE=" + output.string(), command});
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

void expectPaintedText(const ScreenCells& cells, bool colours) {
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
    const ScreenCells& cells = result->cells;
    expectRow(cells, 0, {{"Red Bold", 0x07}});
    expectRow(cells, 1, {{"Brown Blue", 0x07}});
    expectRow(cells, 2, {{"Orange ?? \x82", 0x07}});
    expectRow(cells, 3, {{"  1 Backup", 0x07}});
    expectRow(cells, 4, {{"  2 Restore", 0x07}});
    expectBlankRows(cells, 5, 24);
}

TEST(ReadBackText, CharactersThePcHasNotGotAreKeptBesideTheirQuestionMarks) {
    terminal::ShownCharacters shown{};
    const ScreenCells cells = terminal::parseStyledText("a\xe2\x80\x94" "b\xe4\xb8\xad" "c?\xc3\xa9\n\xe2\x82\xac", &shown);
    const std::string row0 = {static_cast<char>(cells[0].character), static_cast<char>(cells[1].character),
                              static_cast<char>(cells[2].character), static_cast<char>(cells[3].character),
                              static_cast<char>(cells[4].character), static_cast<char>(cells[5].character),
                              static_cast<char>(cells[6].character), static_cast<char>(cells[7].character)};
    EXPECT_EQ(row0, "a?b? c?\x82");
    EXPECT_EQ(shown[1], U'\u2014');
    EXPECT_EQ(shown[3], U'\u4e2d');
    EXPECT_EQ(shown[80], U'\u20ac');
    // The question mark that was one, and every character of the PC's set, have none.
    for (const std::size_t i : {0u, 2u, 4u, 5u, 6u, 7u, 81u}) EXPECT_EQ(shown[i], 0u) << i;
}

}  // namespace
