// The key script parser.
#include "frontends/sim/key_script.h"

#include "frontends/sim/dump.h"
#include "platform/pc_keys.h"
#include "platform/text.h"
#include "startup/key_timeout.h"

namespace sim {

namespace {

// Turns the text of a key script into a list of steps, in one pass from left to right; nothing is
// typed or run here. Each turn of parseKeyScript's loop skips one separator or takes one piece: a
// quoted text, a shell command or a plain word. The first piece it cannot take ends the parse with
// an error, in which shown quotes the offending text.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A piece of the script as an error message quotes it: on one line, control bytes
// escaped, and cut short, since a script read from a file may be anything.
std::string shown(std::string_view text) {
    // Counted before escaping: 40 bytes can grow to 160 characters, and the dots make 163.
    constexpr std::size_t longest = 40;
    std::string quoted = escapeConsole(text.substr(0, longest));
    if (text.size() > longest) quoted.append("...");
    return quoted;
}

}  // namespace

// Quotes count only at the start of a piece, or right after shell:, so a'b is one word. An empty
// script gives no steps and no error.
ParsedScript parseKeyScript(std::string_view script) {
    ParsedScript parsed;
    // Drops the steps read so far, so that a script with an error never comes back half parsed.
    auto fail = [&parsed](std::string message) {
        parsed.steps.clear();
        parsed.error = std::move(message);
        return parsed;
    };
    std::size_t i = 0;
    while (i < script.size()) {
        if (isSeparator(script[i])) {
            ++i;
            continue;
        }
        if (script[i] == '\'' || script[i] == '"') {
            // Quoted text types every character up to the closing quote, blanks included.
            const char quote = script[i];
            // There is no escape for the quote itself; a text that holds one kind is put in the
            // other. An empty pair adds no step.
            const std::size_t close = script.find(quote, i + 1);
            if (close == std::string_view::npos) return fail("unterminated quote in key script");
            for (std::size_t j = i + 1; j < close; ++j) {
                const auto key = platform::keyForCharacter(static_cast<std::uint8_t>(script[j]));
                if (!key) return fail("no key types the character in " + shown(script.substr(i, close + 1 - i)));
                parsed.steps.push_back({ScriptStep::Kind::key, *key});
            }
            i = close + 1;
            continue;
        }
        // Comes before the split into words, because the command may hold blanks.
        if (platform::startsWithCaseless(script.substr(i), "shell:")) {
            // shell:'COMMAND' (or "COMMAND"): the command is all up to the closing quote.
            const std::size_t open = i + 6;
            if (open >= script.size() || (script[open] != '\'' && script[open] != '"'))
                return fail("shell: takes a quoted command: " + shown(script.substr(i)));
            const std::size_t close = script.find(script[open], open + 1);
            if (close == std::string_view::npos) return fail("unterminated quote in key script");
            // For shell:'ls' at the start, open is 6 and close is 9, so the command is the 2 bytes
            // from 7. The zeros fill the key and the milliseconds.
            parsed.steps.push_back(
                {ScriptStep::Kind::shell, 0, 0, std::string(script.substr(open + 1, close - open - 1))});
            i = close + 1;
            continue;
        }
        std::size_t end = i;
        while (end < script.size() && !isSeparator(script[end])) ++end;
        // Never empty, since script[i] is no separator here, so word[0] below exists.
        const std::string_view word = script.substr(i, end - i);
        i = end;

        // snap and idle must be in lower case, while the prefixes pause: and key: are taken in
        // either case.
        if (word == "snap") {
            parsed.steps.push_back({ScriptStep::Kind::snap, 0});
        } else if (platform::startsWithCaseless(word, "pause:")) {
            // Seconds as QEL_TIMEOUT counts them.
            const std::optional<std::uint32_t> milliseconds = startup::parseWaitMilliseconds(word.substr(6));
            if (!milliseconds) return fail("bad pause " + shown(word));
            parsed.steps.push_back({ScriptStep::Kind::pause, 0, *milliseconds});
        } else if (word == "idle") {
            parsed.steps.push_back({ScriptStep::Kind::idle, 0});
        } else if (word.size() == 1) {
            const auto key = platform::keyForCharacter(static_cast<std::uint8_t>(word[0]));
            if (!key) return fail("no key types '" + shown(word) + "'");
            parsed.steps.push_back({ScriptStep::Kind::key, *key});
        } else if (platform::startsWithCaseless(word, "key:")) {
            // The length is checked first so that the value always fits in 16 bits.
            const std::string_view digits = word.substr(4);
            if (digits.size() != 4) return fail("a key code has four hex digits: " + shown(word));
            std::uint16_t value = 0;
            for (const char c : digits) {
                const int digit = platform::hexDigitValue(c);
                if (digit < 0) return fail("bad key code " + shown(word));
                // key:1c0d grows through 1h, 1Ch and 1C0h to 1C0Dh: scan code 1Ch, character 0Dh.
                value = static_cast<std::uint16_t>(value * 16 + digit);
            }
            parsed.steps.push_back({ScriptStep::Kind::key, value});
        } else if (const auto key = platform::namedKey(word)) {
            parsed.steps.push_back({ScriptStep::Kind::key, *key});
        } else {
            return fail("unknown key " + shown(word));
        }
    }
    return parsed;
}

}  // namespace sim
