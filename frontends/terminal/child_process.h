// Starting the programs the terminal's devices lean on (players, the print spooler,
// the multiplexers' screen captures): always directly, never through a shell, with
// one pipe to the program and its other standard streams on /dev/null, so nothing it
// says lands on the screen.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace terminal {

enum class ChildPipe {
    toInput,    // we write what the program reads; our end does not block
    fromOutput  // we read what the program writes
};

struct Child {
    pid_t pid = -1;
    int pipe = -1;  // our end, closed on exec
};

// Starts the program named by arguments[0] (looked up on PATH) with every signal at its
// default and none blocked. Nothing when it cannot be started.
[[nodiscard]] std::optional<Child> startChild(const std::vector<std::string>& arguments, ChildPipe);

}  // namespace terminal
