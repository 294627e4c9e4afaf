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
    enum class Kind { key, snap, pause };
    Kind kind = Kind::key;
    std::uint16_t key = 0;           // scan code high, character low
    std::uint32_t milliseconds = 0;  // how long a pause lasts
    bool operator==(const ScriptStep&) const = default;
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the whole script was understood
};

// Splits the script at blanks (outside quotes) and turns each word into its steps.
[[nodiscard]] ParsedScript parseKeyScript(std::string_view script);

}  // namespace sim
