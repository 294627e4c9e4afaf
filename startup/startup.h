// Where every run begins and the only ways it ends: start-up settles the screen,
// dispatch reads the command tail, and the two exits put the cursor back.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/pc.h"
#include "startup/program.h"

namespace startup {

struct Key {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
};

// Runs the program on this machine from start-up to its exit; does not return.
[[noreturn]] void runProgram(platform::Pc&, platform::Dos&);

// Records the video state, forces an 80-column text mode, saves and hides the cursor.
void startUp(Program&);
// Decides from the command tail what the run is, and runs it; does not return.
[[noreturn]] void dispatch(Program&);

// Waits for one key.
[[nodiscard]] Key readKey(Program&);

// Put the saved cursor position (the first only) and shape back, then end the process
// with the exit code.
[[noreturn]] void exitRestoringCursor(Program&);
[[noreturn]] void exitRestoringShape(Program&);

}  // namespace startup
