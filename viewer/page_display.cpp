// Page display. Lines go straight into the text memory of the display page, character
// bytes only, so every byte a line holds shows as its glyph and nothing is acted upon.
#include "viewer/page_display.h"

#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

constexpr std::uint8_t screenColumns = 80;

std::uint16_t cellOffset(const startup::Program& program, std::uint8_t row, std::uint8_t column) {
    return static_cast<std::uint16_t>(row * program.settings.bytesPerRow + 2 * column);
}

}  // namespace

void paintRow(startup::Program& program, std::uint8_t row, bool highlight) {
    const std::uint8_t attribute = highlight ? program.settings.fieldAttribute : program.settings.textAttribute;
    for (std::uint8_t column = 0; column < screenColumns; ++column)
        program.pc.textMemory.at(program.settings.videoSegment, cellOffset(program, row, column) + 1) = attribute;
}

void drawLine(startup::Program& program, store::StorePosition p, std::uint8_t row) {
    // The highlight comes first, so a match line that lies wholly left of the offset
    // still shows as a highlighted empty row.
    if (program.anchors.hasMatch() && program.anchors.matchLine == p) paintRow(program, row, true);
    const std::uint8_t length = program.lineStore.lineLength(p);
    const std::uint8_t offset = program.viewerState.columnOffset;
    if (length <= offset) return;
    const int count = length - offset < screenColumns ? length - offset : screenColumns;
    const std::uint8_t* text = program.lineStore.lineCharacters(p) + offset;
    for (int column = 0; column < count; ++column)
        program.pc.textMemory.at(program.settings.videoSegment,
                                 cellOffset(program, row, static_cast<std::uint8_t>(column))) = text[column];
}

void drawPage(startup::Program& program, store::StorePosition p) {
    store::LineStore& lines = program.lineStore;
    clearTextArea(program);
    program.anchors.topLine = p;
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
        drawLine(program, running, row);
        running = lines.nextRecord(running);
    }
    program.anchors.belowLine = running;
}

void scrollTextUp(startup::Program& program) {
    program.pc.scrollWindowUp(1, program.settings.textAttribute, textAreaWindow);
}

void scrollTextDown(startup::Program& program) {
    program.pc.scrollWindowDown(1, program.settings.textAttribute, textAreaWindow);
}

std::uint8_t rowOfIndex(const startup::Program& program, std::uint16_t index) {
    return static_cast<std::uint8_t>(index - program.anchors.topIndex + 1);
}

bool isOnPage(const startup::Program& program, store::StorePosition p) {
    return p >= program.anchors.topLine && p < program.anchors.belowLine;
}

}  // namespace viewer
