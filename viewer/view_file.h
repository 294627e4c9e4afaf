// The view of one file: its screen, its key loop and its commands.
#pragma once

#include "startup/program.h"

namespace viewer {

// Shows the file named by the path buffer, as its find record describes it, until the
// user leaves it; quitAll then says whether to stop the whole run.
void viewFile(startup::Program&);

}  // namespace viewer
