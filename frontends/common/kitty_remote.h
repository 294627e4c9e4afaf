// kitty's remote control over the terminal itself, as qel reads a kitty window back and
// as qel-host --needed asks whether it can, and the cursor-position query asked the same
// way: the get-text request, the exchange on the
// terminal that sends it and takes the reply within a bounded time, the reply told apart
// from the keys typed while it came, and the text in its JSON.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace kitty_remote {

// kitty's get-text request for the window it is written to, as the DCS sequence.
[[nodiscard]] std::string getTextRequest();

// The text of kitty's reply (the JSON between "\x1bP@kitty-cmd" and ESC \), none when it
// is a refusal ("ok": false, as kitty answers with remote control off) or not a
// well-formed reply at all (a lone surrogate, say).
[[nodiscard]] std::optional<std::string> replyText(std::string_view json);

// What came back from the terminal after the kitty request or the cursor-position query
// and the device-attributes query that follows them: kitty's JSON when its reply is
// complete, the cursor of the first cursor-position report (CSI row ; column R, from
// 1; none for one past 256), whether the answer to the device-attributes query has come
// (a terminal answers in order, so that answer without a reply before it means no reply
// will come), and every other byte, in order: keys typed ahead.
struct TerminalReplies {
    std::optional<std::string> kittyJson;
    std::optional<platform::CursorPosition> cursor;
    bool deviceAttributes = false;
    std::string typedAhead;
};
[[nodiscard]] TerminalReplies splitTerminalReplies(std::string_view input);

// How long the terminal is given to answer: a terminal that answers neither the request
// nor the query (or is not there) costs no more.
inline constexpr std::chrono::milliseconds replyLimit{500};

// Writes asked (the get-text request, a cursor-position query, or both) and a
// device-attributes query on the terminal (a descriptor open for reading and writing) and
// reads what comes back until the query's answer or the limit, with echo and line editing
// off meanwhile (the settings are put back as they were). The replies hold kitty's JSON
// when kitty answered, the cursor when it was asked, and the keys typed meanwhile, which
// nothing else has read.
[[nodiscard]] TerminalReplies askTerminal(int terminal, std::string_view asked,
                                          std::chrono::milliseconds limit = replyLimit);

}  // namespace kitty_remote
