// Feeds arbitrary text to QEL_TIMEOUT's reading: the input up to its first newline is
// the value, the rest a command tail. A value taken lies within the longest wait and a
// byte's default, reads back the same from its plain form, and stops being taken when
// anything is written after it; a menu's refusal is one line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "startup/key_timeout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view value = input.substr(0, newline);
    const std::string_view tail = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    const std::optional<platform::KeyTimeout> timeout = startup::parseKeyTimeout(value);
    const std::string text(value);
    // The environment's value ends at its first zero byte; an empty one is no timeout.
    const std::string variable(text.c_str());
    const startup::KeyTimeoutSetting setting = startup::keyTimeoutOf(variable.c_str());
    const std::optional<platform::KeyTimeout> readAlone = startup::parseKeyTimeout(variable);
    if (setting.valid != (variable.empty() || readAlone.has_value()) || setting.timeout != readAlone) std::abort();
    if (timeout) {
        if (timeout->milliseconds > startup::longestWaitSeconds * 1000u) std::abort();
        char plain[40];
        std::snprintf(plain, sizeof plain, "%u.%03u", static_cast<unsigned>(timeout->milliseconds / 1000),
                      static_cast<unsigned>(timeout->milliseconds % 1000));
        std::string written = plain;
        if (timeout->defaultCode) written += ":" + std::to_string(*timeout->defaultCode);
        if (startup::parseKeyTimeout(written) != timeout) std::abort();
        for (const char after : {'x', ':', '.', ' ', '-'})
            if (startup::parseKeyTimeout(text + after)) std::abort();
    }
    const std::string problem = startup::keyTimeoutMenuProblem(timeout, tail);
    if (problem.find('\n') != std::string::npos || problem.find('\r') != std::string::npos) std::abort();
    if (!problem.empty() && (!timeout || !timeout->defaultCode || *timeout->defaultCode == 0)) std::abort();
    return 0;
}
