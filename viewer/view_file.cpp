// The file view.
#include "viewer/view_file.h"

namespace viewer {

// FIXME: the viewer is not built yet; a file is passed over as if left with Esc.
void viewFile(startup::Program& program) { program.viewerState.quitAll = false; }

}  // namespace viewer
