// Everything one run keeps, made once by the front end and handed down by reference.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/pc.h"
#include "startup/settings.h"
#include "viewer/viewer_state.h"

namespace startup {

struct Program {
    Program(platform::Pc& machine, platform::Dos& dosServices) : pc(machine), dos(dosServices) {}

    platform::Pc& pc;
    platform::Dos& dos;
    Settings settings;
    StartupVideo startupVideo;
    platform::FindRecord findRecord;
    // The file being viewed: its specification as typed and the path built from it.
    char specBuffer[platform::maxPathLength + 1] = {};
    char pathBuffer[platform::maxPathLength + platform::maxNameLength + 1] = {};
    viewer::ViewerState viewerState;
    std::uint8_t exitCode = 0;
};

}  // namespace startup
