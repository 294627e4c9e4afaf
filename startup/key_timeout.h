// QEL_TIMEOUT, the key waits' timeout, read as both front ends take it: SECONDS or
// SECONDS:DEFAULT. The front end reads the variable, refuses a value of another form
// before it touches anything, and hands the timeout to runProgram.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_timeout.h"

namespace startup {

// The longest wait that can be asked for, in seconds: over eleven days.
inline constexpr std::uint32_t longestWaitSeconds = 1'000'000;

// What a refusal of the value says it must be, before the value itself.
inline constexpr char keyTimeoutForm[] =
    "QEL_TIMEOUT must be SECONDS or SECONDS:DEFAULT (seconds a whole number up to 1000000 or one with a fraction, "
    "DEFAULT a whole number up to 255)";

// Seconds as decimal digits, with a fraction after a point if need be (0.3, 12, 2.25):
// no sign, blank or exponent, at most longestWaitSeconds. In whole milliseconds, a
// fraction finer than that rounded up, so that no wait asked for comes out as none.
[[nodiscard]] std::optional<std::uint32_t> parseWaitMilliseconds(std::string_view);

// SECONDS or SECONDS:DEFAULT, DEFAULT decimal digits up to 255; nothing for any other text.
[[nodiscard]] std::optional<platform::KeyTimeout> parseKeyTimeout(std::string_view);

// QEL_TIMEOUT's value as the environment gives it: unset or empty is no timeout.
struct KeyTimeoutSetting {
    bool valid = true;
    std::optional<platform::KeyTimeout> timeout;
};
[[nodiscard]] KeyTimeoutSetting keyTimeoutOf(const char* value);

// The refusal (one line) of a timeout whose default is no item of the menu the tail
// asks for; empty when it is one, when there is no default or the tail is no menu.
[[nodiscard]] std::string keyTimeoutMenuProblem(const std::optional<platform::KeyTimeout>&, std::string_view tail);

}  // namespace startup
