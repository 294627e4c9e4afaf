// Everything one run keeps, made once by the front end's call to runProgram. Program
// owns every subsystem's state; the viewer is handed its view of it, the batch tools
// the machine and the settings they read, and nothing below start-up sees the whole.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/settings.h"
#include "store/line_store.h"
#include "store/pass_over.h"
#include "store/view_anchors.h"
#include "viewer/view.h"
#include "viewer/viewer_state.h"

namespace startup {

struct Program {
    Program(platform::Pc& machine, platform::Dos& dosServices) : pc(machine), dos(dosServices) {}
    // The store and the view hold references to the parts beside them: a copy would
    // share them.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    platform::Pc& pc;
    platform::Dos& dos;
    platform::Settings settings;
    platform::StartupVideo startupVideo;
    platform::FindRecord findRecord;
    // The file being viewed: its specification as typed and the path built from it.
    char specBuffer[platform::maxPathLength + 1] = {};
    char pathBuffer[platform::maxPathLength + platform::maxNameLength + 1] = {};
    viewer::ViewerState viewerState;
    // The window of decoded lines of the file being viewed, and the positions the
    // viewer keeps in it; every load corrects the anchors.
    store::ViewAnchors anchors;
    store::LineStore lineStore{dos, anchors};
    // The search's read-ahead and record sizes, for passing over long stretches.
    store::PassOverScratch passOverScratch;
    std::uint8_t exitCode = 0;

    viewer::View view{pc,         dos,       settings, startupVideo,    findRecord,
                      pathBuffer, lineStore, anchors,  passOverScratch, viewerState};
};

}  // namespace startup
