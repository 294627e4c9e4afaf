// FIXME: the batch tools are not built yet; each ends the run or returns at once.
#include "batch/batch_tools.h"

#include "startup/startup.h"

namespace batch {

void runMenu(startup::Program& program, const std::uint8_t*) { startup::exitRestoringShape(program); }
void soundSweep(platform::Pc&) {}
void dissolveScreen(platform::Pc&) {}
std::uint8_t waitFunctionKey(startup::Program&) { return 0; }

}  // namespace batch
