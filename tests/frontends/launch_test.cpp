// What qel settles before it touches the terminal: refusals, what the terminal
// understands, the kind of run, the escape delay.
#include <gtest/gtest.h>

#include "frontends/terminal/launch.h"

namespace {

using terminal::ColourMode;
using terminal::RunKind;
using terminal::TerminalEnvironment;

TEST(Launch, TerminalsThatCannotShowTheScreenAreRefusedInOneLine) {
    // An unset TERM and an empty one must give the same refusal. Only part of the message is
    // looked for, so the words around it may change without breaking the test.
    EXPECT_NE(terminal::terminalTypeProblem({nullptr, nullptr, false, false}).find("TERM is not set"),
              std::string::npos);
    EXPECT_NE(terminal::terminalTypeProblem({"", nullptr, false, false}).find("TERM is not set"), std::string::npos);
    EXPECT_NE(terminal::terminalTypeProblem({"dumb", nullptr, false, false}).find("TERM is dumb"), std::string::npos);
    for (const char* fine : {"xterm-256color", "linux", "tmux-256color", "screen", "vt100"})
        EXPECT_EQ(terminal::terminalTypeProblem({fine, nullptr, false, false}), "") << fine;

    // What each kind of run needs: a view 80 x 24, the menu and the dissolve 80 columns,
    // the rest only a size said.
    const struct {
        RunKind kind;
        // A size of 0 x 0 stands for a terminal that does not report one. It is refused even for a
        // sweep, which accepts 1 x 1.
        int columns, rows;
        const char* problem;  // empty: fine
    } sizes[] = {
        {RunKind::view, 80, 25, ""},
        {RunKind::view, 200, 60, ""},
        {RunKind::view, 80, 24, ""},
        {RunKind::view, 80, 23, "needs a terminal of at least 80 x 24; this one is 80 x 23"},
        {RunKind::view, 79, 25, "needs a terminal of at least 80 x 24; this one is 79 x 25"},
        {RunKind::view, 0, 0, "needs a terminal of at least 80 x 24; this one does not report its size"},
        {RunKind::menu, 80, 5, ""},
        {RunKind::dissolve, 80, 1, ""},
        {RunKind::malformedMenu, 79, 24, "needs a terminal of at least 80 x 1; this one is 79 x 24"},
        {RunKind::dissolve, 60, 20, "needs a terminal of at least 80 x 1; this one is 60 x 20"},
        {RunKind::functionKeyWait, 20, 5, ""},
        {RunKind::sweep, 1, 1, ""},
        {RunKind::about, 40, 10, ""},
        {RunKind::sweep, 0, 0, "needs a terminal that reports its size; this one does not report its size"},
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        // The whole message is compared, so the minimum it names is checked too: 80 x 24 for a
        // view, but 80 x 1 for the menus and the dissolve, where only the width counts.
        EXPECT_EQ(terminal::terminalSizeProblem(size.columns, size.rows, size.kind), size.problem);
    }
    for (const std::string& line :
         {terminal::terminalTypeProblem({"dumb", nullptr, false, false}), terminal::terminalSizeProblem(40, 10)})
        EXPECT_EQ(line.find('\n'), std::string::npos);
}

// The last item's row is the second number plus the step times one less than the fourth number,
// the count of items. The fifth number is the step, 1 when left out.
TEST(Launch, AMenuReachingPastTheLastRowIsRefused) {
    // Rows counted from 0: on 24 rows the last is 23.
    EXPECT_EQ(terminal::menuRowsProblem("*5 3 10 4", 24), "");
    // 2 + (11 - 1) x 2 = 22.
    EXPECT_EQ(terminal::menuRowsProblem("*5 2 10 11 2", 24), "");  // the last item on row 22
    // 20 + (4 - 1) = 23, exactly the last row, which is still allowed; starting one row lower, as
    // the next case does, is the first refusal.
    EXPECT_EQ(terminal::menuRowsProblem("*5 20 10 4", 24), "");
    EXPECT_EQ(terminal::menuRowsProblem("*5 21 10 4", 24),
              "the menu's last item is on row 24; this terminal has rows 0 to 23 only");
    // 2 + (3 - 1) x 2 = 6, one past row 5. The limit follows the rows passed in, not a fixed
    // screen height.
    EXPECT_EQ(terminal::menuRowsProblem("*5 2 10 3 2", 6),
              "the menu's last item is on row 6; this terminal has rows 0 to 5 only");
    // Not a menu, or one malformed (which is answered as ever): nothing to say.
    EXPECT_EQ(terminal::menuRowsProblem("*5 21 10", 24), "");
    // Even a terminal of one row gives no message here, since a file name or another starred
    // command has no item rows to check.
    EXPECT_EQ(terminal::menuRowsProblem("notes.txt", 1), "");
    EXPECT_EQ(terminal::menuRowsProblem("*F", 1), "");
}

TEST(Launch, TheTerminalTypeTellsWhatItUnderstands) {
    const struct {
        TerminalEnvironment environment;
        // A second value of truecolor or 24bit decides the colours whatever the type is, so linux
        // with truecolor is truecolour and yet still a Linux console.
        ColourMode colours;
        // Erasing with the background colour is expected except under GNU screen. The last flag
        // alone is enough to rule it out, even when the tmux flag is set as well; without either
        // flag, a type of screen or screen.xterm-256color rules it out too, while screen-bce does
        // not.
        bool linuxConsole, backgroundColourErase;
    } cases[] = {
        {{"xterm-256color", nullptr, false, false}, ColourMode::ansi16, false, true},
        {{"xterm-256color", "truecolor", false, false}, ColourMode::truecolour, false, true},
        {{"xterm-kitty", "24bit", false, false}, ColourMode::truecolour, false, true},
        {{"linux", nullptr, false, false}, ColourMode::linux16, true, true},
        {{"linux", "truecolor", false, false}, ColourMode::truecolour, true, true},
        {{"tmux-256color", nullptr, true, false}, ColourMode::ansi16, false, true},
        {{"screen", nullptr, true, false}, ColourMode::ansi16, false, true},   // tmux's older type
        {{"screen", nullptr, false, true}, ColourMode::ansi16, false, false},  // GNU screen
        {{"screen.xterm-256color", nullptr, false, false}, ColourMode::ansi16, false, false},
        {{"screen-bce", nullptr, false, false}, ColourMode::ansi16, false, true},
        {{"tmux-256color", nullptr, true, true}, ColourMode::ansi16, false, false},  // screen around tmux
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.term);
        const terminal::TerminalTraits traits = terminal::traitsOf(c.environment, 100, 30);
        EXPECT_EQ(traits.colours, c.colours);
        EXPECT_EQ(traits.linuxConsole, c.linuxConsole);
        EXPECT_EQ(traits.backgroundColourErase, c.backgroundColourErase);
        // The size passed in comes back unchanged, whatever the terminal type.
        EXPECT_EQ(traits.columns, 100);
        EXPECT_EQ(traits.rows, 30);
    }
}

// Leading blanks are skipped and the letter after the star may be in either case. A star alone, or
// one followed by a blank or a dot, is still a file to view. A star with a digit is a menu only if
// its numbers are complete and acceptable: "*5 2 10" lacks the count of items and so is malformed.
TEST(Launch, RunKindsAreToldAsDispatchTellsThem) {
    const struct {
        const char* tail;
        RunKind kind;
    } cases[] = {
        {"", RunKind::about},
        {"   ", RunKind::about},
        {"notes.txt", RunKind::view},
        {"*.txt", RunKind::view},
        {"* x", RunKind::view},
        {"*", RunKind::view},
        {"*F", RunKind::functionKeyWait},
        {"  *f", RunKind::functionKeyWait},
        {"*Z", RunKind::sweep},
        {"*d", RunKind::dissolve},
        {"*5 2 10 3", RunKind::menu},
        {"*4 10 30 3 2", RunKind::menu},
        {"*5 2 10", RunKind::malformedMenu},
        {"*x", RunKind::malformedMenu},
        {"*79 2 10 3", RunKind::malformedMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(terminal::runKindOf(c.tail), c.kind);
    }
}

// The value is in milliseconds, and 50 is used when there is none.
TEST(Launch, EscapeDelayComesFromEscdelay) {
    EXPECT_EQ(terminal::escapeDelayOf(nullptr), 50);
    EXPECT_EQ(terminal::escapeDelayOf(""), 50);
    // Zero is a value of its own and must not fall back to the default.
    EXPECT_EQ(terminal::escapeDelayOf("0"), 0);
    EXPECT_EQ(terminal::escapeDelayOf("250"), 250);
    // Text after the digits spoils the whole value: the result is the default 50, not 25.
    EXPECT_EQ(terminal::escapeDelayOf("25ms"), 50);
    // A number too large is held to 10000 instead of falling back to 50, and it must not wrap
    // around: this one does not fit in 32 bits.
    EXPECT_EQ(terminal::escapeDelayOf("99999999999"), 10000);
}

}  // namespace
