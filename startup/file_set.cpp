// File-set iteration.
#include "startup/file_set.h"

#include "startup/startup.h"

namespace startup {

// FIXME: the viewer is not built yet, so a list of file specifications ends the run
// at once with exit code 0.
void iterateFileSet(Program& program, const std::uint8_t*) { exitRestoringShape(program); }

}  // namespace startup
