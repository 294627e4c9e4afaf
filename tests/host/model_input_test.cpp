// The filter in front of the host's terminal library, and the model fed output that
// breaks the library unfiltered: each such case runs in a process of its own, so that a
// crash or an endless loop fails its row instead of the suite.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/common/host_protocol.h"
#include "frontends/host/model_feed.h"
#include "frontends/host/model_input.h"
#include "frontends/host/screen_model.h"
#include "test_model.h"

namespace {

using namespace std::chrono_literals;

// What the filter hands on, with each REP written as {REP n}.
class Recorder : public host::ModelInputSink {
public:
    // The explicit length keeps NUL bytes, which one of the cases expects to find in the text.
    void pass(const char* bytes, std::size_t length) override { text.append(bytes, length); }
    // The count is written out in the stream of text, so a row checks both the number and where
    // the repeat falls among the bytes around it.
    void repeat(unsigned count) override { text += "{REP " + std::to_string(count) + "}"; }
    std::string text;
};

// One filter takes all the writes in order, so a sequence or character begun in one write can be
// finished by the next. What is still unfinished after the last write is not asked for.
std::string filtered(const std::vector<std::string>& writes) {
    host::ModelInput input;
    Recorder recorder;
    for (const std::string& bytes : writes) input.write(bytes.data(), bytes.size(), recorder);
    return recorder.text;
}

// The separator goes before each item but the first: three of "1" give "1;1;1", and a count of
// zero gives an empty string.
std::string parameters(int count, const char* each) {
    std::string text;
    for (int k = 0; k < count; ++k) text += std::string(k > 0 ? ";" : "") + each;
    return text;
}

// Each row is a list of writes and the exact bytes and repeats that must come out. Pure ASCII rows
// are run a second time cut into single bytes, which must give the same result.
TEST(HostModelInput, HandsOnOnlyWhatTheLibraryHoldsSafely) {
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::string expected;
    };
    // Adjacent literals are split where a hex escape would otherwise take the next character as
    // another digit, as in "\x07" before "a". Strings holding NULs need their length: ESC, [, NUL,
    // b, NUL is 5 bytes, and the result is the 7 characters of {REP 1} and the NUL that came
    // after. In the row of five-byte and overlong forms, seven bad bytes in one write become seven
    // U+FFFD.
    const Case cases[] = {
        {"plain text and colours as they came",
         {"ab\x1b[31;1mred\x1b[m\r\n\x1b(0lq\x1b(B"},
         "ab\x1b[31;1mred\x1b[m\r\n\x1b(0lq\x1b(B"},
        {"seventeen parameters keep the first sixteen",
         {"\x1b[" + parameters(17, "1") + "m"},
         "\x1b[" + parameters(16, "1") + "m"},
        {"sixteen parameters as they came", {"\x1b[" + parameters(16, "2") + "m"}, "\x1b[" + parameters(16, "2") + "m"},
        {"a number past the bound", {"\x1b[99999999999999999999C"}, "\x1b[65535C"},
        {"colours at the bound as they came, and past it bounded",
         {"\x1b[65535;0065535mx\x1b[65536m\x1b[1;" + parameters(16, "2") + "m"},
         "\x1b[65535;0065535mx\x1b[65535m\x1b[" + parameters(1, "1") + ";" + parameters(15, "2") + "m"},
        {"sub-parameters kept", {"\x1b[38:2::1:2:3m"}, "\x1b[38:2::1:2:3m"},
        {"REP with nothing before it", {"\x1b[b"}, "{REP 1}"},
        {"REP with NULs inside and after",
         {std::string("\x1b[\0"
                      "b\0",
                      5)},
         std::string("{REP 1}\0", 8)},
        {"REP after text", {"ab\x1b[5b"}, "ab{REP 5}"},
        {"a status request of the wrong shape", {"\x1bP$qj\x1b\\after"}, "after"},
        {"OSC, APC, PM and SOS show nothing",
         {"\x1b]0;title\x07"
          "a\x1b_apc text\x1b\\b\x1b^pm\x1b\\c\x1bXsos\x1b\\d"},
         "abcd"},
        {"a marker no request asked for is a string too", {"\x1b_qel-host;0123456789abcdef\x1b\\x"}, "x"},
        {"a control inside a sequence goes first", {"\x1b[1\n2H"}, "\n\x1b[12H"},
        {"CAN ends a sequence", {"\x1b[12\x18x"}, "x"},
        {"an escape abandons the sequence before it", {"\x1b[12\x1b[3Ax"}, "\x1b[3Ax"},
        {"an escape ends a string and starts a sequence", {"\x1b]0;t\x1b[2Jx"}, "\x1b[2Jx"},
        {"a CSI the library drops, and the byte that ends it", {"\x1b[1<2mx"}, "2mx"},
        {"too many intermediates", {"\x1b[1    px"}, "x"},
        {"left and right margins stay off", {"\x1b[?1;69h\x1b[?69l"}, "\x1b[?1h"},
        {"a sequence across writes", {"ab\x1b[3", "1;4", "mc"}, "ab\x1b[31;4mc"},
        {"a long sequence across writes", {"\x1b[" + std::string(70, '0'), "1mx"}, "\x1b[1mx"},
        {"a character across writes", {"a\xe2\x94", "\x80z"}, "a\xe2\x94\x80z"},
        {"a start cut short by an escape", {"\xe2\x94\x1b[m"}, "\xef\xbf\xbd\xef\xbf\xbd\x1b[m"},
        {"a start cut short across writes", {"a\xe2", "[m"}, "a\xef\xbf\xbd[m"},
        {"a stray continuation and a start cut by a plain character", {"\x80\xe2["}, "\xef\xbf\xbd\xef\xbf\xbd["},
        {"C1 controls written in UTF-8",
         {"a\xc2\x82\xc2\x9b"
          "b\xc2\xa0"},
         "a\xef\xbf\xbd\xef\xbf\xbd"
         "b\xc2\xa0"},
        {"a C1 control across writes", {"a\xc2", "\x85z"}, "a\xef\xbf\xbdz"},
        {"five-byte and overlong forms",
         {"\xf8\x88\x80\x80\x80\xc0\xaf"},
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filtered(c.writes), c.expected) << c.name;
        // The sequences handed on the same in writes of a byte each, where none is whole
        // in one write. (Malformed UTF-8 cut across writes is one U+FFFD, not one a byte.)
        std::vector<std::string> bytes;
        bool ascii = true;
        for (const std::string& write : c.writes) {
            for (const char byte : write) {
                // Built from a count and a character, so a NUL still makes a write of length one.
                bytes.emplace_back(1, byte);
                // Without the cast, a signed char such as 0xe2 would be negative and pass as
                // ASCII.
                ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
            }
        }
        if (ascii) {
            EXPECT_EQ(filtered(bytes), c.expected) << c.name << ", a byte a write";
        }
    }
}

// Each case feeds the process's one model in a child of its own.
host::ScreenModel& model() { return host_tests::testModel(); }

// The child reports through its exit: status 0 for a good screen, 1 for a wrong one, a signal for
// a crash. A child still running after the deadline counts as hung.
TEST(HostModel, OutputThatBreaksTheLibraryUnfilteredNeitherCrashesNorHangsIt) {
    struct Case {
        const char* name;
        int columns, rows;
        std::function<void(host::ScreenModel&)> feed;
        // What the screen must show after; empty for nothing to check.
        std::function<bool(const host_protocol::Screen&)> shows;
    };
    // The text is captured by value because the returned function is called long after the
    // argument is gone.
    auto bytes = [](std::string text) { return [text](host::ScreenModel& m) { m.write(text.data(), text.size()); }; };
    // Cuts the text every so many bytes without regard to sequences, and the last piece takes what
    // is left. The 7605 bytes of the first case make 78 pieces of 97 and one of 39.
    auto inPieces = [](std::string text, std::size_t piece) {
        return [text, piece](host::ScreenModel& m) {
            for (std::size_t at = 0; at < text.size(); at += piece)
                m.write(text.data() + at, std::min(piece, text.size() - at));
        };
    };
    std::string manyParameters;
    // Each round is 38 bytes, so cuts every 97 bytes fall at shifting places inside the sequences.
    // The semicolon before the m opens one more, empty, parameter. The 200 newlines scroll a
    // screen of 25 rows, which is why the word after them is looked for on row 24.
    for (int k = 0; k < 200; ++k) manyParameters += "\x1b[" + parameters(17, "1") + ";m\n";
    // Positions given to at() are column, then row, both from zero. In the repeat case, ten
    // columns hold "ab" and eight more of b, and the blank at the start of row 1 shows that the
    // rest of the 300 did not wrap. In the last case 4294967296 is 2 to the 32nd, which would wrap
    // to zero in 32 bits, so the cursor on row 24 shows that the number was held at the bottom
    // instead.
    const Case cases[] = {
        {"a CSI of seventeen parameters, 200 times", 80, 25, inPieces(manyParameters + "shown", 97),
         [](const host_protocol::Screen& s) { return s.at(0, 24).codePoint == U's'; }},
        {"REP with nothing before it", 80, 25,
         bytes("\x1b[b"
               "after"),
         [](const host_protocol::Screen& s) { return s.at(0, 0).codePoint == U'a'; }},
        {"REP with NULs, at 83 x 27", 83, 27, bytes(std::string("\x1b[\0b\0", 5)), nullptr},
        {"REP after a combining mark alone", 80, 25, bytes("\xcc\x81\x1b[5b"), nullptr},
        {"REP repeats the glyph before it as far as the row's end", 10, 3, bytes("ab\x1b[300b"),
         [](const host_protocol::Screen& s) { return s.at(9, 0).codePoint == U'b' && s.at(0, 1).codePoint == U' '; }},
        {"a status request of the wrong shape", 80, 25,
         bytes("\x1bP$qj\x1b\\"
               "after"),
         [](const host_protocol::Screen& s) { return s.at(0, 0).codePoint == U'a'; }},
        {"malformed UTF-8 before plain text, in one piece", 80, 25,
         bytes(std::string(3000, '\xe2') + "[[[[" + std::string(5000, '\xc3') + "a"), nullptr},
        {"a scroll region kept past a resize to fewer rows", 80, 25,
         [](host::ScreenModel& m) {
             // The region starts at row 25 and the cursor is put there. After the resize to 32
             // columns and 5 rows that start lies below the screen, and the six newlines then move
             // the cursor with it.
             const std::string region = "\x1b[25;80r\x1b[25;1H";
             m.write(region.data(), region.size());
             m.resize(32, 5);
             const std::string lines = "a\nb\nc\nd\ne\nf\n";
             m.write(lines.data(), lines.size());
         },
         nullptr},
        {"C1 controls written in UTF-8, then a tab", 80, 25, bytes("\xc2\x82\xc2\x82\x09x"),
         [](const host_protocol::Screen& s) { return s.at(0, 0).codePoint == U'\uFFFD'; }},
        {"numbers past any bound", 80, 25, bytes("\x1b[99999999999999999999999C\x1b[4294967296;2147483648Hx"),
         [](const host_protocol::Screen& s) { return s.cursorRow == 24; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child works on its own copy of the process's memory, so what one row does to the
        // model does not reach the next.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host::ScreenModel& m = model();
            m.resize(c.columns, c.rows);
            // The reset follows the resize, so every case starts from a cleared screen of its own
            // size. The literal is split because c is a hex digit.
            const std::string reset =
                "\x1b"
                "c";
            m.write(reset.data(), reset.size());
            c.feed(m);
            static host_protocol::Screen screen;
            m.snapshot(screen);
            // Leaves without running exit handlers or flushing buffers copied from the parent, and
            // without returning into the test runner. A case with no check passes by getting this
            // far.
            _exit(c.shows && !c.shows(screen) ? 1 : 0);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // A return of zero means the child is still running, so the parent can watch the clock
        // between polls.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                // The killed child is still waited for, so that it does not stay behind as a
                // zombie. FAIL then returns from the test, and the rows after this one are not
                // run.
                waitpid(child, &status, 0);
                FAIL() << "the model did not finish within 5 s";
            }
            std::this_thread::sleep_for(5ms);
        }
        // The exit status has a meaning only after a normal exit, so this check comes first and
        // ends the test if it fails.
        ASSERT_TRUE(WIFEXITED(status)) << "the model ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the screen is not as it should be";
    }
}

// The rows show that neither an erase nor a cursor move alone is enough, while the two together in
// either order are, and so is a reset.
TEST(HostModel, AModelStartedAgainRefusesUntilTheScreenIsCleared) {
    struct Case {
        const char* name;
        std::string output;
        // True when the model must answer with a screen, false when it must refuse.
        bool answers;
    };
    const Case cases[] = {
        {"nothing yet", "text", false},
        {"an erase alone", "\x1b[2J", false},
        {"the cursor placed alone", "\x1b[H", false},
        {"clear(1)", "\x1b[H\x1b[2J\x1b[3J", true},
        {"erase then home", "\x1b[2J\x1b[1;1H", true},
        {"a reset",
         "\x1b"
         "c",
         true},
    };
    for (const Case& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host::ScreenModel& m = model();
            // Comes before the output, so that the output is what has to restore the model's
            // certainty.
            m.startUnsure();
            m.write(c.output.data(), c.output.size());
            static host_protocol::Screen scratch;
            static char text[host_protocol::maxAnswerLength];
            const std::size_t length = m.answer(scratch, text);
            const host_protocol::Answer read = host_protocol::parseAnswer(std::string_view(text, length));
            const bool answered = read.kind == host_protocol::Answer::Kind::screen;
            // Both outcomes are checked exactly: an answer that is neither a screen nor a refusal
            // fails the row even where no screen is expected.
            _exit(answered == c.answers && (answered || read.kind == host_protocol::Answer::Kind::refused) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    }
}

}  // namespace

namespace {

// The answer the feed's model gives for a marker, waited for as the host waits.
host_protocol::Answer::Kind answerKind(host::ModelFeed& feed, host_protocol::Nonce nonce) {
    // Malformed also stands for a marker not accepted and for a wait that ran out. The tests
    // expect a screen or a refusal, so either failure shows as a mismatch.
    if (!feed.marker(nonce)) return host_protocol::Answer::Kind::malformed;
    static char text[host_protocol::maxAnswerLength];
    std::size_t length = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls for the answer to this nonce, and calls service() between tries from this same thread.
    while (!feed.takeAnswer(nonce, text, length)) {
        if (std::chrono::steady_clock::now() > deadline) return host_protocol::Answer::Kind::malformed;
        std::this_thread::sleep_for(1ms);
        feed.service();
    }
    return host_protocol::parseAnswer(std::string_view(text, length)).kind;
}

// The three markers use different nonces, so each wait is for its own answer: first a screen, then
// a refusal once output was lost, then a screen again after the clear.
TEST(HostModelFeed, OutputFasterThanTheModelIsLeftOutAndTheModelKnowsItUntilAClear) {
    host::ModelFeed feed(80, 25);
    EXPECT_EQ(answerKind(feed, 1), host_protocol::Answer::Kind::screen);
    // Far more than the ring holds, at once: the pass-through does not wait.
    const std::string lines = [] {
        std::string text;
        // A line is 49 bytes, so the text is 980,000 bytes and the twenty pushes below come to
        // 19.6 million.
        for (int k = 0; k < 20000; ++k) text += "\x1b[31mline of output that the model must read\x1b[m\r\n";
        return text;
    }();
    // The clock starts after the text is built, so only the pushes are timed.
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 20; ++k) feed.push(lines.data(), lines.size());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(answerKind(feed, 2), host_protocol::Answer::Kind::refused);
    // Home and erase, without the scrollback erase that clear(1) adds, are enough to bring the
    // answers back.
    const std::string clear = "\x1b[H\x1b[2J";
    feed.push(clear.data(), clear.size());
    EXPECT_EQ(answerKind(feed, 3), host_protocol::Answer::Kind::screen);
    EXPECT_EQ(feed.failures(), 0u) << "the model was not given up for being slow";
}

}  // namespace
