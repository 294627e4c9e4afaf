// kitty's remote control over the terminal itself: the get-text request, the exchange on
// the terminal, the text in its JSON reply, and that reply told apart from the keys typed
// while it came.
#include "frontends/common/kitty_remote.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "frontends/common/descriptor_writes.h"
#include "frontends/common/json_reader.h"
#include "platform/ascii.h"

namespace kitty_remote {

namespace {

constexpr std::string_view kittyIntroducer = "\x1bP@kitty-cmd";

}  // namespace

std::string getTextRequest() {
    // The oldest protocol version that has get-text, so that any kitty that can answer
    // accepts it; wrap_markers makes a wrapped line end in CR instead of running on.
    return std::string(kittyIntroducer) +
           R"({"cmd":"get-text","version":[0,14,2],"no_response":false,)"
           R"("payload":{"extent":"screen","ansi":true,"self":true,"wrap_markers":true}})" +
           std::string(platform::ascii::stringTerminator);
}

std::optional<std::string> replyText(std::string_view json) {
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
            const std::size_t end = input.find(platform::ascii::stringTerminator, position + kittyIntroducer.size());
            if (end == std::string_view::npos) {
                // Still coming: nothing after it is known yet.
                break;
            }
            if (!replies.kittyJson && !replies.deviceAttributes)
                replies.kittyJson = std::string(
                    input.substr(position + kittyIntroducer.size(), end - position - kittyIntroducer.size()));
            position = end + 2;
            continue;
        }
        // A cursor-position report, "CSI row ; column R", before the device attributes;
        // the first one alone (a key such as Shift-F3 may be sent in the same form).
        if (!replies.cursor && !replies.deviceAttributes && input.substr(position, 2) == platform::ascii::csi) {
            std::size_t p = position + 2;
            const auto number = [&](unsigned& value) {
                const std::size_t start = p;
                while (p < input.size() && p - start < 6 && input[p] >= '0' && input[p] <= '9')
                    value = value * 10 + static_cast<unsigned>(input[p++] - '0');
                return p > start && p < input.size();
            };
            unsigned row = 0, column = 0;
            if (number(row) && input[p++] == ';' && number(column) && input[p] == 'R') {
                if (row >= 1 && row <= 256 && column >= 1 && column <= 256)
                    replies.cursor = platform::CursorPosition{static_cast<std::uint8_t>(column - 1),
                                                              static_cast<std::uint8_t>(row - 1)};
                position = p + 1;
                continue;
            }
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

TerminalReplies askTerminal(int terminal, std::string_view asked, std::chrono::milliseconds limit) {
    if (terminal < 0) return {};
    // Replies must come back without echo or line editing; the settings are put back as
    // they were, and nothing typed ahead is thrown away.
    termios saved{};
    const bool haveSettings = tcgetattr(terminal, &saved) == 0;
    if (haveSettings) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        quiet.c_cc[VMIN] = 0;
        quiet.c_cc[VTIME] = 0;
        tcsetattr(terminal, TCSANOW, &quiet);
    }
    // The device-attributes query after the request is answered by every terminal, after
    // the request's own reply: so a terminal that ignores the request is known at once.
    const std::string request = std::string(asked) + "\x1b[c";
    const bool written = descriptor_writes::writeAll(terminal, request.data(), request.size()) == 0;
    std::string input;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (written) {
        if (splitTerminalReplies(input).deviceAttributes) break;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd readable{terminal, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[16384];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        input.append(buffer, static_cast<std::size_t>(got));
    }
    if (haveSettings) tcsetattr(terminal, TCSANOW, &saved);
    return splitTerminalReplies(input);
}

}  // namespace kitty_remote
