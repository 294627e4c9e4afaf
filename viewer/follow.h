// Following a growing file (QEL_EXTRAS=follow): Ctrl-End shows the last page and keeps
// it current, as lines are appended, as the file is cut shorter, and when its path
// comes to name a new file (a log rotated), until a key is pressed.
#pragma once

#include <optional>

#include "platform/pc_keys.h"
#include "viewer/view.h"

namespace viewer {

// How often the file is looked at while it is followed: new lines show within this.
inline constexpr std::uint32_t followInterval = 200;

// Shows the last page of the file as it is now and follows it until a key comes; gives
// that key, which the caller then runs as any other.
[[nodiscard]] platform::Key followFile(View&);
// Looks at the file once: when it grew, shrank, changed or was replaced at its path
// since the view last read it, the view and the header show it as it is now. True
// when anything changed.
bool catchUpWithFile(View&);

}  // namespace viewer
