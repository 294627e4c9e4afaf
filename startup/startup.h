// Where every run begins and the only ways it ends: start-up settles the screen,
// dispatch reads the command tail, and the two exits put the cursor back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/extras.h"
#include "platform/key_timeout.h"
#include "platform/pc.h"
#include "startup/program.h"

namespace startup {

// What the command tail asks for, read once from its first non-blank byte.
enum class TailKind : std::uint8_t {
    about,            // nothing: the about text on the console
    sweep,            // *Z
    dissolve,         // *D
    functionKeyWait,  // *F
    menu,             // an asterisk and anything else: a menu's geometry, well formed or not
    files,            // file specifications
};

struct TailCommand {
    TailKind kind = TailKind::about;
    // Where the command's own text starts: the first specification, or the byte after
    // the asterisk of a batch command.
    const std::uint8_t* rest = nullptr;
};

// Reads a command tail, ended by its carriage return.
[[nodiscard]] TailCommand classifyTail(const std::uint8_t* tail);
// The command tail a front end's arguments make: each after the one before and a single
// blank, as DOS's command line held them. For dispatch the arguments are this one tail;
// for viewing, each argument still names the files of one view, blanks and all.
[[nodiscard]] std::string joinTail(const std::vector<std::string>& arguments);

// What the user asked for beyond the PC program, read by the front end from its
// environment: the extras (QEL_EXTRAS) and the key timeout (QEL_TIMEOUT,
// startup/key_timeout.h).
struct Requests {
    platform::Extras extras;
    std::optional<platform::KeyTimeout> keyTimeout;
};

// Runs the program on this machine from start-up to its exit; does not return.
[[noreturn]] void runProgram(platform::Pc&, platform::Dos&, const Requests& = {});

// Records the video state, forces an 80-column text mode, saves and hides the cursor.
void startUp(Program&);
// Decides from the command tail what the run is, and runs it; does not return.
[[noreturn]] void dispatch(Program&);

// Put the saved cursor position (the first only) and shape back, then end the process
// with the exit code.
[[noreturn]] void exitRestoringCursor(Program&);
[[noreturn]] void exitRestoringShape(Program&);

}  // namespace startup
