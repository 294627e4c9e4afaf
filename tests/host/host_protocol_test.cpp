// The host's exchange with qel, its answers read as the PC's cells, and its model of the
// screen checked against libvterm's own screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vterm.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontends/common/host_protocol.h"
#include "frontends/common/screen_layers.h"
#include "frontends/host/pty_host.h"
#include "frontends/host/screen_model.h"
#include "frontends/terminal/readback.h"
#include "frontends/terminal/readback_host.h"
#include "support/sim_runner.h"
#include "test_model.h"

namespace {

using host_protocol::Answer;
using host_protocol::MarkerFound;

// The tests share this one model, so text, pen and modes left by one test are still there for the
// next. Each use therefore begins with resetModel.
host::ScreenModel& model() { return host_tests::testModel(); }

// The size is set first and ESC c, the full reset, is written after it, so the reset acts on a
// grid of the new size and clears whatever a resize would have carried over.
void resetModel(int columns = 80, int rows = 25) {
    model().resize(columns, rows);
    const std::string reset = "\033c";
    model().write(reset.data(), reset.size());
}

// The buffer is static and overwritten by each call, so the text is copied into a string before it
// is returned. The length comes from formatAnswer, as the buffer's end is not the answer's end.
std::string answerOf(const host_protocol::Screen& screen) {
    static char text[host_protocol::maxAnswerLength];
    return std::string(text, host_protocol::formatAnswer(screen, text));
}

constexpr terminal::PaneSize page{80, 25};

// Takes bytes the whole way a real answer goes: into the model, out as a snapshot, then into the
// wire text that readHostAnswer takes. The Screen is reused from call to call, so the result is
// right only if snapshot sets everything that formatAnswer writes.
std::string modelAnswer(const std::string& bytes) {
    resetModel();
    model().write(bytes.data(), bytes.size());
    static host_protocol::Screen screen;
    model().snapshot(screen);
    return answerOf(screen);
}

TEST(HostProtocol, RequestAndMarkerCarryTheNonce) {
    char request[host_protocol::requestLength];
    host_protocol::formatRequest(0x0123456789abcdefULL, request);
    // The buffer is exactly the request, 16 bytes of words, 16 hex digits and the line feed, with
    // no closing NUL. Its size therefore has to be given to std::string. The nonce starts with a
    // zero digit to show that the padding is kept.
    EXPECT_EQ(std::string(request, sizeof request), "qel-host 1 read 0123456789abcdef\n");
    EXPECT_EQ(host_protocol::parseRequest(std::string(request, sizeof request)), 0x0123456789abcdefULL);
    // Each entry breaks one rule: no line end, uppercase digits, another version, a digit too few,
    // a digit too many, nothing at all. The one with fifteen digits has a second line feed to make
    // up the 33 bytes, so checking the length alone would let it through.
    for (const char* bad : {"qel-host 1 read 0123456789abcdef", "qel-host 1 read 0123456789ABCDEF\n",
                            "qel-host 2 read 0123456789abcdef\n", "qel-host 1 read 0123456789abcde\n\n",
                            "qel-host 1 read 0123456789abcdefg\n", ""})
        EXPECT_FALSE(host_protocol::parseRequest(bad).has_value()) << bad;

    // The marker is an APC string, opened by ESC _ and closed by ESC \. A terminal that does not
    // know it is expected to swallow it rather than show it.
    char marker[host_protocol::markerLength];
    host_protocol::formatMarker(0xfedcba9876543210ULL, marker);
    const std::string whole(marker, sizeof marker);
    EXPECT_EQ(whole, "\x1b_qel-host;fedcba9876543210\x1b\\");
    struct Case {
        std::string bytes;
        MarkerFound::Kind kind;
        std::size_t start;
    };
    // The start is a byte offset into the text searched. In the second case ESC [ m takes 3 bytes
    // and the malformed marker 15, so the search has to go on past a false start and report 18. A
    // lone ESC at the end counts as cut short, because the next bytes read could complete a
    // marker.
    const Case cases[] = {
        {"ab" + whole + "cd", MarkerFound::Kind::whole, 2},
        {"\x1b[m\x1b_qel-host;zz\x1b\\" + whole, MarkerFound::Kind::whole, 18},
        {"text\x1b", MarkerFound::Kind::cutShort, 4},
        {"text" + whole.substr(0, 20), MarkerFound::Kind::cutShort, 4},
        {"text" + whole.substr(0, whole.size() - 1), MarkerFound::Kind::cutShort, 4},
        {"\x1b_qel-host;fedcba987654321X\x1b\\", MarkerFound::Kind::none, 0},
        {"\x1b_qel-host;fedcba9876543210\x1b]", MarkerFound::Kind::none, 0},
        {"plain text", MarkerFound::Kind::none, 0},
    };
    for (const Case& c : cases) {
        const MarkerFound found = host_protocol::findMarker(c.bytes);
        EXPECT_EQ(found.kind, c.kind) << c.bytes;
        // The 0 given for the cases without a marker is only a filler, so the start is not
        // compared there.
        if (c.kind != MarkerFound::Kind::none) {
            EXPECT_EQ(found.start, c.start) << c.bytes;
        }
        // The nonce has meaning only once all its digits and the terminator have been seen.
        if (c.kind == MarkerFound::Kind::whole) {
            EXPECT_EQ(found.nonce, 0xfedcba9876543210ULL);
        }
    }
}

TEST(HostProtocol, AnAnswerReadsBackAsItWasWritten) {
    host_protocol::Screen screen;
    screen.modelColumns = 132;
    screen.modelRows = 43;
    screen.cursorColumn = 7;
    screen.cursorRow = 30;
    screen.columns = 80;
    screen.rows = 25;
    // The column comes first in at(), then the row. This is the last cell of the page, so its text
    // stands directly before the "end" line, which the search below relies on.
    auto& cell = screen.at(79, 24);
    cell.codePoint = U'\u2500';
    cell.foreground = {host_protocol::Colour::Kind::indexed, 196};
    cell.background = {host_protocol::Colour::Kind::rgb, 0, 0x12, 0xab, 0xff};
    cell.bold = cell.reverse = true;
    // The highest code point there is, which must pass while 110000 is refused in the malformed
    // answers below.
    screen.at(0, 0).codePoint = 0x10FFFF;
    screen.at(1, 0).blink = true;
    const std::string text = answerOf(screen);
    // The numbers are the model's columns and rows, the cursor's column and row, then the columns
    // and rows of the area sent. The model may be larger than the area, and the cursor counts in
    // the model: row 30 lies outside the 25 rows sent.
    EXPECT_EQ(text.substr(0, text.find('\n')), "qel-host 1 screen 132 43 7 30 80 25");
    EXPECT_NE(text.find(" 2500/196/#12abff/br\nend\n"), std::string::npos);
    const Answer answer = host_protocol::parseAnswer(text);
    ASSERT_EQ(answer.kind, Answer::Kind::screen);
    EXPECT_EQ(answer.screen.at(79, 24), cell);
    EXPECT_EQ(answer.screen.at(0, 0).codePoint, 0x10FFFFu);
    EXPECT_TRUE(answer.screen.at(1, 0).blink);
    EXPECT_EQ(answer.screen.cursorRow, 30);
    // Writing the parsed screen again must give the same bytes, which covers the cells and numbers
    // not compared one by one above.
    EXPECT_EQ(answerOf(answer.screen), text);
}

TEST(HostProtocol, AnythingButAnExactAnswerIsMalformed) {
    // A cell is its code point in hex, foreground, background and flags. A colour is d for the
    // default, a decimal index, or # and six lowercase hex digits. The flags are a dash for none,
    // or letters in the order b, k, r.
    const std::string good = "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/1/#00ff00/bkr\nend\n";
    // The well-formed answer is checked first. Otherwise the refusals below could come from
    // something all the texts share rather than from the fault each one names.
    ASSERT_EQ(host_protocol::parseAnswer(good).kind, Answer::Kind::screen);
    // Where it can be, the rest of an entry is kept consistent, so that the named fault has to be
    // noticed. The area of 3 columns, for instance, does come with three cells, and only the
    // model's 2 columns make it wrong.
    const char* bad[] = {
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/1/#00ff00/bkr\nend",     // cut short
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/1/#00ff00/bkr\nend\nx",  // more after
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/-  42/1/#00ff00/bkr\nend\n",  // two blanks
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/1/#00ff00/rb\nend\n",    // flags out of order
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/ 42/1/#00ff00/b\nend\n",      // no flags
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/256/d/-\nend\n",         // no colour 256
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/01/d/-\nend\n",          // a leading zero
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/- 42/1/#00FF00/-\nend\n",     // uppercase hex
        "qel-host 1 screen 2 1 0 0 2 1\nd800/d/d/- 42/1/d/-\nend\n",         // a surrogate
        "qel-host 1 screen 2 1 0 0 2 1\n110000/d/d/- 42/1/d/-\nend\n",       // past U+10FFFF
        "qel-host 1 screen 2 1 0 0 2 1\n0041/d/d/- 42/1/d/-\nend\n",         // padded code point
        "qel-host 1 screen 2 1 0 0 2 1\n41/d/d/-\nend\n",                    // a cell short
        "qel-host 1 screen 2 1 0 0 3 1\n41/d/d/- 42/d/d/- 43/d/d/-\nend\n",  // area past the model
        "qel-host 1 screen 81 1 0 0 81 1\nend\n",                            // area past 80 columns
        "qel-host 1 screen 2 1 0 0\n41/d/d/- 42/d/d/-\nend\n",               // numbers missing
        "qel-host 1 refused \n\n",                                           // two lines
        "qel-host 1 refused why",                                            // no line end
        "",
    };
    for (const char* text : bad) EXPECT_EQ(host_protocol::parseAnswer(text).kind, Answer::Kind::malformed) << text;
    // A refusal is a well-formed answer of its own kind. The reason is what follows the word and
    // its blank, without the line feed.
    const Answer refused = host_protocol::parseAnswer("qel-host 1 refused not this terminal\n");
    EXPECT_EQ(refused.kind, Answer::Kind::refused);
    EXPECT_EQ(refused.reason, "not this terminal");
}

// What a script writes must come back from the host as the tmux layer reads the same
// bytes from tmux's capture: characters and attributes alike.
TEST(HostReadBack, ColoursAndCharactersMapAsTheTmuxLayerMapsThem) {
    // The empty entry becomes ESC [ m, a plain reset. The list mixes the basic and bright colours,
    // the 256-colour table, direct colours and the forms with colons, as both readers must
    // understand each of them alike.
    const char* sgrs[] = {
        "",
        "31",
        "91",
        "1;34",
        "44;93",
        "7",
        "5;32",
        "1;7;36;41",
        "38;5;3",
        "38;5;11",
        "38;5;196",
        "48;5;21",
        "38;5;244",
        "38;2;0;0;170",
        "38;2;255;85;85",
        "48;2;170;85;0",
        "38:2:10:200:30",
        "38:5:196",
        "39;49",
        "1;90",
        "30;47",
        "97;100",
    };
    for (const char* sgr : sgrs) {
        // Box drawing and a letter the PC has, and a sign and a wide character it has not.
        const std::string bytes = std::string("\x1b[") + sgr + "mAb\xe2\x94\x80\xc3\xa9\xe2\x82\xac\xe4\xb8\xad";
        // The bytes go through the model and its answer on this side, and straight into the reader
        // of tmux's captures on the other. Neither result is compared with a fixed table, only
        // with the other.
        const terminal::ReadBack hosted = terminal::readHostAnswer(modelAnswer(bytes), page);
        ASSERT_TRUE(hosted.read) << sgr;
        terminal::ShownCharacters shown{};
        terminal::ShownStyles styles{};
        const std::optional<platform::PageCells> captured = terminal::parseStyledText(bytes, page, &shown, &styles);
        ASSERT_TRUE(captured.has_value()) << sgr;
        const platform::PageCells& styled = *captured;
        // A, b, the line and é take columns 0 to 3, so the euro sign is at 4. The shown array
        // keeps the real character where the PC's cell can hold only a substitute.
        EXPECT_EQ(hosted.shown[4].character, U'\u20AC') << sgr;
        EXPECT_TRUE(hosted.shown == shown) << sgr << ": the characters the PC has not got are kept alike";
        for (int column = 0; column < 8; ++column) {  // the seven cells of characters and a blank
            EXPECT_EQ(hosted.cells[static_cast<std::size_t>(column)].character,
                      styled[static_cast<std::size_t>(column)].character)
                << sgr << " column " << column;
            EXPECT_EQ(hosted.cells[static_cast<std::size_t>(column)].attribute,
                      styled[static_cast<std::size_t>(column)].attribute)
                << sgr << " column " << column;
        }
        // The colours shown are kept as shown, to be written back so: the model names
        // the sixteen of the 256-colour table as SGR 30-37 and 90-97 do.
        const auto asShown = [](terminal::CellStyle style) {
            // The style is taken by value, so only the copy changes. Index 3 from 38;5;3 becomes
            // standard 3, the same as SGR 33 gives. Index 196 is past the sixteen and keeps its
            // kind, so there the two sides must agree as they are.
            for (terminal::TerminalColour* colour : {&style.foreground, &style.background})
                if (colour->kind == terminal::TerminalColour::Kind::indexed && colour->index < 16)
                    colour->kind = terminal::TerminalColour::Kind::standard;
            return style;
        };
        for (int column = 0; column < 7; ++column) {
            const terminal::ShownStyle &fromHost = hosted.styles[static_cast<std::size_t>(column)],
                                       &fromCapture = styles[static_cast<std::size_t>(column)];
            // Both styles must be known before they are compared, since two unknown ones could be
            // equal without saying anything about the colours.
            ASSERT_TRUE(fromHost.known && fromCapture.known) << sgr << " column " << column;
            EXPECT_TRUE(asShown(fromHost.style) == asShown(fromCapture.style)) << sgr << " column " << column;
            // A style is kept along with the character and attribute it was read with, and these
            // must match the cell in the page.
            EXPECT_EQ(fromHost.character, styled[static_cast<std::size_t>(column)].character);
            EXPECT_EQ(fromHost.attribute, styled[static_cast<std::size_t>(column)].attribute);
        }
        // Cells are stored row after row, 80 to a row, so index 80 is the first cell of the second
        // row, which the bytes never reach.
        EXPECT_EQ(hosted.cells[80].attribute, 0x07) << "untouched cells are the default colours";
        EXPECT_TRUE(hosted.styles[80].known && hosted.styles[80].style == terminal::CellStyle{}) << sgr;
        ASSERT_TRUE(hosted.cursor.has_value());
        // Five characters of one column and one of two columns leave the cursor at column 7.
        EXPECT_EQ(hosted.cursor->column, 7);
    }
}

// An answer is taken only as the whole top-left page of a model of this very terminal,
// as every layer's reply must fit the pane it was read from.
TEST(HostReadBack, AnAnswerThatDoesNotFitThePaneIsRefused) {
    struct Case {
        const char* name;
        int modelColumns, modelRows, columns, rows, cursorColumn, cursorRow;
        char32_t firstCell;
        terminal::PaneSize pane;
        bool taken;
    };
    // The model's size must equal the pane's, and the area must be 80 columns by the smaller of 25
    // and the model's rows: a model of 24 rows must send 24, not 23. The cursor is held to the
    // model, not to the area, so 131, 42 is taken in a model of 132 by 43, while column 80 in a
    // model of 80 is not.
    const Case cases[] = {
        {"the page of a model the pane's size", 80, 25, 80, 25, 79, 24, U'A', {80, 25}, true},
        {"the page of a larger pane's model", 132, 43, 80, 25, 131, 42, U'A', {132, 43}, true},
        {"a model wider than the pane", 81, 25, 80, 25, 0, 0, U'A', {80, 25}, false},
        {"a model taller than the pane", 80, 26, 80, 25, 0, 0, U'A', {80, 25}, false},
        {"a model smaller than the pane", 80, 25, 80, 25, 0, 0, U'A', {100, 30}, false},
        {"less than the page", 80, 25, 79, 25, 0, 0, U'A', {80, 25}, false},
        {"the 24 rows of a model of 24", 80, 24, 80, 24, 79, 23, U'A', {80, 24}, true},
        {"fewer rows than a model of 24 has", 80, 24, 80, 23, 0, 0, U'A', {80, 24}, false},
        {"a pane too narrow for the page", 40, 10, 40, 10, 0, 0, U'A', {40, 10}, false},
        {"the cursor past the model", 80, 25, 80, 25, 80, 0, U'A', {80, 25}, false},
        {"a NUL in a cell", 80, 25, 80, 25, 0, 0, U'\0', {80, 25}, false},
        {"an escape in a cell", 80, 25, 80, 25, 0, 0, U'\x1b', {80, 25}, false},
        {"a C1 control in a cell", 80, 25, 80, 25, 0, 0, U'\x9b', {80, 25}, false},
    };
    for (const Case& c : cases) {
        static host_protocol::Screen screen;
        // The Screen is static, so it is cleared here. Otherwise the first cell and the cursor of
        // one case would stay in the next.
        screen = {};
        screen.modelColumns = c.modelColumns;
        screen.modelRows = c.modelRows;
        screen.columns = c.columns;
        screen.rows = c.rows;
        screen.cursorColumn = c.cursorColumn;
        screen.cursorRow = c.cursorRow;
        screen.at(0, 0).codePoint = c.firstCell;
        const std::string text = answerOf(screen);
        // Each answer must parse, even those with a control character in a cell. This shows that a
        // refusal below comes from readHostAnswer's own checks and not from the syntax.
        ASSERT_EQ(host_protocol::parseAnswer(text).kind, Answer::Kind::screen) << c.name;
        const terminal::ReadBack back = terminal::readHostAnswer(text, c.pane);
        EXPECT_EQ(back.read, c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(back.cells[0].character, 'A') << c.name;
            EXPECT_TRUE(back.problem.empty()) << c.name;
        } else {
            // A control character in a cell is reported with the same words as a wrong size.
            EXPECT_NE(back.problem.find("does not fit this terminal"), std::string::npos) << c.name << back.problem;
        }
    }
}

// The host's reason for a refusal is said in qel's line on the terminal: whatever bytes
// it holds, they show as text and none acts as a control.
TEST(HostReadBack, ARefusalsReasonIsSaidAsPlainText) {
    // Bytes outside printable ASCII become \x and two uppercase hex digits, one byte at a time: C2
    // 9B, the UTF-8 form of the control U+009B, comes out as \xC2\x9B. Only the final line feed
    // ends the answer, so the carriage return before it belongs to the reason and is written as
    // \x0D.
    const struct {
        const char* answer;
        const char* said;
    } cases[] = {
        {"qel-host 1 refused not this user's\n", "(not this user's)\n"},
        {"qel-host 1 refused not this werm\bnal\n", "(not this werm\\x08nal)\n"},
        {"qel-host 1 refused \x1b]0;title\x07\x1b[2J gone\n", "(\\x1B]0;title\\x07\\x1B[2J gone)\n"},
        {"qel-host 1 refused \xc2\x9b[31m\x7f\r\n", "(\\xC2\\x9B[31m\\x7F\\x0D)\n"},
    };
    for (const auto& c : cases) {
        const terminal::ReadBack back = terminal::readHostAnswer(c.answer, page);
        EXPECT_FALSE(back.read) << c.answer;
        EXPECT_EQ(back.problem,
                  std::string("\nqel: the screen cannot be read back from qel-host: it refused ") + c.said)
            << c.answer;
    }
}

// The model keeps its own cells under libvterm's state, and passes over lines that
// scroll away unseen; libvterm's screen, fed the same bytes in full, is the reference for
// where each character lands and what colours it has. Each case is fed whole, as a
// command's burst arrives, and in small pieces cut anywhere, as a trickle does.
TEST(HostModel, CellsAgreeWithLibvtermsOwnScreen) {
    auto lines = [](int count, const std::string& before, const std::string& end) {
        std::string text;
        for (int line = 0; line < count; ++line)
            text += before + std::to_string(line % 8) + "mline " + std::to_string(line) + end;
        return text;
    };
    const std::string longText = lines(300, "\x1b[3", "\r\n");
    const std::string cases[] = {
        longText,
        lines(300, "\x1b[4", " on a background\r\n"),  // scrolled-in rows keep the pen's
        lines(200, "\x1b[1;3", " then \x1b[7mreversed\x1b[27m and on\r\n") + "\x1b[44m",  // the pen after the last line
        lines(150, "\x1b[3", "\r\n") + "\x1b[45;1m" + lines(150, "\x1b[3", "\r\n"),  // a pen set among passed lines
        lines(300, "\x1b[3", "\r\nshort\r\n"),                                       // rows of unlike lengths
        lines(300, "\x1b[1;4", " \x1b[0m after a reset\r\n"),                        // resets among passed lines
        lines(300, "\x1b[1;4", " \x1b[m after a short reset\r\n") + "\x1b[5m",
        lines(200, "\x1b[3", " \x1b[m\x1b[0;1m a reset that sets\r\n"),                   // carries its bold
        lines(100, "\x1b[3", "\x1b[m\r\n") + "\x1b[4;7m" + lines(100, "\x1b[3", "\r\n"),  // a pen after them
        [] {  // pen changes that are no reset add up over the passed lines
            std::string text;
            for (int line = 0; line < 200; ++line)
                text += (line == 60 ? "\x1b[1m" : line == 100 ? "\x1b[4m" : "") + std::string("plain\r\n");
            return text;
        }(),
        "\x1b[5;10r\x1b[10;1H" + longText.substr(0, 4000) + "\x1b[r\x1b[25;1H\n\n",  // a scroll region
        "\x1b[5;10r\x1b[20;1H" + longText.substr(0, 4000),                           // the cursor below the region
        "\x1b[4h" + longText + "\x1b[4l",                                            // insert mode
        "\x1b[20h" + lines(100, "\x1b[3", "\n") + "\x1b[20l",                        // LF as CR LF
        lines(100, "\x1b[3", "\n"),                                                  // LF alone
        lines(100, "\x1b[3", std::string(150, '-') + "\r\n"),                        // lines that wrap
        lines(60, "\x1b[3", "\r\n") + "\x1b]0;a title\x07" + lines(60, "\x1b[4", "\r\n"),  // a title between
        lines(60, "\x1b[3", "\r\n") + "\x1b[3\n1m" + lines(60, "\x1b[4", "\r\n"),          // a line feed inside a CSI
        "\x1b(0" + lines(60, "\x1b[3", "lqqk\r\n") + "\x1b(B",                             // line drawing
        lines(60, "\x1b[3", " \xe4\xb8\xad\xe6\x96\x87 \xc3\xa9\r\n"),                     // UTF-8
        "\x1b[44m\x1b[2J\x1b[3;3Hblue field\x1b[0K\x1b[5;5H\x1b[1J",                       // erases keep the background
        "abcdefghij\x1b[1;3H\x1b[4P\x1b[2;1Hxyz\x1b[2;1H\x1b[3@",                    // delete and insert characters
        "\x1b(0lqqk\r\nx  x\r\nmqqj\x1b(B",                                          // line drawing
        "wide \xe4\xb8\xad\xe6\x96\x87 and \xe2\x94\x8c\xe2\x94\x80 and e\xcc\x81",  // wide and combining
        "before\x1b[?1049h\x1b[2;2Halternate\x1b[?1049l after",                      // the alternate screen
        "\x1b[10;1H\x1b[3L\x1b[1;1H\x1b[2M" + longText.substr(0, 800),               // insert and delete lines
        std::string(100, 'w') + "\r\n" + std::string(79, 'x') + "\x1b[41m\r\n",      // wrap at the edge
        "\x1b[25;1H\x1bM\x1bM\x1b[1;1H\x1bMtop",                                     // reverse index scrolls down
    };
    // libvterm takes the rows first, while the model's resize takes the columns first.
    VTerm* reference = vterm_new(25, 80);
    vterm_set_utf8(reference, 1);
    VTermScreen* screen = vterm_obtain_screen(reference);
    // Without this libvterm's screen keeps no alternate buffer, and the case that switches to it
    // would have nothing to be compared with.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    static host_protocol::Screen modelled;
    // Zero stands for one write of everything. Seven bytes cut through sequences and UTF-8
    // characters: the second piece of the long text is "ne 0", CR, LF and the ESC of the next
    // line, so the parser's state has to last from one write to the next.
    for (const std::size_t pieceSize : {std::size_t{0}, std::size_t{7}, std::size_t{1000}}) {
        for (const std::string& caseBytes : cases) {
            // A character after each case shows the pen it left.
            const std::string bytes = caseBytes + "Z";
            const std::string name = bytes.substr(0, 40) + " in pieces of " + std::to_string(pieceSize);
            // Both terminals serve all the cases and are reset before each one, since some cases
            // end with a mode still set, such as the scroll region of rows 5 to 10.
            resetModel();
            // The literal is split because a hex escape takes in every hex digit that follows, and
            // the c would become part of the number. The length of 2 is the ESC and the c.
            vterm_input_write(reference,
                              "\x1b"
                              "c",
                              2);
            // The step is taken inside the loop, as the last piece may be shorter than the others.
            // With a piece size of zero the first round takes everything and ends the loop.
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t n = pieceSize == 0 ? bytes.size() : std::min(pieceSize, bytes.size() - at);
                model().write(bytes.data() + at, n);
                at += n;
            }
            // The reference gets the bytes in one write whatever the piece size, so the expected
            // screen is the same for all three.
            vterm_input_write(reference, bytes.data(), bytes.size());
            model().snapshot(modelled);
            for (int row = 0; row < 25; ++row)
                for (int column = 0; column < 80; ++column) {
                    VTermScreenCell cell{};
                    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
                    // libvterm gives 0 for a cell with nothing in it and all ones for the right
                    // half of a wide character. The model reports a blank for both. Of a character
                    // with combining marks only the base, chars[0], is compared.
                    const char32_t expected = cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFFu
                                                  ? U' '
                                                  : static_cast<char32_t>(cell.chars[0]);
                    const host_protocol::Cell& got = modelled.at(column, row);
                    ASSERT_EQ(got.codePoint, expected) << "row " << row << " column " << column << " of " << name;
                    const bool defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
                    // Whether the background is the default is compared for blank cells too, since
                    // erasing and scrolling fill cells with the pen's background.
                    ASSERT_EQ(got.background.kind == host_protocol::Colour::Kind::standard, defaultBackground)
                        << "row " << row << " column " << column << " of " << name;
                    if (!defaultBackground && VTERM_COLOR_IS_INDEXED(&cell.bg)) {
                        ASSERT_EQ(got.background.index, cell.bg.indexed.idx) << row << "," << column << " of " << name;
                    }
                    // A foreground, like bold and reverse below, is compared only where a
                    // character is shown, as the two may keep different pens for a blank.
                    if (expected != U' ' && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
                        ASSERT_EQ(got.foreground.index, cell.fg.indexed.idx) << row << "," << column << " of " << name;
                    }
                    if (expected != U' ') {
                        ASSERT_EQ(got.bold, cell.attrs.bold != 0) << row << "," << column << " of " << name;
                        ASSERT_EQ(got.reverse, cell.attrs.reverse != 0) << row << "," << column << " of " << name;
                    }
                }
            VTermPos cursor{};
            vterm_state_get_cursorpos(vterm_obtain_state(reference), &cursor);
            EXPECT_EQ(modelled.cursorColumn, cursor.col) << name;
            EXPECT_EQ(modelled.cursorRow, cursor.row) << name;
        }
    }
    vterm_free(reference);
}

// The cursor is on row 19, counting from 0. Cut to 10 rows, the model has to drop 10 rows at the
// top, which brings that line to row 9, the last one.
TEST(HostModel, AResizeKeepsTheTopLeftAndTheCursorsLineInSight) {
    resetModel(80, 25);
    std::string bytes = "first line\x1b[20;1Hline twenty";
    model().write(bytes.data(), bytes.size());
    model().resize(100, 10);
    static host_protocol::Screen screen;
    model().snapshot(screen);
    EXPECT_EQ(screen.modelColumns, 100);
    EXPECT_EQ(screen.modelRows, 10);
    EXPECT_EQ(screen.cursorRow, 9);
    EXPECT_EQ(screen.at(0, 9).codePoint, U'l');
    // "line twenty" has its t at column 5, so this and the l at column 0 identify the line.
    EXPECT_EQ(screen.at(5, 9).codePoint, U't');
    model().resize(120, 30);
    model().snapshot(screen);
    // Growing again adds rows below. The line stays on row 9 and does not move back down to where
    // it was before the cut.
    EXPECT_EQ(screen.at(0, 9).codePoint, U'l');
    EXPECT_EQ(screen.at(0, 10).codePoint, U' ') << "rows that came into sight are blank";
    // The model is now 120 by 30, yet a snapshot carries at most the page of 80 by 25.
    EXPECT_EQ(screen.columns, 80);
    EXPECT_EQ(screen.rows, 25);
    // Leaves the shared model at its usual size again.
    resetModel();
}

TEST(HostModel, TheTerminalOfAProcessIsReadFromItsStatRecord) {
    struct Case {
        const char* stat;
        std::optional<dev_t> device;
    };
    // The terminal is the fifth field after the name's closing parenthesis: state, parent, group,
    // session, terminal. 34817 is 136 * 256 + 1, so major 136 and minor 1. The name may hold
    // blanks and parentheses itself, as in the second case, so the fields must be counted from the
    // last closing one. A 0 means the process has no terminal, and a field before it that is not a
    // number spoils the whole record.
    const Case cases[] = {
        {"1234 (sh) S 1 1234 1234 34816 1234 4194560", makedev(136, 0)},
        {"1234 (a) b (c)) R 1 1234 1234 34817 1234", makedev(136, 1)},
        {"1234 (sh) S 1 1234 1234 1025 1234", makedev(4, 1)},
        {"1234 (daemon) S 1 1234 1234 0 -1", std::nullopt},
        {"1234 (sh) S 1 1234", std::nullopt},
        {"no parenthesis", std::nullopt},
        {"1234 (sh) S x 1234 1234 34816", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(screen_layers::terminalOfStat(c.stat), c.device) << c.stat;
}

TEST(HostReadBack, TheHostIsAskedOnlyForItsOwnTerminal) {
    terminal::ReadBackContext context;
    context.hostSocket = "/nowhere/socket";
    // Any device node will do here, as only its device number is compared, and /dev/null needs no
    // real terminal.
    context.hostTerminal = "/dev/null";
    struct stat information {};
    ASSERT_EQ(::stat("/dev/null", &information), 0);
    // st_rdev is the number of the device the node stands for. st_dev would be that of the file
    // system the node lies on.
    context.terminalDevice = static_cast<std::uint64_t>(information.st_rdev);
    EXPECT_TRUE(terminal::hostServesTerminal(context));
    context.terminalDevice = *context.terminalDevice + 1;
    EXPECT_FALSE(terminal::hostServesTerminal(context));
    context.terminalDevice.reset();
    EXPECT_FALSE(terminal::hostServesTerminal(context));
    // The matching device is put back first, so that the empty socket path alone decides the last
    // check.
    context.terminalDevice = static_cast<std::uint64_t>(information.st_rdev);
    context.hostSocket.clear();
    EXPECT_FALSE(terminal::hostServesTerminal(context));
}

}  // namespace

TEST(HostSocket, ItsFolderIsMadeWhereNoOtherUserCanReplaceIt) {
    testing_support::TempDir root;
    // The mode is set in a second step because create_directory is subject to the umask, which
    // would take away the write bits that the shared and sticky folders need.
    auto folder = [&](const char* name, std::filesystem::perms mode) {
        const std::filesystem::path path = root.path() / name;
        std::filesystem::create_directory(path);
        std::filesystem::permissions(path, mode);
        return path.string();
    };
    using std::filesystem::perms;
    const std::string own = folder("own", perms::owner_all);
    const std::string shared = folder("shared", perms::all);
    const std::string sticky = folder("sticky", perms::all | perms::sticky_bit);
    const std::string readable = folder("readable", perms::owner_all | perms::group_read | perms::others_read);
    struct Case {
        const char* name;
        const char* runtime;    // XDG_RUNTIME_DIR, or unset
        const char* temporary;  // TMPDIR, or unset
        std::string expected;
    };
    // XDG_RUNTIME_DIR is tried first and is taken only if no other user has access to it. TMPDIR
    // comes next: it must be absolute, exist, and either belong to the user alone or have the
    // sticky bit, which keeps users from renaming or removing each other's entries. /tmp is what
    // remains.
    const Case cases[] = {
        {"the runtime folder first", own.c_str(), sticky.c_str(), own},
        {"a runtime folder others can read is passed over", readable.c_str(), sticky.c_str(), sticky},
        {"a TMPDIR anyone may write to without the sticky bit", nullptr, shared.c_str(), "/tmp"},
        {"a sticky TMPDIR", nullptr, sticky.c_str(), sticky},
        {"a TMPDIR of the user's", nullptr, own.c_str(), own},
        {"a relative TMPDIR", nullptr, "tmp", "/tmp"},
        {"a TMPDIR that is not there", nullptr, "/no/such/folder", "/tmp"},
        {"nothing set", nullptr, nullptr, "/tmp"},
    };
    // The values are copied into strings because the pointers getenv returns may not survive the
    // setenv calls below. An empty string here stands for a variable that was not set.
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string savedTemporary = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    for (const Case& c : cases) {
        if (c.runtime) setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        if (c.temporary) setenv("TMPDIR", c.temporary, 1);
        else unsetenv("TMPDIR");
        // The variables change from case to case within one process, so socketBase has to read
        // them on every call and may not keep its first result.
        EXPECT_EQ(host::socketBase(), c.expected) << c.name;
    }
    // The environment belongs to the whole process, so it is put back for the tests that run after
    // this one.
    if (savedRuntime.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedTemporary.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTemporary.c_str(), 1);
}
