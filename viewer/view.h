// What the viewer works with. The program owns all of it and builds this view of it
// once; every routine of the viewer takes the view, so none of them reaches the rest
// of the program (start-up, the batch tools, the other file specifications).
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/screen_text.h"
#include "platform/settings.h"
#include "store/line_store.h"
#include "store/pass_over.h"
#include "store/view_anchors.h"
#include "viewer/viewer_state.h"

namespace viewer {

struct View {
    platform::Pc& pc;
    // The file services and the printer device.
    platform::Dos& dos;
    const platform::Settings& settings;
    const platform::StartupVideo& startupVideo;
    // The file being viewed, as the find described it, and the path it is opened by.
    const platform::FindRecord& findRecord;
    const char* path;
    // The window of decoded lines of the file and the positions kept in it; every load
    // corrects the anchors.
    store::LineStore& lineStore;
    store::ViewAnchors& anchors;
    // The search's read-ahead and record sizes, for passing over long stretches.
    store::PassOverScratch& passOverScratch;
    ViewerState& state;

    // Every write of the view goes to the page the program found at start-up.
    [[nodiscard]] std::uint8_t page() const { return startupVideo.startPage; }
    void print(platform::ScreenText text) { platform::printScreenText(pc, page(), text); }
    void setCursor(std::uint8_t column, std::uint8_t row) { platform::setCursor(pc, page(), column, row); }
};

}  // namespace viewer
