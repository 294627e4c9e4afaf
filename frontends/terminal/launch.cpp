// The checks made before the terminal is touched.
#include "frontends/terminal/launch.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "batch/menu_spec.h"
#include "platform/pc.h"
#include "startup/startup.h"

namespace terminal {

namespace {

// substr clamps the length, so a text shorter than the prefix compares unequal rather than reading
// past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// Leaves descriptors 0, 1 and 2 all open, so that a later open, such as that of /dev/tty in
// openTerminal, cannot be given one of these numbers and receive what is meant for standard output
// or error. Returns false, with errno telling why, when a gap could not be filled.
bool fillClosedStandardDescriptors() {
    // In order from 0, so that the lowest free number, which open takes, is the one closed.
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // F_GETFD changes nothing and fails with EBADF only for a closed descriptor; one that is
        // open is left as it is.
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != descriptor) {
            const bool moved = ::dup2(opened, descriptor) == descriptor;
            // close may change errno, so the error of dup2 is kept across it for the caller.
            const int error = errno;
            ::close(opened);
            errno = error;
            if (!moved) return false;
        }
    }
    return true;
}

// TMUX and STY count as set only when not empty. The TERM and COLORTERM pointers go on as getenv
// gives them, null when unset, and the functions that take them test for that.
TerminalEnvironment environmentOfProcess() {
    const char* tmux = std::getenv("TMUX");
    const char* screen = std::getenv("STY");
    return TerminalEnvironment{std::getenv("TERM"), std::getenv("COLORTERM"), tmux != nullptr && *tmux != '\0',
                               screen != nullptr && *screen != '\0'};
}

// An empty result means no problem was found. A null TERM and an empty one are treated alike.
std::string terminalTypeProblem(const TerminalEnvironment& environment) {
    const std::string_view term = environment.term == nullptr ? std::string_view{} : environment.term;
    if (term.empty())
        return "needs a terminal type in TERM that can move the cursor (xterm, tmux, linux, ...); TERM is not set";
    if (term == "dumb")
        return "needs a terminal that can move the cursor and show colours (xterm, tmux, linux, ...); TERM is dumb";
    return {};
}

// The kinds that break out get a default LeastSize, which terminalSizeProblem words as needing
// only that a size is reported.
LeastSize leastSizeFor(RunKind kind) {
    switch (kind) {
    case RunKind::view: return {platform::screenColumns, platform::screenRows - 1};
    case RunKind::menu:
    case RunKind::malformedMenu:
    case RunKind::dissolve: return {platform::screenColumns, 1};
    case RunKind::about:
    case RunKind::functionKeyWait:
    case RunKind::sweep: break;
    }
    return {};
}

std::string terminalSizeProblem(int columns, int rows, RunKind kind) {
    const LeastSize least = leastSizeFor(kind);
    // terminalSize gives 0 for both when the size cannot be read, so a zero here means unknown
    // rather than too small.
    const bool known = columns > 0 && rows > 0;
    if (known && columns >= least.columns && rows >= least.rows) return {};
    // A run that needs only a size said is told so; the others say the whole size needed.
    const std::string needed = least.columns > 1 || least.rows > 1
                                   ? "needs a terminal of at least " + std::to_string(least.columns) + " x " +
                                         std::to_string(least.rows) + "; "
                                   : std::string("needs a terminal that reports its size; ");
    if (!known) return needed + "this one does not report its size";
    return needed + "this one is " + std::to_string(columns) + " x " + std::to_string(rows);
}

std::string menuRowsProblem(std::string_view tail, int rows) {
    std::string command(tail);
    command.push_back('\r');
    const startup::TailCommand read = startup::classifyTail(reinterpret_cast<const std::uint8_t*>(command.c_str()));
    batch::MenuSpec menu;
    if (read.kind != startup::TailKind::menu || !batch::parseMenuSpec(read.rest, menu)) return {};
    // Rows count from 0, so the last item fits only when its row is less than the number of rows:
    // with 24 rows, row 23 passes and row 24 is refused.
    const int lastRow = menu.itemRow(static_cast<std::uint8_t>(menu.count - 1));
    if (lastRow < rows) return {};
    // Rows as the script counts them, from 0, and the terminal's as it has them.
    return "the menu's last item is on row " + std::to_string(lastRow) + "; this terminal has rows 0 to " +
           std::to_string(rows - 1) + " only";
}

TerminalTraits traitsOf(const TerminalEnvironment& environment, int columns, int rows) {
    const std::string_view term = environment.term == nullptr ? std::string_view{} : environment.term;
    const std::string_view colourTerm = environment.colourTerm == nullptr ? std::string_view{} : environment.colourTerm;
    TerminalTraits traits;
    traits.linuxConsole = term == "linux" || startsWith(term, "linux-");
    // COLORTERM is asked first, so it outranks the console's 16 colours even when TERM is linux.
    if (colourTerm == "truecolor" || colourTerm == "24bit") traits.colours = ColourMode::truecolour;
    else if (traits.linuxConsole) traits.colours = ColourMode::linux16;
    else traits.colours = ColourMode::ansi16;
    // GNU screen erases in the default colours unless it was told otherwise; inside it,
    // or wherever the type says screen without tmux, no erase is trusted with a colour.
    const bool screenType = startsWith(term, "screen") && term.find("bce") == std::string_view::npos;
    // STY alone rules the erase out, even with tmux running inside screen. Without STY, a TERM of
    // screen-256color gives true when TMUX is set and false when it is not, while a screen type
    // naming bce gives true either way.
    traits.backgroundColourErase = !environment.insideScreen && !(screenType && !environment.insideTmux);
    traits.columns = columns;
    traits.rows = rows;
    return traits;
}

void terminalSize(int descriptor, int& columns, int& rows) {
    winsize size{};
    // Cleared before the call, so a failed ioctl leaves 0 x 0.
    columns = rows = 0;
    if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
}

// Checks the type, then the device, then the size, and stops at the first problem. On success the
// caller owns the open descriptor; on each failure after the open it is closed here. absent is
// true when there is no usable terminal at all, and stays false when one was found but its size
// will not do.
OpenedTerminal openTerminal(const TerminalEnvironment& environment, RunKind kind) {
    OpenedTerminal opened;
    opened.problem = terminalTypeProblem(environment);
    opened.absent = !opened.problem.empty();
    if (opened.absent) return opened;
    // /dev/tty is the controlling terminal, reached even when standard input and output are
    // redirected. O_CLOEXEC keeps the descriptor from programs this process executes.
    const int descriptor = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        opened.problem =
            std::string("needs a terminal to run on; this process has none (/dev/tty: ") + std::strerror(errno) + ")";
        opened.absent = true;
        return opened;
    }
    if (!::isatty(descriptor)) {
        ::close(descriptor);
        opened.problem = "needs a terminal to run on; /dev/tty is not one";
        opened.absent = true;
        return opened;
    }
    int columns = 0, rows = 0;
    terminalSize(descriptor, columns, rows);
    opened.problem = terminalSizeProblem(columns, rows, kind);
    if (!opened.problem.empty()) {
        ::close(descriptor);
        return opened;
    }
    opened.descriptor = descriptor;
    opened.traits = traitsOf(environment, columns, rows);
    return opened;
}

RunKind runKindOf(std::string_view tail) {
    // The tail as DOS hands it to the program, ended by its carriage return, read by
    // the program's own reading of it.
    std::string command(tail);
    command.push_back('\r');
    const startup::TailCommand read = startup::classifyTail(reinterpret_cast<const std::uint8_t*>(command.c_str()));
    switch (read.kind) {
    case startup::TailKind::about: return RunKind::about;
    case startup::TailKind::sweep: return RunKind::sweep;
    case startup::TailKind::dissolve: return RunKind::dissolve;
    case startup::TailKind::functionKeyWait: return RunKind::functionKeyWait;
    case startup::TailKind::files: return RunKind::view;
    case startup::TailKind::menu: break;
    }
    // The picker starts with the geometry; whether it is well formed decides the run.
    batch::MenuSpec menu;
    return batch::parseMenuSpec(read.rest, menu) ? RunKind::menu : RunKind::malformedMenu;
}

// Unset, empty or holding anything but digits gives the standard 50, so "25x" and "-5" both give
// 50, while "0" is taken as 0.
int escapeDelayOf(const char* escDelay) {
    constexpr int standard = 50, longest = 10000;
    if (escDelay == nullptr || *escDelay == '\0') return standard;
    int value = 0;
    for (const char* c = escDelay; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return standard;
        value = value * 10 + (*c - '0');
        // Tested after each digit, so value never grows far enough to overflow: "99999" reaches
        // 9999, then 99999, and returns 10000. Whatever follows that digit is not read.
        if (value > longest) return longest;
    }
    return value;
}

}  // namespace terminal
