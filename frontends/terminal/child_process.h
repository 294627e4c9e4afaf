// Starting the programs the terminal's devices lean on (players, the print spooler,
// the multiplexers' screen captures): always directly, never through a shell, with
// one pipe to the program and its other standard streams on /dev/null, so nothing it
// says lands on the screen.
#pragma once

#include <sys/types.h>

#include "frontends/terminal/clock.h"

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

enum class ChildExit {
    running,    // not ended yet
    succeeded,  // ended with status 0
    failed      // ended otherwise, by a signal included, or not a child of ours to wait for
};

// How the child stands, without waiting. A child that has ended is reaped.
[[nodiscard]] ChildExit checkChild(pid_t);

// Waits for the child to end, looking every few milliseconds, until the deadline at the
// latest; running when it has not ended by then.
[[nodiscard]] ChildExit awaitChild(pid_t, Clock&, Clock::time_point deadline);

// Waits for the child until the deadline and then ends it: with SIGTERM and termGrace
// more to go, then SIGKILL; a termGrace of zero sends SIGKILL at once. The child is
// reaped whatever it does; one that had to be ended has failed.
ChildExit endChild(pid_t, Clock&, Clock::time_point deadline, Clock::duration termGrace);

}  // namespace terminal
