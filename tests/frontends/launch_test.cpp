// What qel settles before it touches the terminal: refusals, what the terminal
// understands, the kind of run, the escape delay.
#include <gtest/gtest.h>

#include "frontends/terminal/launch.h"

namespace {

using terminal::ColourMode;
using terminal::RunKind;
using terminal::TerminalEnvironment;

TEST(Launch, TerminalsThatCannotShowTheScreenAreRefusedInOneLine) {
    EXPECT_NE(terminal::terminalTypeProblem({nullptr, nullptr, false, false}).find("TERM is not set"),
              std::string::npos);
    EXPECT_NE(terminal::terminalTypeProblem({"", nullptr, false, false}).find("TERM is not set"), std::string::npos);
    EXPECT_NE(terminal::terminalTypeProblem({"dumb", nullptr, false, false}).find("TERM is dumb"), std::string::npos);
    for (const char* fine : {"xterm-256color", "linux", "tmux-256color", "screen", "vt100"})
        EXPECT_EQ(terminal::terminalTypeProblem({fine, nullptr, false, false}), "") << fine;

    EXPECT_EQ(terminal::terminalSizeProblem(80, 25), "");
    EXPECT_EQ(terminal::terminalSizeProblem(200, 60), "");
    const char hint[] = " (xterm: resize -s 25 80; tmux: tmux set status off)";
    EXPECT_EQ(terminal::terminalSizeProblem(80, 24),
              std::string("needs a terminal of at least 80 x 25; this one is 80 x 24") + hint);
    EXPECT_EQ(terminal::terminalSizeProblem(79, 25),
              std::string("needs a terminal of at least 80 x 25; this one is 79 x 25") + hint);
    EXPECT_NE(terminal::terminalSizeProblem(0, 0).find("does not report its size"), std::string::npos);
    for (const std::string& line :
         {terminal::terminalTypeProblem({"dumb", nullptr, false, false}), terminal::terminalSizeProblem(40, 10)})
        EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(Launch, TheTerminalTypeTellsWhatItUnderstands) {
    const struct {
        TerminalEnvironment environment;
        ColourMode colours;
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
        EXPECT_EQ(traits.columns, 100);
        EXPECT_EQ(traits.rows, 30);
    }
}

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

TEST(Launch, EscapeDelayComesFromEscdelay) {
    EXPECT_EQ(terminal::escapeDelayOf(nullptr), 50);
    EXPECT_EQ(terminal::escapeDelayOf(""), 50);
    EXPECT_EQ(terminal::escapeDelayOf("0"), 0);
    EXPECT_EQ(terminal::escapeDelayOf("250"), 250);
    EXPECT_EQ(terminal::escapeDelayOf("25ms"), 50);
    EXPECT_EQ(terminal::escapeDelayOf("99999999999"), 10000);
}

}  // namespace
