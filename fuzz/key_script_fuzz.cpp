// Feeds arbitrary text to the simulator's key-script parser. A script it accepts is
// made of keys, snaps, pauses, idle steps and shell commands, and written back as raw
// codes, plain seconds and quoted commands it reads the same; one it refuses gives no
// steps and an error of one line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontends/sim/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const sim::ParsedScript parsed = sim::parseKeyScript(script);
    if (!parsed.error.empty()) {
        if (!parsed.steps.empty() || parsed.error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    std::string written;
    for (const sim::ScriptStep& step : parsed.steps) {
        if (step.kind == sim::ScriptStep::Kind::snap) {
            written += "snap ";
        } else if (step.kind == sim::ScriptStep::Kind::idle) {
            written += "idle ";
        } else if (step.kind == sim::ScriptStep::Kind::shell) {
            // The command holds no quote of the kind that closed it.
            const char quote = step.command.find('\'') == std::string::npos ? '\'' : '"';
            if (step.command.find(quote) != std::string::npos) std::abort();
            written += "shell:" + std::string(1, quote) + step.command + quote + " ";
        } else if (step.kind == sim::ScriptStep::Kind::key) {
            char code[16];
            std::snprintf(code, sizeof code, "key:%04x ", step.key);
            written += code;
        } else if (step.kind == sim::ScriptStep::Kind::pause) {
            char pause[40];
            std::snprintf(pause, sizeof pause, "pause:%u.%03u ", static_cast<unsigned>(step.milliseconds / 1000),
                          static_cast<unsigned>(step.milliseconds % 1000));
            written += pause;
        } else {
            std::abort();
        }
    }
    const sim::ParsedScript again = sim::parseKeyScript(written);
    if (!again.error.empty() || again.steps != parsed.steps) std::abort();
    return 0;
}
