// Key scripts of the simulator: keys by name, typed characters and text, raw codes,
// and snap marks where an intermediate dump is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ScriptStep {
    enum class Kind { key, snap };
    Kind kind = Kind::key;
    std::uint16_t key = 0;  // scan code high, character low
    bool operator==(const ScriptStep&) const = default;
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the whole script was understood
};

// Splits the script at blanks (outside quotes) and turns each word into its steps.
[[nodiscard]] ParsedScript parseKeyScript(std::string_view script);

}  // namespace sim
