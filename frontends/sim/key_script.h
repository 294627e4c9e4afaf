// Key scripts of the simulator: keys by name, typed characters and text, raw codes,
// and snap marks where an intermediate dump is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ScriptStep {
    // idle: a wait for a key with a time limit sees the time go by with no key (a wait
    // without one passes over it). shell: the command is run, to its end, when the
    // script reaches it, so that a file can change between keys.
    enum class Kind { key, snap, idle, shell };
    Kind kind = Kind::key;
    std::uint16_t key = 0;  // scan code high, character low
    std::string command{};  // for shell
    bool operator==(const ScriptStep&) const = default;
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the whole script was understood
};

// Splits the script at blanks (outside quotes) and turns each word into its steps.
[[nodiscard]] ParsedScript parseKeyScript(std::string_view script);

}  // namespace sim
