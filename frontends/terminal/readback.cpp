// Reading the terminal's screen back: the parsers of each layer's reply, and the runner
// that asks the layers.
#include "frontends/terminal/readback.h"

#include "frontends/terminal/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontends/common/host_protocol.h"
#include "frontends/terminal/colours.h"
#include "frontends/terminal/readback_host.h"
#include "platform/cp437.h"


namespace terminal {

const char unreadableScreenMessage[] =
    "qel: the menu picker reads its items from the screen, and this terminal's screen cannot be read "
    "(it can inside tmux, GNU screen, kitty with remote control, WezTerm, and on the Linux console)\n";

namespace {

constexpr std::uint8_t unknownGlyph = '?';

// ---- characters ----

// The code point of the UTF-8 sequence at text[position] and its length; none for a
// byte that starts no valid sequence.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

std::optional<Decoded> decodeUtf8(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    if (lead < 0x80) return Decoded{lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (position + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[position + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not characters.
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    return Decoded{codePoint, length};
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The PC byte that shows a code point, '?' for one the PC has no glyph for.
std::uint8_t pcByteOf(char32_t codePoint) {
    std::string glyph;
    appendUtf8(glyph, codePoint);
    std::size_t position = 0;
    const std::optional<std::uint8_t> byte = platform::cp437Byte(glyph, position);
    return byte && position == glyph.size() ? *byte : unknownGlyph;
}

// Cells a character takes on a terminal: marks that combine with the character before
// take none, the wide characters of East Asian scripts and emoji take two.
int cellWidth(char32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x200B && c <= 0x200F) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0xFE20 && c <= 0xFE2F))
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

// Places characters row by row; whatever lies beyond 80 x 25 is dropped.
class CellWriter {
public:
    void put(std::uint8_t character, std::uint8_t attribute, int width) {
        if (row < readBackRows && column < readBackColumns)
            cells[static_cast<std::size_t>(row * readBackColumns + column)] = {character, attribute};
        // The second cell of a wide character shows nothing of its own.
        if (width == 2 && row < readBackRows && column + 1 < readBackColumns)
            cells[static_cast<std::size_t>(row * readBackColumns + column + 1)] = {platform::blankCharacter, attribute};
        column += width;
    }
    void endRow() {
        ++row;
        column = 0;
    }
    ScreenCells cells{};

private:
    int row = 0, column = 0;
};

// Past an escape sequence that starts at text[position] (ESC); the SGR it carries, if
// any, is applied to style.
std::size_t skipEscape(std::string_view text, std::size_t position, CellStyle& style) {
    std::size_t p = position + 1;
    if (p >= text.size()) return p;
    const char kind = text[p++];
    if (kind == '[') {
        const std::size_t parametersStart = p;
        while (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x20 &&
               static_cast<unsigned char>(text[p]) <= 0x3F)
            ++p;
        const std::size_t parametersEnd = p;
        while (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x20 &&
               static_cast<unsigned char>(text[p]) <= 0x2F)
            ++p;
        if (p >= text.size()) return p;
        const char final = text[p++];
        const std::string_view parameters = text.substr(parametersStart, parametersEnd - parametersStart);
        const bool privateForm = !parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?';
        if (final == 'm' && !privateForm && parametersEnd == p - 1) applySgr(style, parameters);
        return p;
    }
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
        // A string runs to ST (ESC \); an OSC may also end with BEL.
        while (p < text.size()) {
            if (text[p] == '\x07' && kind == ']') return p + 1;
            if (text[p] == '\x1b' && p + 1 < text.size() && text[p + 1] == '\\') return p + 2;
            ++p;
        }
        return p;
    }
    // ESC and one byte, or ESC, intermediates and a final byte.
    while (p < text.size() && static_cast<unsigned char>(text[p - 1]) >= 0x20 &&
           static_cast<unsigned char>(text[p - 1]) <= 0x2F)
        ++p;
    return p;
}

// ---- kitty's JSON ----

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text(text) {}

    void skipSpace() {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t' ||
                                          text[position] == '\n' || text[position] == '\r'))
            ++position;
    }
    bool take(char c) {
        skipSpace();
        if (position < text.size() && text[position] == c) {
            ++position;
            return true;
        }
        return false;
    }
    bool takeWord(std::string_view word) {
        skipSpace();
        if (text.substr(position, word.size()) != word) return false;
        position += word.size();
        return true;
    }
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (position < text.size()) {
            const char c = text[position++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (position >= text.size()) return std::nullopt;
            const char escaped = text[position++];
            switch (escaped) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::optional<char32_t> unit = hexUnit();
                if (!unit) return std::nullopt;
                char32_t codePoint = *unit;
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF && text.substr(position, 2) == "\\u") {
                    position += 2;
                    const std::optional<char32_t> low = hexUnit();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
                }
                if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = unknownGlyph;
                appendUtf8(out, codePoint);
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }
    // Any value, read and dropped.
    bool skipValue(int depth = 0) {
        skipSpace();
        if (position >= text.size() || depth > 32) return false;
        const char c = text[position];
        if (c == '"') return string().has_value();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++position;
            if (take(close)) return true;
            do {
                if (c == '{' && (!string() || !take(':'))) return false;
                if (!skipValue(depth + 1)) return false;
            } while (take(','));
            return take(close);
        }
        const std::size_t start = position;
        while (position < text.size() && std::strchr(",}] \t\r\n", text[position]) == nullptr) ++position;
        return position > start;
    }

private:
    std::optional<char32_t> hexUnit() {
        if (position + 4 > text.size()) return std::nullopt;
        char32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = text[position++];
            value <<= 4;
            if (h >= '0' && h <= '9') value |= static_cast<char32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') value |= static_cast<char32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') value |= static_cast<char32_t>(h - 'A' + 10);
            else return std::nullopt;
        }
        return value;
    }

    std::string_view text;
    std::size_t position = 0;
};

constexpr std::string_view kittyIntroducer = "\x1bP@kitty-cmd";

// ---- running programs ----


long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs a program directly (no shell) with standard input and error on /dev/null and
// gives what it wrote on standard output, when it ended with status 0 within the time.
// A program that overruns is killed.
std::optional<std::string> runCapturing(const std::vector<std::string>& arguments, int timeoutMs) {
    const std::optional<Child> started = startChild(arguments, ChildPipe::fromOutput);
    if (!started) return std::nullopt;
    const pid_t child = started->pid;
    const int output = started->pipe;

    const long long deadline = nowMs() + timeoutMs;
    std::string captured;
    bool ended = false;
    constexpr std::size_t outputLimit = 4 << 20;
    while (!ended) {
        const long long left = deadline - nowMs();
        if (left <= 0) break;
        pollfd readable{output, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[8192];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = true;
        } else if (captured.size() < outputLimit) {
            captured.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(output);

    int status = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child) break;
        if (reaped < 0 && errno != EINTR) return std::nullopt;
        if (!ended || nowMs() >= deadline) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return captured;
}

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
        if (got == 0 || contents.size() >= limit) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return contents;
}

std::optional<std::uint64_t> deviceOf(const std::string& path) {
    struct stat information {};
    if (::stat(path.c_str(), &information) != 0 || !S_ISCHR(information.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(information.st_rdev);
}

// ---- the layers ----

std::optional<ReadBack> fromTmux(const ReadBackContext& context, bool& innermost) {
    innermost = false;
    const std::string target = context.tmuxPane;
    std::vector<std::string> ask = {"tmux", "display-message", "-p"};
    if (!target.empty()) ask.insert(ask.end(), {"-t", target});
    ask.push_back("#{pane_tty} #{cursor_x} #{cursor_y}");
    const std::optional<std::string> pane = runCapturing(ask, 1000);
    if (!pane) return std::nullopt;
    char tty[256] = {};
    unsigned column = 0, row = 0;
    const int fields = std::sscanf(pane->c_str(), "%255s %u %u", tty, &column, &row);
    if (fields >= 1 && context.terminalDevice) {
        // A pane whose terminal is not ours belongs to an outer layer: something inside
        // tmux (screen, say) stands between it and us.
        const std::optional<std::uint64_t> paneDevice = deviceOf(tty);
        if (paneDevice && *paneDevice != *context.terminalDevice) return std::nullopt;
    }
    innermost = true;
    std::vector<std::string> capture = {"tmux", "capture-pane", "-p", "-e", "-N"};
    if (!target.empty()) capture.insert(capture.end(), {"-t", target});
    const std::optional<std::string> text = runCapturing(capture, 1000);
    if (!text) return std::nullopt;
    ReadBack result;
    result.read = true;
    result.source = "tmux";
    result.cells = parseStyledText(*text);
    if (fields == 3 && column < 256 && row < 256)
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
        // read once it exists and its size has held still for a moment.
        const long long deadline = nowMs() + 1000;
        long long lastSize = -1;
        while (nowMs() < deadline) {
            struct stat information {};
            if (::stat(file.c_str(), &information) == 0) {
                if (information.st_size == lastSize) {
                    contents = readWholeFile(file, 1 << 20);
                    break;
                }
                lastSize = information.st_size;
            }
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    ::unlink(file.c_str());
    ::rmdir(folder);
    if (!contents) return std::nullopt;
    ReadBack result;
    result.read = true;
    result.source = "screen";
    result.cells = parseHardcopy(*contents);
    return result;
}

std::optional<ReadBack> fromKitty(const ReadBackContext& context, std::string& typedAhead) {
    if (context.terminal < 0) return std::nullopt;
    // Replies must come back without echo or line editing; the settings are put back as
    // they were, and nothing typed ahead is thrown away.
    termios saved{};
    const bool haveSettings = tcgetattr(context.terminal, &saved) == 0;
    if (haveSettings) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        quiet.c_cc[VMIN] = 0;
        quiet.c_cc[VTIME] = 0;
        tcsetattr(context.terminal, TCSANOW, &quiet);
    }
    // The device-attributes query after the request is answered by every terminal, after
    // the request's own reply: so a terminal that ignores the request is known at once.
    const std::string request = kittyGetTextRequest() + "\x1b[c";
    bool written = true;
    for (std::size_t done = 0; done < request.size();) {
        const ssize_t wrote = ::write(context.terminal, request.data() + done, request.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    std::string input;
    TerminalReplies replies;
    const long long deadline = nowMs() + 500;
    while (written) {
        replies = splitTerminalReplies(input);
        if (replies.deviceAttributes) break;
        const long long left = deadline - nowMs();
        if (left <= 0) break;
        pollfd readable{context.terminal, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[16384];
        const ssize_t got = ::read(context.terminal, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        input.append(buffer, static_cast<std::size_t>(got));
    }
    replies = splitTerminalReplies(input);
    if (haveSettings) tcsetattr(context.terminal, TCSANOW, &saved);
    typedAhead += replies.typedAhead;
    if (!replies.kittyJson) return std::nullopt;
    const std::optional<std::string> text = kittyReplyText(*replies.kittyJson);
    if (!text) return std::nullopt;
    ReadBack result;
    result.read = true;
    result.source = "kitty";
    result.cells = parseStyledText(*text);
    return result;
}

std::optional<ReadBack> fromWezterm(const ReadBackContext& context) {
    const std::optional<std::string> text =
        runCapturing({"wezterm", "cli", "get-text", "--escapes", "--pane-id", context.weztermPane}, 1000);
    if (!text) return std::nullopt;
    ReadBack result;
    result.read = true;
    result.source = "wezterm";
    result.cells = parseStyledText(*text);
    return result;
}

std::optional<ReadBack> fromConsole(unsigned number) {
    const std::string suffix = std::to_string(number);
    const std::optional<std::string> attributes = readWholeFile("/dev/vcsa" + suffix, 1 << 20);
    if (!attributes) return std::nullopt;
    const std::string characters = readWholeFile("/dev/vcsu" + suffix, 4 << 20).value_or("");
    const std::optional<ScreenCells> cells = parseConsoleDump(*attributes, characters);
    if (!cells) return std::nullopt;
    ReadBack result;
    result.read = true;
    result.source = "console";
    result.cells = *cells;
    const auto column = static_cast<std::uint8_t>((*attributes)[2]), row = static_cast<std::uint8_t>((*attributes)[3]);
    result.cursor = platform::CursorPosition{column, row};
    return result;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The device number of the controlling terminal, from the kernel's own record of it.
std::optional<std::uint64_t> controllingTerminalDevice() {
    const std::optional<std::string> stat = readWholeFile("/proc/self/stat", 4096);
    if (!stat) return std::nullopt;
    // The command name in parentheses may hold blanks; the fields after it are plain.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    char state = 0;
    long long parent = 0, group = 0, session = 0, ttyNumber = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %c %lld %lld %lld %lld", &state, &parent, &group, &session,
                    &ttyNumber) != 5 ||
        ttyNumber == 0)
        return std::nullopt;
    const auto encoded = static_cast<unsigned long long>(ttyNumber);
    const unsigned major = static_cast<unsigned>((encoded >> 8) & 0xFFF);
    const unsigned minor = static_cast<unsigned>((encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
    return static_cast<std::uint64_t>(makedev(major, minor));
}

}  // namespace

// ---- parsers ----

ScreenCells parseStyledText(std::string_view text) {
    CellWriter writer;
    CellStyle style;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte == 0x1B) {
            position = skipEscape(text, position, style);
        } else if (byte == '\n') {
            writer.endRow();
            ++position;
        } else if (byte == '\r') {
            ++position;
            if (position < text.size() && text[position] == '\n') ++position;
            writer.endRow();
        } else if (byte < 0x20 || byte == 0x7F) {
            ++position;
        } else {
            const std::optional<Decoded> decoded = decodeUtf8(text, position);
            const char32_t codePoint = decoded ? decoded->codePoint : byte;
            position += decoded ? decoded->length : 1;
            // C1 controls have no cell.
            if (codePoint >= 0x80 && codePoint < 0xA0) continue;
            const int width = cellWidth(codePoint);
            if (width > 0) writer.put(pcByteOf(codePoint), attributeOf(style), width);
        }
    }
    return writer.cells;
}

ScreenCells parseHardcopy(std::string_view text) {
    bool utf8 = true;
    for (std::size_t position = 0; position < text.size() && utf8;) {
        const std::optional<Decoded> decoded = decodeUtf8(text, position);
        utf8 = decoded.has_value();
        if (decoded) position += decoded->length;
    }
    CellWriter writer;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        char32_t codePoint = byte;
        std::size_t length = 1;
        if (utf8) {
            const Decoded decoded = *decodeUtf8(text, position);
            codePoint = decoded.codePoint;
            length = decoded.length;
        }
        position += length;
        if (codePoint == '\n') {
            writer.endRow();
            continue;
        }
        // Every other byte stood for a cell; one that cannot be what the cell showed (a
        // control, or the low byte of a character beyond Latin-1) is '?'.
        const bool shown = codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint < 0xA0);
        const int width = utf8 ? cellWidth(codePoint) : 1;
        if (!shown)
            writer.put(unknownGlyph, platform::plainAttribute, 1);
        else if (width > 0)
            writer.put(pcByteOf(codePoint), platform::plainAttribute, width);
    }
    return writer.cells;
}

std::optional<ScreenCells> parseConsoleDump(std::string_view vcsa, std::string_view vcsu) {
    if (vcsa.size() < 4) return std::nullopt;
    const int rows = static_cast<unsigned char>(vcsa[0]), columns = static_cast<unsigned char>(vcsa[1]);
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    if (rows == 0 || columns == 0 || vcsa.size() < 4 + cells * 2) return std::nullopt;
    const bool unicode = vcsu.size() >= cells * 4;
    ScreenCells screen{};
    for (int row = 0; row < rows && row < readBackRows; ++row) {
        for (int column = 0; column < columns && column < readBackColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            std::uint8_t character = static_cast<std::uint8_t>(vcsa[4 + cell * 2]);
            const auto attribute = static_cast<std::uint8_t>(vcsa[4 + cell * 2 + 1]);
            if (unicode) {
                std::uint32_t codePoint = 0;
                std::memcpy(&codePoint, vcsu.data() + cell * 4, 4);
                character = codePoint < 0x20 ? platform::blankCharacter : pcByteOf(codePoint);
            }
            screen[static_cast<std::size_t>(row * readBackColumns + column)] = {character, attribute};
        }
    }
    return screen;
}

std::string kittyGetTextRequest() {
    // The oldest protocol version that has get-text, so that any kitty that can answer
    // accepts it; wrap_markers makes a wrapped line end in CR instead of running on.
    return std::string(kittyIntroducer) +
           R"({"cmd":"get-text","version":[0,14,2],"no_response":false,)"
           R"("payload":{"extent":"screen","ansi":true,"self":true,"wrap_markers":true}})"
           "\x1b\\";
}

std::optional<std::string> kittyReplyText(std::string_view json) {
    JsonReader reader(json);
    if (!reader.take('{')) return std::nullopt;
    std::optional<bool> ok;
    std::optional<std::string> data;
    if (!reader.take('}')) {
        do {
            const std::optional<std::string> key = reader.string();
            if (!key || !reader.take(':')) return std::nullopt;
            if (*key == "ok") {
                if (reader.takeWord("true")) ok = true;
                else if (reader.takeWord("false")) ok = false;
                else return std::nullopt;
            } else if (*key == "data") {
                data = reader.string();
                if (!data) return std::nullopt;
            } else if (!reader.skipValue()) {
                return std::nullopt;
            }
        } while (reader.take(','));
        if (!reader.take('}')) return std::nullopt;
    }
    if (!ok || !*ok || !data) return std::nullopt;
    return data;
}

TerminalReplies splitTerminalReplies(std::string_view input) {
    TerminalReplies replies;
    std::size_t position = 0;
    while (position < input.size()) {
        if (input.substr(position, kittyIntroducer.size()) == kittyIntroducer) {
            const std::size_t end = input.find("\x1b\\", position + kittyIntroducer.size());
            if (end == std::string_view::npos) {
                // Still coming: nothing after it is known yet.
                break;
            }
            if (!replies.kittyJson && !replies.deviceAttributes)
                replies.kittyJson = std::string(input.substr(position + kittyIntroducer.size(),
                                                             end - position - kittyIntroducer.size()));
            position = end + 2;
            continue;
        }
        if (input.substr(position, 3) == "\x1b[?") {
            std::size_t p = position + 3;
            while (p < input.size() && ((input[p] >= '0' && input[p] <= '9') || input[p] == ';')) ++p;
            if (p >= input.size()) break;
            if (input[p] == 'c') {
                replies.deviceAttributes = true;
                position = p + 1;
                continue;
            }
        }
        replies.typedAhead.push_back(input[position++]);
    }
    return replies;
}

// ---- the runner ----

ReadBackContext ReadBackContext::fromProcess(int terminalDescriptor) {
    ReadBackContext context;
    context.tmux = environment("TMUX");
    context.tmuxPane = environment("TMUX_PANE");
    context.screenSession = environment("STY");
    context.screenWindow = environment("WINDOW");
    context.kittyWindow = environment("KITTY_WINDOW_ID");
    context.weztermPane = environment("WEZTERM_PANE");
    context.term = environment("TERM");
    context.hostSocket = environment(host_protocol::socketVariable);
    context.hostTerminal = environment(host_protocol::terminalVariable);
    context.terminal = terminalDescriptor;
    context.terminalDevice = controllingTerminalDevice();
    return context;
}

ReadBack readBackScreen(const ReadBackContext& context) {
    ReadBack blank;
    const auto finish = [&](std::optional<ReadBack> result) {
        if (!result) return blank;
        result->typedAhead = blank.typedAhead + result->typedAhead;
        return *result;
    };

    // The host stands between the program and every other layer.
    if (hostServesTerminal(context)) return readBackFromHost(context);

    // The variables of outer layers stay set inside inner ones, so the order goes from
    // the inside out. A Linux virtual console is the terminal itself: nothing can sit
    // between it and the program.
    if (context.terminalDevice && major(*context.terminalDevice) == 4 && minor(*context.terminalDevice) >= 1 &&
        minor(*context.terminalDevice) <= 63)
        return finish(fromConsole(minor(*context.terminalDevice)));

    if (!context.tmux.empty()) {
        bool innermost = false;
        std::optional<ReadBack> result = fromTmux(context, innermost);
        if (result || innermost) return finish(std::move(result));
    }
    if (!context.screenSession.empty()) return finish(fromScreen(context));

    // kitty and WezTerm are outermost: when both have left their variables, the one that
    // set TERM is the one showing the program.
    const bool kittyFirst = context.term == "xterm-kitty" || context.weztermPane.empty();
    if (!context.kittyWindow.empty() && kittyFirst) return finish(fromKitty(context, blank.typedAhead));
    if (!context.weztermPane.empty()) return finish(fromWezterm(context));
    if (!context.kittyWindow.empty()) return finish(fromKitty(context, blank.typedAhead));
    return blank;
}

void fillPage(platform::Pc& pc, const ScreenCells& cells) {
    const std::uint8_t page = pc.getVideoMode().activePage;
    for (int row = 0; row < readBackRows; ++row)
        for (int column = 0; column < readBackColumns; ++column)
            pc.putCellAt(page, {static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)},
                         cells[static_cast<std::size_t>(row * readBackColumns + column)]);
}

}  // namespace terminal
