// Following a growing file.
#include "viewer/follow.h"

#include "viewer/movement.h"
#include "viewer/page_display.h"
#include "viewer/status_row.h"
#include "viewer/view_file.h"
#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

// The store read again from the start of the file as it now is, and the last page
// shown (the page itself, for a file that fits on it).
void reloadAtEnd(View& view) {
    store::LineStore& lines = view.lineStore;
    lines.resetStore();
    view.anchors.matchLine = store::noPosition;
    view.state.columnOffset = 0;
    if (lines.fileSize == 0 || !lines.readForward()) {
        // Nothing left to show: the area as an empty file's view has it, never drawn on.
        view.state.fitsOnScreen = true;
        view.pc.scrollWindowUp(0, view.settings.frameAttribute, textAreaWindow);
        return;
    }
    view.state.fitsOnScreen = lines.lineCount <= textRows;
    if (view.state.fitsOnScreen) {
        drawPage(view, lines.firstPos);
        return;
    }
    // A last chunk that cannot be read leaves the first page shown.
    if (lines.endOffset != lines.fileSize && !lines.loadEnd()) {
        drawPage(view, lines.firstPos);
        return;
    }
    showLastPage(view);
}

void showState(View& view, const platform::Dos::FileState& now) {
    platform::FindRecord record = view.findRecord;
    record.size = now.size;
    record.date = now.stamp.date;
    record.time = now.stamp.time;
    formatStatusOf(view, record);
    printStatusFields(view);
}

}  // namespace

bool catchUpWithFile(View& view) {
    store::LineStore& lines = view.lineStore;
    platform::Dos& dos = view.dos;
    platform::Dos::FileState held = dos.stateOf(lines.fileHandle);
    const platform::Dos::FileState named = dos.stateOf(view.path);
    bool reopened = false;
    if (named.valid && !named.sameFileAs(held)) {
        // The path names another file now (the old one rotated away): it is the one
        // followed from here on, if it can be opened.
        const platform::FileHandle fresh = dos.open(view.path);
        if (fresh.valid()) {
            dos.close(lines.fileHandle);
            lines.fileHandle = fresh;
            held = dos.stateOf(fresh);
            reopened = true;
        }
    }
    if (!held.valid) return false;
    ViewerState& state = view.state;
    const bool restamped = held.stamp.date != state.shownDate || held.stamp.time != state.shownTime;
    // A file rewritten to the same size is read again too.
    const bool reread = reopened || held.size != lines.fileSize || held.changed != state.readChange;
    if (!reread && !restamped) return false;
    state.shownDate = held.stamp.date;
    state.shownTime = held.stamp.time;
    state.readChange = held.changed;
    if (reread) {
        lines.fileSize = held.size;
        reloadAtEnd(view);
    }
    showState(view, held);
    return true;
}

platform::Key followFile(View& view) {
    // End's own jump first, which also switches the echo off.
    goEnd(view);
    catchUpWithFile(view);
    if (view.settings.extras.status) showPlace(view);
    for (;;) {
        awaitKey(view);
        if (const std::optional<std::uint16_t> key = view.pc.waitForKeyWithin(followInterval))
            return platform::Key{platform::characterOf(*key), platform::scanCodeOf(*key)};
        // Where the view is moves with the file, where it is shown.
        if (catchUpWithFile(view) && view.settings.extras.status) showPlace(view);
    }
}

}  // namespace viewer
