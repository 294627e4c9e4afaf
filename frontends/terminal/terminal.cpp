// The terminal devices.
#include "frontends/terminal/terminal.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "frontends/terminal/key_decoder.h"

namespace terminal {

namespace {

// The settings to put back. Signal handlers read them, so they live outside any object.
termios savedSettings{};
volatile sig_atomic_t settingsSaved = 0;

// Time to wait for the rest of an escape sequence before a lone Esc is taken as Esc.
constexpr int escapeTimeoutMs = 50;

void writeAll(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

void restoreTerminal() {
    if (settingsSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
    // Leave the alternate screen and show the cursor: harmless when neither was used.
    static constexpr char reset[] = "\x1b[0m\x1b[?25h";
    writeAll(reset, sizeof reset - 1);
}

extern "C" void onTerminatingSignal(int number) {
    restoreTerminal();
    static constexpr char leave[] = "\x1b[?1049l";
    writeAll(leave, sizeof leave - 1);
    signal(number, SIG_DFL);
    raise(number);
}

// PC colours run black, blue, green, cyan, red, magenta, brown, grey; ANSI's run black,
// red, green, yellow, blue, magenta, cyan, white.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendAttribute(std::string& out, std::uint8_t attribute) {
    char sgr[32];
    const int foreground = ansiColour[attribute & 7];
    const int background = ansiColour[(attribute >> 4) & 7];
    std::snprintf(sgr, sizeof sgr, "\x1b[0;%d;%d%sm", (attribute & 8) ? 90 + foreground : 30 + foreground,
                  40 + background, (attribute & 0x80) ? ";5" : "");
    out += sgr;
}

}  // namespace

RawSession::RawSession() {
    if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
    settingsSaved = 1;
    termios raw = savedSettings;
    raw.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INPCK | ISTRIP | IXON));
    raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(number, onTerminatingSignal);
    entered = true;
}

RawSession::~RawSession() {
    restoreTerminal();
    settingsSaved = 0;
}

std::uint16_t TerminalKeys::waitForKey() {
    for (;;) {
        if (!pending.empty()) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const bool more = ::poll(&input, 1, escapeTimeoutMs) > 0;
            if (!more) {
                const Decoded decoded = decodeKey(pending, false);
                pending.erase(0, decoded.length == 0 ? 1 : decoded.length);
                if (decoded.result == Decoded::Result::complete) return decoded.key;
                continue;
            }
        }
        char bytes[64];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        // The terminal went away: nothing more can be typed. Made-up keys could leave
        // a wait for F1 to F10 spinning for ever, so the run ends instead.
        if (got <= 0) throw InputEnded{};
        pending.append(bytes, static_cast<std::size_t>(got));
        const Decoded decoded = decodeKey(pending, true);
        if (decoded.result == Decoded::Result::complete) {
            pending.erase(0, decoded.length);
            return decoded.key;
        }
        if (decoded.result == Decoded::Result::none) pending.erase(0, 1);
    }
}

TerminalDisplay::TerminalDisplay() { out.reserve(64 * 1024); }

TerminalDisplay::~TerminalDisplay() = default;

void TerminalDisplay::flush() {
    writeAll(out.data(), out.size());
    out.clear();
}

void TerminalDisplay::showCursorShape(std::uint16_t shape) {
    const bool hide = shape == platform::hiddenCursorShape || (shape & 0x2000) != 0;
    if (hide == cursorHidden) return;
    cursorHidden = hide;
    out += hide ? "\x1b[?25l" : "\x1b[?25h";
}

void TerminalDisplay::modeSet(const platform::Pc&) {
    if (fullScreen) return;
    fullScreen = true;
    out += "\x1b[?1049h\x1b[H\x1b[2J";
    drawnOnce = false;
}

void TerminalDisplay::teletype(const platform::Pc& pc, std::uint8_t character) {
    if (fullScreen) return;
    // Console output at the terminal's own cursor: line feed and carriage return act as
    // on the PC, and every other byte shows as its glyph.
    switch (character) {
    case 0x0A: out += "\n"; break;
    case 0x0D: out += "\r"; break;
    case 0x08: out += "\b"; break;
    case 0x07: break;
    default: out += platform::cp437Glyph(character);
    }
    (void)pc;
}

void TerminalDisplay::show(const platform::Pc& pc) {
    showCursorShape(pc.getCursorShape());
    if (fullScreen) {
        const platform::VideoMode video = pc.getVideoMode();
        int lastAttribute = -1;
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                const platform::Cell cell =
                    pc.cellAt(video.activePage, {static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)});
                platform::Cell& before = shown[static_cast<std::size_t>(row * 80 + column)];
                if (drawnOnce && cell == before) continue;
                // The bottom right cell is left alone by terminals that would scroll.
                char move[24];
                std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
                out += move;
                if (cell.attribute != lastAttribute) {
                    appendAttribute(out, cell.attribute);
                    lastAttribute = cell.attribute;
                }
                out += platform::cp437Glyph(cell.character);
                before = cell;
            }
        }
        drawnOnce = true;
        const platform::CursorPosition cursor = pc.getCursorPosition(video.activePage);
        char move[24];
        std::snprintf(move, sizeof move, "\x1b[0m\x1b[%d;%dH", cursor.row + 1, cursor.column + 1);
        out += move;
    }
    flush();
}

void TerminalDisplay::finish(const platform::Pc& pc) {
    show(pc);
    if (fullScreen) out += "\x1b[0m\x1b[?1049l";
    showCursorShape(pc.getCursorShape());
    flush();
}

void TerminalSpeaker::bell() { writeAll("\a", 1); }

void StandardOutput::print(std::string_view text) { writeAll(text.data(), text.size()); }

}  // namespace terminal
