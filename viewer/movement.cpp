// Movement. Single-line moves scroll the text area and draw one row; every other move
// redraws the page once. While the file does not fit on one screen the page is always
// full: belowLine lies 23 lines after topLine, and the single-line moves keep it so by
// moving both together.
#include "viewer/movement.h"

#include "viewer/page_display.h"
#include "viewer/printer_echo.h"
#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

void echoOffIfOn(View& view) {
    if (view.state.echoOn) echoOff(view);
}

// A step between two lines that are both in the store; it never loads.
store::StorePosition nextInStore(View& view, store::StorePosition p) {
    const bool moved = view.lineStore.stepForward(p);
    (void)moved;
    return p;
}

store::StorePosition previousInStore(View& view, store::StorePosition p) {
    const bool moved = view.lineStore.stepBackward(p);
    (void)moved;
    return p;
}

}  // namespace

void lineDown(View& view) {
    ViewerState& state = view.state;
    store::ViewAnchors& anchors = view.anchors;
    // Only to have the line at belowLine in the store; a load moves the anchors with it.
    store::StorePosition probe = anchors.belowLine;
    if (!view.lineStore.stepForward(probe)) {
        echoOff(view);
        return;
    }
    state.pageMoved = true;
    if (!state.pageMode) {
        scrollTextUp(view);
        drawLine(view, anchors.belowLine, lastTextRow);
    }
    if (state.echoOn && !printLine(view, anchors.belowLine)) echoOff(view);
    anchors.belowLine = nextInStore(view, anchors.belowLine);
    anchors.topLine = nextInStore(view, anchors.topLine);
    anchors.topIndex = store::wrap16(anchors.topIndex + 1);
}

void lineUp(View& view) {
    ViewerState& state = view.state;
    store::ViewAnchors& anchors = view.anchors;
    echoOffIfOn(view);
    store::StorePosition probe = anchors.topLine;
    if (!view.lineStore.stepBackward(probe)) return;
    state.pageMoved = true;
    if (!state.pageMode) scrollTextDown(view);
    const store::StorePosition above = previousInStore(view, anchors.topLine);
    if (!state.pageMode) drawLine(view, above, firstTextRow);
    anchors.topLine = above;
    anchors.belowLine = previousInStore(view, anchors.belowLine);
    anchors.topIndex = store::wrap16(anchors.topIndex - 1);
}

namespace {

// A page move: 23 single steps that neither scroll nor draw, then one page draw, and
// only if the view moved. The echo is off from the start, so the steps never print.
void pageMove(View& view, void (*step)(View&)) {
    ViewerState& state = view.state;
    echoOffIfOn(view);
    state.pageMoved = false;
    state.pageMode = true;
    for (int i = 0; i < textRows; ++i) step(view);
    if (state.pageMoved) drawPage(view, view.anchors.topLine);
    state.pageMode = false;
}

}  // namespace

void pageDown(View& view) { pageMove(view, lineDown); }

void pageUp(View& view) { pageMove(view, lineUp); }

void goHome(View& view) {
    store::LineStore& lines = view.lineStore;
    store::ViewAnchors& anchors = view.anchors;
    echoOffIfOn(view);
    store::StorePosition p = lines.firstPos;
    if (lines.startOffset == 0 && lines.endOffset != 0) {
        // The start of the file is in the store: no read, and the match keeps its
        // highlight if it is on the first page.
        if (anchors.topLine == lines.firstPos) {
            if (view.state.columnOffset == 0) return;
        } else {
            anchors.topIndex = 1;
        }
    } else {
        anchors.matchLine = store::noPosition;
        lines.resetStore();
        // A first chunk that gives no line leaves the store empty: an empty page.
        (void)lines.readForward();
        p = lines.firstPos;
    }
    view.state.columnOffset = 0;
    drawPage(view, p);
}

void goEnd(View& view) {
    store::LineStore& lines = view.lineStore;
    echoOffIfOn(view);
    if (view.state.fitsOnScreen) {
        resetOffsetOfFittingFile(view);
        return;
    }
    if (lines.endOffset != lines.fileSize) {
        // A last chunk that cannot be read leaves the store and the page as they were.
        if (lines.loadEnd()) showLastPage(view);
        return;
    }
    if (view.anchors.belowLine != lines.endPos) {
        showLastPage(view);
        return;
    }
    resetOffsetOfFittingFile(view);
}

void resetOffsetOfFittingFile(View& view) {
    if (view.state.columnOffset == 0) return;
    view.state.columnOffset = 0;
    drawPage(view, view.anchors.topLine);
}

void showLastPage(View& view) {
    store::LineStore& lines = view.lineStore;
    store::StorePosition p = lines.endPos;
    // Never back past the store's first line: a store of very long lines can hold
    // fewer than a page of them.
    const std::uint16_t moved = lines.walkBack(p, textRows);
    view.anchors.topIndex = store::wrap16(lines.lineCount + 1 - moved);
    view.state.columnOffset = 0;
    drawPage(view, p);
}

void panLeft(View& view) {
    echoOffIfOn(view);
    if (view.state.columnOffset == 0) return;
    view.state.columnOffset = static_cast<std::uint8_t>(view.state.columnOffset - panStep);
    drawPage(view, view.anchors.topLine);
}

void panRight(View& view) {
    echoOffIfOn(view);
    if (view.state.columnOffset >= widestOffset) return;
    view.state.columnOffset = static_cast<std::uint8_t>(view.state.columnOffset + panStep);
    drawPage(view, view.anchors.topLine);
}

}  // namespace viewer
