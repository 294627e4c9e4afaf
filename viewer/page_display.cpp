// Page display. Lines go straight into the text memory of the display page, character
// bytes only, so every byte a line holds shows as its glyph and nothing is acted upon.
#include "viewer/page_display.h"

#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

using platform::screenColumns;

std::uint16_t cellOffset(const View& view, std::uint8_t row, std::uint8_t column) {
    return static_cast<std::uint16_t>(row * view.settings.bytesPerRow + 2 * column);
}

// The row's cells in the page's text memory, nullptr where the page is not there.
std::uint8_t* rowCells(View& view, std::uint8_t row) {
    return view.pc.textMemory.span(view.settings.videoSegment, cellOffset(view, row, 0), 2 * screenColumns);
}

}  // namespace

void paintRow(View& view, std::uint8_t row, Highlight highlight) {
    const std::uint8_t attribute =
        highlight == Highlight::match ? view.settings.fieldAttribute : view.settings.textAttribute;
    std::uint8_t* const cells = rowCells(view, row);
    for (int column = 0; cells != nullptr && column < screenColumns; ++column) cells[2 * column + 1] = attribute;
}

void drawLine(View& view, store::StorePosition p, std::uint8_t row) {
    // The highlight comes first, so a match line that lies wholly left of the offset
    // still shows as a highlighted empty row.
    if (view.anchors.hasMatch() && view.anchors.matchLine == p) paintRow(view, row, Highlight::match);
    const std::uint8_t length = view.lineStore.lineLength(p);
    const std::uint8_t offset = view.state.columnOffset;
    if (length <= offset) return;
    const int count = length - offset < screenColumns ? length - offset : screenColumns;
    const std::uint8_t* text = view.lineStore.lineCharacters(p) + offset;
    std::uint8_t* const cells = rowCells(view, row);
    for (int column = 0; cells != nullptr && column < count; ++column) cells[2 * column] = text[column];
}

void drawPage(View& view, store::StorePosition p) {
    store::LineStore& lines = view.lineStore;
    clearTextArea(view);
    view.anchors.topLine = p;
    // The running position is the page's top line until the first row is drawn, so a
    // load before it moves it as an anchor; after that it is carried by hand.
    store::StorePosition running = p;
    for (std::uint8_t row = firstTextRow; row <= lastTextRow; ++row) {
        if (running == lines.endPos) {
            // Past the store: the page ends with the file, or with a chunk that gave no
            // line, which reads as the file's end.
            if (lines.endOffset >= lines.fileSize || !lines.loadForward()) break;
            running.offset = store::wrap16(running.offset - lines.byteShift);
        }
        drawLine(view, running, row);
        running = lines.nextRecord(running);
    }
    view.anchors.belowLine = running;
}

void scrollTextUp(View& view) { view.pc.scrollWindowUp(1, view.settings.textAttribute, textAreaWindow); }

void scrollTextDown(View& view) { view.pc.scrollWindowDown(1, view.settings.textAttribute, textAreaWindow); }

std::uint8_t rowOfIndex(const View& view, std::uint16_t index) {
    return static_cast<std::uint8_t>(index - view.anchors.topIndex + 1);
}

bool isOnPage(const View& view, store::StorePosition p) {
    return p >= view.anchors.topLine && p < view.anchors.belowLine;
}

}  // namespace viewer
