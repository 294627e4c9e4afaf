// File-set iteration: every file the command tail's specifications match, one view each.
#pragma once

#include <cstdint>

#include "startup/program.h"

namespace startup {

// Views every file that the file specifications from the read position on match, then
// ends the run.
[[noreturn]] void iterateFileSet(Program&, const std::uint8_t* readPosition);

}  // namespace startup
