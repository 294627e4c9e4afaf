// Reading the terminal's screen back: which layer shows the program, and asking it.
// The helper programs are run by capture_helper.cpp; what they answer is read by the
// parsers (readback_parsers.h).
#include "frontends/terminal/readback.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frontends/common/kitty_remote.h"
#include "frontends/common/screen_layers.h"
#include "frontends/terminal/capture_helper.h"
#include "frontends/terminal/clock.h"
#include "frontends/terminal/readback_host.h"

namespace terminal {

// Three rows of 80 columns at most, started on a line of its own below the cursor, so
// that neither the menu the script wrote nor its next output covers it; the last is the
// line that starts a script under qel-host wherever the host is needed.
const char unreadableScreenMessage[] =
    "\nqel: the menu picker needs to read this terminal's screen; it can in qel-host,\n"
    "tmux, GNU screen, kitty (remote control on), WezTerm and on the Linux console.\n"
    "At a script's top: qel-host --needed && exec qel-host --script \"$0\" \"$@\"\n";

namespace {

// The whole file, none when it holds more than limit bytes.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t limit) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    std::string contents;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0) break;
        if (contents.size() + static_cast<std::size_t>(got) > limit) {
            ::close(descriptor);
            return std::nullopt;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return contents;
}

// ---- the layers ----

std::optional<ReadBack> fromTmux(const ReadBackContext& context, bool& innermost) {
    innermost = false;
    const std::string target = context.tmuxPane;
    const std::optional<std::string> pane = runCapturing(
        screen_layers::tmuxPaneQuery(target, "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height}"), 1000);
    if (!pane) return std::nullopt;
    char tty[256] = {};
    unsigned column = 0, row = 0;
    PaneSize size;
    const int fields = std::sscanf(pane->c_str(), "%255s %u %u %d %d", tty, &column, &row, &size.columns, &size.rows);
    // A pane whose terminal is not ours belongs to an outer layer: something inside
    // tmux (screen, say) stands between it and us.
    if (fields >= 1 && context.terminalDevice &&
        screen_layers::tmuxPaneIsAnotherTerminal(*pane, *context.terminalDevice))
        return std::nullopt;
    innermost = true;
    std::vector<std::string> capture = {"tmux", "capture-pane", "-p", "-e", "-N"};
    if (!target.empty()) capture.insert(capture.end(), {"-t", target});
    const std::optional<std::string> text = runCapturing(capture, 1000);
    // Without the pane's size the capture cannot be checked against it.
    if (!text || fields != 5) return std::nullopt;
    ReadBack result;
    const std::optional<platform::PageCells> cells = parseStyledText(*text, size, &result.shown, &result.styles);
    if (!cells) return std::nullopt;
    result.read = true;
    result.source = "tmux";
    result.cells = *cells;
    if (column < 256 && row < 256)
        result.cursor = platform::CursorPosition{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
    return result;
}

std::optional<ReadBack> fromScreen(const ReadBackContext& context) {
    char folder[] = "/tmp/qel-hardcopy-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return std::nullopt;
    const std::string file = std::string(folder) + "/screen";
    std::vector<std::string> ask = {"screen", "-S", context.screenSession, "-X"};
    if (!context.screenWindow.empty()) ask.insert(ask.end(), {"-p", context.screenWindow});
    ask.insert(ask.end(), {"hardcopy", file});
    std::optional<std::string> contents;
    if (runCapturing(ask, 1000)) {
        // The session writes the file after the command has been handed over, so it is
        // read once its size has held still for a moment. A hardcopy ends every row it
        // writes with a line end, a blank screen's too: an empty file, or one whose last
        // row is not ended, is still being written, and is not taken.
        SteadyClock clock;
        const Clock::time_point deadline = clock.now() + std::chrono::seconds(1);
        long long lastSize = -1;
        while (clock.now() < deadline) {
            struct stat information {};
            if (::stat(file.c_str(), &information) == 0) {
                if (information.st_size > 0 && information.st_size == lastSize) {
                    contents = readWholeFile(file, 1 << 20);
                    if (!contents || contents->ends_with('\n')) break;
                    contents.reset();
                }
                lastSize = information.st_size;
            }
            clock.sleepFor(std::chrono::milliseconds(10));
        }
    }
    ::unlink(file.c_str());
    ::rmdir(folder);
    if (!contents || !context.terminalSize) return std::nullopt;
    const std::optional<platform::PageCells> cells = parseHardcopy(*contents, *context.terminalSize);
    if (!cells) return std::nullopt;
    ReadBack result;
    result.read = true;
    result.source = "screen";
    result.cells = *cells;
    return result;
}

// Writes asked to the terminal, followed by the device-attributes query, and takes the
// replies; keys typed meanwhile are added to typedAhead. None where the terminal cannot
// be asked.
std::optional<kitty_remote::TerminalReplies> askTerminal(const ReadBackContext& context, const std::string& asked,
                                                         std::string& typedAhead) {
    if (context.terminal < 0) return std::nullopt;
    kitty_remote::TerminalReplies replies = kitty_remote::askTerminal(context.terminal, asked);
    typedAhead += replies.typedAhead;
    return replies;
}

// The cursor-position report asked of the terminal: the layers that give the screen's
// text without its cursor (GNU screen, WezTerm, kitty) answer it for the window the
// program runs in, so the cursor goes back where the script left it.
constexpr std::string_view cursorQuery = "\x1b[6n";

std::optional<platform::CursorPosition> askCursor(const ReadBackContext& context, std::string& typedAhead) {
    const std::optional<kitty_remote::TerminalReplies> replies =
        askTerminal(context, std::string(cursorQuery), typedAhead);
    return replies ? replies->cursor : std::nullopt;
}

std::optional<ReadBack> fromKitty(const ReadBackContext& context, std::string& typedAhead) {
    const std::optional<kitty_remote::TerminalReplies> asked =
        askTerminal(context, kitty_remote::getTextRequest() + std::string(cursorQuery), typedAhead);
    if (!asked) return std::nullopt;
    const kitty_remote::TerminalReplies& replies = *asked;
    if (!replies.kittyJson) return std::nullopt;
    const std::optional<std::string> text = kitty_remote::replyText(*replies.kittyJson);
    if (!text || !context.terminalSize) return std::nullopt;
    ReadBack result;
    const std::optional<platform::PageCells> cells =
        parseStyledText(*text, *context.terminalSize, &result.shown, &result.styles);
    if (!cells) return std::nullopt;
    result.read = true;
    result.source = "kitty";
    result.cells = *cells;
    result.cursor = replies.cursor;
    return result;
}

std::optional<ReadBack> fromWezterm(const ReadBackContext& context) {
    const std::optional<std::string> text =
        runCapturing({"wezterm", "cli", "get-text", "--escapes", "--pane-id", context.weztermPane}, 1000);
    if (!text || !context.terminalSize) return std::nullopt;
    ReadBack result;
    const std::optional<platform::PageCells> cells =
        parseStyledText(*text, *context.terminalSize, &result.shown, &result.styles);
    if (!cells) return std::nullopt;
    result.read = true;
    result.source = "wezterm";
    result.cells = *cells;
    return result;
}

std::optional<ReadBack> fromConsole(unsigned number) {
    const std::string suffix = std::to_string(number);
    const std::optional<std::string> attributes = readWholeFile("/dev/vcsa" + suffix, 1 << 20);
    if (!attributes) return std::nullopt;
    const std::string characters = readWholeFile("/dev/vcsu" + suffix, 4 << 20).value_or("");
    const std::optional<platform::PageCells> cells = parseConsoleDump(*attributes, characters);
    if (!cells) return std::nullopt;
    ReadBack result;
    result.read = true;
    result.source = "console";
    result.cells = *cells;
    const auto column = static_cast<std::uint8_t>((*attributes)[2]), row = static_cast<std::uint8_t>((*attributes)[3]);
    result.cursor = platform::CursorPosition{column, row};
    return result;
}

// An unset variable and an empty one look the same to the callers, which test with empty().
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

ReadBackContext ReadBackContext::fromProcess(int terminalDescriptor) {
    ReadBackContext context;
    static_cast<screen_layers::Facts&>(context) = screen_layers::Facts::fromProcess();
    context.tmuxPane = environment("TMUX_PANE");
    context.screenWindow = environment("WINDOW");
    context.terminal = terminalDescriptor;
    winsize size{};
    if (terminalDescriptor >= 0 && ::ioctl(terminalDescriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0)
        context.terminalSize = PaneSize{size.ws_col, size.ws_row};
    return context;
}

ReadBack readBackScreen(const ReadBackContext& context) {
    ReadBack blank;
    // Where the layer did not tell the cursor, the terminal is asked for it, so that
    // the run ends where it started; where nothing could be read too (a dissolve from
    // blanks).
    const auto finish = [&](std::optional<ReadBack> result) {
        if (!result) result = ReadBack{};
        result->typedAhead = blank.typedAhead + result->typedAhead;
        if (!result->cursor) result->cursor = askCursor(context, result->typedAhead);
        return *result;
    };

    for (const screen_layers::Layer layer : screen_layers::layersToAsk(context)) {
        switch (layer) {
        case screen_layers::Layer::host: return readBackFromHost(context);
        case screen_layers::Layer::console: return finish(fromConsole(minor(*context.terminalDevice)));
        case screen_layers::Layer::tmux: {
            bool innermost = false;
            std::optional<ReadBack> result = fromTmux(context, innermost);
            if (result || innermost) return finish(std::move(result));
            break;
        }
        case screen_layers::Layer::screen: return finish(fromScreen(context));
        case screen_layers::Layer::kitty: return finish(fromKitty(context, blank.typedAhead));
        case screen_layers::Layer::wezterm: return finish(fromWezterm(context));
        }
    }
    return finish(std::nullopt);
}

}  // namespace terminal
