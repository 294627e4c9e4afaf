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

void echoOffIfOn(startup::Program& program) {
    if (program.viewerState.echoOn) echoOff(program);
}

// A step between two lines that are both in the store; it never loads.
store::StorePosition nextInStore(startup::Program& program, store::StorePosition p) {
    const bool moved = program.lineStore.stepForward(p);
    (void)moved;
    return p;
}

store::StorePosition previousInStore(startup::Program& program, store::StorePosition p) {
    const bool moved = program.lineStore.stepBackward(p);
    (void)moved;
    return p;
}

}  // namespace

void lineDown(startup::Program& program) {
    ViewerState& state = program.viewerState;
    store::ViewAnchors& anchors = program.anchors;
    // Only to have the line at belowLine in the store; a load moves the anchors with it.
    store::StorePosition probe = anchors.belowLine;
    if (!program.lineStore.stepForward(probe)) {
        echoOff(program);
        return;
    }
    state.pageMoved = true;
    if (!state.pageMode) {
        scrollTextUp(program);
        drawLine(program, anchors.belowLine, lastTextRow);
    }
    if (state.echoOn && !printLine(program, anchors.belowLine)) echoOff(program);
    anchors.belowLine = nextInStore(program, anchors.belowLine);
    anchors.topLine = nextInStore(program, anchors.topLine);
    anchors.topIndex = store::wrap16(anchors.topIndex + 1);
}

void lineUp(startup::Program& program) {
    ViewerState& state = program.viewerState;
    store::ViewAnchors& anchors = program.anchors;
    echoOffIfOn(program);
    store::StorePosition probe = anchors.topLine;
    if (!program.lineStore.stepBackward(probe)) return;
    state.pageMoved = true;
    if (!state.pageMode) scrollTextDown(program);
    const store::StorePosition above = previousInStore(program, anchors.topLine);
    if (!state.pageMode) drawLine(program, above, firstTextRow);
    anchors.topLine = above;
    anchors.belowLine = previousInStore(program, anchors.belowLine);
    anchors.topIndex = store::wrap16(anchors.topIndex - 1);
}

namespace {

// A page move: 23 single steps that neither scroll nor draw, then one page draw, and
// only if the view moved. The echo is off from the start, so the steps never print.
void pageMove(startup::Program& program, void (*step)(startup::Program&)) {
    ViewerState& state = program.viewerState;
    echoOffIfOn(program);
    state.pageMoved = false;
    state.pageMode = true;
    for (int i = 0; i < textRows; ++i) step(program);
    if (state.pageMoved) drawPage(program, program.anchors.topLine);
    state.pageMode = false;
}

}  // namespace

void pageDown(startup::Program& program) { pageMove(program, lineDown); }

void pageUp(startup::Program& program) { pageMove(program, lineUp); }

void goHome(startup::Program& program) {
    store::LineStore& lines = program.lineStore;
    store::ViewAnchors& anchors = program.anchors;
    echoOffIfOn(program);
    store::StorePosition p = lines.firstPos;
    if (lines.startOffset == 0 && lines.endOffset != 0) {
        // The start of the file is in the store: no read, and the match keeps its
        // highlight if it is on the first page.
        if (anchors.topLine == lines.firstPos) {
            if (program.viewerState.columnOffset == 0) return;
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
    program.viewerState.columnOffset = 0;
    drawPage(program, p);
}

void goEnd(startup::Program& program) {
    store::LineStore& lines = program.lineStore;
    echoOffIfOn(program);
    if (program.viewerState.fitsOnScreen) {
        resetOffsetOfFittingFile(program);
        return;
    }
    if (lines.endOffset != lines.fileSize) {
        // A last chunk that cannot be read leaves the store and the page as they were.
        if (lines.loadEnd()) showLastPage(program);
        return;
    }
    if (program.anchors.belowLine != lines.endPos) {
        showLastPage(program);
        return;
    }
    resetOffsetOfFittingFile(program);
}

void resetOffsetOfFittingFile(startup::Program& program) {
    if (program.viewerState.columnOffset == 0) return;
    program.viewerState.columnOffset = 0;
    drawPage(program, program.anchors.topLine);
}

void showLastPage(startup::Program& program) {
    store::LineStore& lines = program.lineStore;
    store::StorePosition p = lines.endPos;
    // Never back past the store's first line: a store of very long lines can hold
    // fewer than a page of them.
    const std::uint16_t moved = lines.walkBack(p, textRows);
    program.anchors.topIndex = store::wrap16(lines.lineCount + 1 - moved);
    program.viewerState.columnOffset = 0;
    drawPage(program, p);
}

void panLeft(startup::Program& program) {
    echoOffIfOn(program);
    if (program.viewerState.columnOffset == 0) return;
    program.viewerState.columnOffset = static_cast<std::uint8_t>(program.viewerState.columnOffset - panStep);
    drawPage(program, program.anchors.topLine);
}

void panRight(startup::Program& program) {
    echoOffIfOn(program);
    if (program.viewerState.columnOffset >= widestOffset) return;
    program.viewerState.columnOffset = static_cast<std::uint8_t>(program.viewerState.columnOffset + panStep);
    drawPage(program, program.anchors.topLine);
}

}  // namespace viewer
