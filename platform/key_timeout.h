// How long the function-key wait and the menu picker wait for a key before they give
// up, and how they end then. The run is told it (QEL_TIMEOUT) by its front end; without
// it the two wait for ever, as they always have.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct KeyTimeout {
    // Counted from the last key: any key, taken or passed over, starts the wait again.
    std::uint32_t milliseconds = 0;
    // The function-key wait's exit code, or the menu item taken as chosen (0: the menu
    // is cancelled). With none, the wait gives 0 and the menu is cancelled.
    std::optional<std::uint8_t> defaultCode;
    bool operator==(const KeyTimeout&) const = default;
};

}  // namespace platform
