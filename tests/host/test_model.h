// The one screen model a test process may hold (its cells are fixed storage), shared by
// every test that feeds one; each starts its case from a hard reset.
#pragma once

#include "frontends/host/screen_model.h"

namespace host_tests {

inline host::ScreenModel& testModel() {
    static host::ScreenModel shared(80, 25);
    return shared;
}

}  // namespace host_tests
