// Key scripts of the simulator: keys by name, typed characters and text, raw codes,
// snap marks where an intermediate dump is written, and pauses, where the simulator's
// clock runs on with no key typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ScriptStep {
    // pause: time goes by with no key, as long as it says; a wait for a key with a time
    // limit ends where pauses reach it (the rest of a pause is left for the next wait).
    // idle: the next wait with a time limit sees its time go by with no key, however
    // long. A wait without a limit passes over both. shell: the command is run, to its
    // end, when the script reaches it, so that a file can change between keys.
    enum class Kind { key, snap, pause, idle, shell };
    Kind kind = Kind::key;
    std::uint16_t key = 0;           // scan code high, character low
    std::uint32_t milliseconds = 0;  // how long a pause lasts
    std::string command{};           // for shell
    bool operator==(const ScriptStep&) const = default;
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the whole script was understood
};

// Splits the script at blanks (outside quotes) and turns each word into its steps.
[[nodiscard]] ParsedScript parseKeyScript(std::string_view script);

}  // namespace sim
