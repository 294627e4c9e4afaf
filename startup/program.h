// Everything one run keeps, made once by the front end and handed down by reference.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/pc.h"
#include "startup/settings.h"

namespace startup {

struct Program {
    Program(platform::Pc& machine, platform::Dos& dosServices) : pc(machine), dos(dosServices) {}

    platform::Pc& pc;
    platform::Dos& dos;
    Settings settings;
    StartupVideo startupVideo;
    platform::FindRecord findRecord;
    std::uint8_t exitCode = 0;
};

}  // namespace startup
