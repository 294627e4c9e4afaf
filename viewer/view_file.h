// The view of one file: its screen, its key loop and its commands.
#pragma once

#include "platform/pc_keys.h"
#include "search/search.h"
#include "viewer/view.h"

namespace viewer {

// Shows the file named by the view's path, as its find record describes it, until the
// user leaves it; quitAll then says whether to stop the whole run. It is the four
// steps below: startFile, then awaitKey and runKey for each key, then endFile.
void viewFile(View&);

// Clears the state the last file left, paints the screen, opens the file and draws its
// first page. A file that cannot be opened is shown as an empty one.
void startFile(View&);
// Puts the cursor in the command field, as the view does before it waits for a key.
void awaitKey(View&);
// Runs the command of one key, a search walking the file the way given; false when the
// key leaves the file.
bool runKey(View&, platform::Key, search::Walk = search::Walk::passingOver);
// Closes the file.
void endFile(View&);

}  // namespace viewer
