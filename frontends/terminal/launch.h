// What qel settles before it touches the terminal: whether the terminal can show the
// PC's screen at all, what it understands, and what kind of run the command line asks for.
#pragma once

#include <string>
#include <string_view>

#include "frontends/terminal/screen_writer.h"

namespace terminal {

// Puts /dev/null on each of standard input, output and error that is closed, as the
// first thing a run does: otherwise the terminal or a pipe opened later takes its number,
// and what is meant for standard output or error goes there. False when /dev/null
// cannot be opened.
[[nodiscard]] bool fillClosedStandardDescriptors();

// The environment that tells what terminal this is.
struct TerminalEnvironment {
    const char* term = nullptr;        // TERM
    const char* colourTerm = nullptr;  // COLORTERM
    bool insideTmux = false;           // TMUX is set
    bool insideScreen = false;         // STY is set (GNU screen)
};

[[nodiscard]] TerminalEnvironment environmentOfProcess();

// The refusal for a terminal type that cannot show the screen (one line, no newline),
// or empty when it can.
[[nodiscard]] std::string terminalTypeProblem(const TerminalEnvironment&);
// The kind of run a command tail asks for, as dispatch will decide it.
enum class RunKind { about, view, functionKeyWait, sweep, dissolve, menu, malformedMenu };
[[nodiscard]] RunKind runKindOf(std::string_view tail);

// The least terminal a run of that kind can be shown on. A view shows a window of the
// PC's rows (display.h: the window rule) and needs 80 x 24; the menu and the dissolve
// work on the rows the terminal has, 80 columns wide; the function-key wait, the sweep
// and the about text draw nothing and run on a terminal of any size it reports.
struct LeastSize {
    int columns = 1, rows = 1;
};
[[nodiscard]] LeastSize leastSizeFor(RunKind);

// The refusal for a terminal of columns x rows for a run of that kind, or empty when it
// is big enough. One line; no hint, since no one way to grow a terminal works on all of
// them (xterm's resize needs window operations it does not allow as it ships).
[[nodiscard]] std::string terminalSizeProblem(int columns, int rows, RunKind = RunKind::view);

// The refusal for a menu whose items reach past the terminal's last row (a terminal of
// rows rows), or empty when they all lie on its rows or the tail is no menu.
[[nodiscard]] std::string menuRowsProblem(std::string_view tail, int rows);

// What the terminal of that environment understands, at the given size.
[[nodiscard]] TerminalTraits traitsOf(const TerminalEnvironment&, int columns, int rows);

struct OpenedTerminal {
    int descriptor = -1;  // the controlling terminal, for reading and writing
    TerminalTraits traits;
    std::string problem;  // why it cannot be used; then nothing was written to it
    // There is no terminal to run on, as under cron, CI or ssh -T: no controlling
    // terminal, or a TERM that says there is none that can show anything.
    bool absent = false;
};

// Opens the controlling terminal (/dev/tty, whatever standard input and output are)
// and checks it for a run of that kind; nothing is written to it and none of its
// settings change.
[[nodiscard]] OpenedTerminal openTerminal(const TerminalEnvironment&, RunKind = RunKind::view);

// The terminal's size now: columns and rows, 0 where it does not say.
void terminalSize(int descriptor, int& columns, int& rows);

// Whether the run shows what was on the screen before it: the menu reads its items
// there, the dissolve turns them grey.
[[nodiscard]] constexpr bool usesScreenContents(RunKind kind) {
    return kind == RunKind::menu || kind == RunKind::dissolve || kind == RunKind::malformedMenu;
}

// Milliseconds to wait for the rest of an escape sequence: ESCDELAY when it is a number,
// else 50.
[[nodiscard]] int escapeDelayOf(const char* escDelay);

}  // namespace terminal
