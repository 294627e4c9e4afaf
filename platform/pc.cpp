// The PC's video, keyboard and speaker services on the emulated text memory.
#include "platform/pc.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::uint8_t bell = 0x07, backspace = 0x08, lineFeed = 0x0A, carriageReturn = 0x0D;

constexpr bool isFortyColumnMode(std::uint8_t mode) { return mode <= 1 || mode == 4 || mode == 5 || mode == 0x0D; }

}  // namespace

std::uint8_t& TextMemory::at(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t address = std::uint32_t{segment} * 16 + offset;
    if (address < base || address >= base + size) return scratch;
    return bytes[address - base];
}

std::uint8_t TextMemory::at(std::uint16_t segment, std::uint16_t offset) const {
    const std::uint32_t address = std::uint32_t{segment} * 16 + offset;
    if (address < base || address >= base + size) return 0;
    return bytes[address - base];
}

Pc::Pc(KeySource& keySource, Display& screen, Speaker& speakerDevice)
    : keys(keySource), display(screen), speaker(speakerDevice) {
    // Power on in mode 3 with a blank screen, as the BIOS leaves it; the display has
    // nothing to be told yet.
    resetVideo(3);
}

VideoMode Pc::getVideoMode() const {
    return VideoMode{mode, activePage, static_cast<std::uint8_t>(isFortyColumnMode(mode) ? 40 : 80)};
}

bool Pc::isTextMode() const { return mode <= 3 || mode == 7; }

std::uint16_t Pc::pageBytes() const { return isFortyColumnMode(mode) ? 0x800 : 0x1000; }

std::uint16_t Pc::pageSegment(std::uint8_t page) const {
    const std::uint16_t segment = mode == 7 ? monochromeSegment : colourSegment;
    return static_cast<std::uint16_t>(segment + (page % pageCount) * (pageBytes() / 16));
}

void Pc::setVideoMode(std::uint8_t newMode) {
    resetVideo(newMode);
    display.modeSet(*this);
}

void Pc::resetVideo(std::uint8_t newMode) {
    mode = newMode & 0x7F;
    activePage = 0;
    cursors.fill(CursorPosition{});
    // The BIOS gives each adapter its own cursor: lines 11 to 12 of the monochrome
    // cell, lines 6 to 7 of the colour one.
    cursorShape = mode == 7 ? 0x0B0C : 0x0607;
    if (isTextMode()) {
        const std::uint16_t segment = mode == 7 ? monochromeSegment : colourSegment;
        for (std::uint32_t offset = 0; offset < 0x8000; offset += 2) {
            textMemory.at(segment, static_cast<std::uint16_t>(offset)) = blankCharacter;
            textMemory.at(segment, static_cast<std::uint16_t>(offset + 1)) = plainAttribute;
        }
    }
}

void Pc::setActivePage(std::uint8_t page) {
    if (page < pageCount) activePage = page;
}

CursorPosition Pc::getCursorPosition(std::uint8_t page) const { return cursors[page % pageCount]; }

void Pc::setCursorShape(std::uint16_t shape) { cursorShape = shape; }

void Pc::setCursorPosition(std::uint8_t page, CursorPosition position) { cursors[page % pageCount] = position; }

Cell Pc::cellAt(std::uint8_t page, CursorPosition at) const {
    const std::uint16_t segment = pageSegment(page);
    const auto offset = static_cast<std::uint16_t>(at.row * getVideoMode().columns * 2 + at.column * 2);
    return Cell{textMemory.at(segment, offset), textMemory.at(segment, static_cast<std::uint16_t>(offset + 1))};
}

void Pc::putCellAt(std::uint8_t page, CursorPosition at, Cell cell) {
    const std::uint16_t segment = pageSegment(page);
    const auto offset = static_cast<std::uint16_t>(at.row * getVideoMode().columns * 2 + at.column * 2);
    textMemory.at(segment, offset) = cell.character;
    textMemory.at(segment, static_cast<std::uint16_t>(offset + 1)) = cell.attribute;
}

PageCells Pc::readPage(std::uint8_t page) const {
    PageCells cells;
    for (std::uint8_t row = 0; row < screenRows; ++row)
        for (std::uint8_t column = 0; column < screenColumns; ++column)
            cells[row * screenColumns + column] = cellAt(page, {column, row});
    return cells;
}

void Pc::writePage(std::uint8_t page, const PageCells& cells) {
    for (std::uint8_t row = 0; row < screenRows; ++row)
        for (std::uint8_t column = 0; column < screenColumns; ++column)
            putCellAt(page, {column, row}, cells[row * screenColumns + column]);
}

void Pc::scrollWindow(int direction, std::uint8_t rows, std::uint8_t fillAttribute, Window window) {
    const std::uint8_t lastColumn = static_cast<std::uint8_t>(getVideoMode().columns - 1);
    window.bottom = std::min<std::uint8_t>(window.bottom, screenRows - 1);
    window.right = std::min(window.right, lastColumn);
    if (window.top > window.bottom || window.left > window.right) return;
    const int height = window.bottom - window.top + 1;
    // A count of 0, or one that moves every row out, blanks the whole window.
    const int shift = (rows == 0 || rows >= height) ? height : rows;
    for (int i = 0; i < height; ++i) {
        // Scrolling up fills from the top row down, scrolling down from the bottom up,
        // so every row is read before it is overwritten.
        const int row = direction > 0 ? window.top + i : window.bottom - i;
        const int source = row + direction * shift;
        for (int column = window.left; column <= window.right; ++column) {
            const CursorPosition to{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
            const bool inside = source >= window.top && source <= window.bottom;
            const Cell cell = inside ? cellAt(activePage, {to.column, static_cast<std::uint8_t>(source)})
                                     : Cell{blankCharacter, fillAttribute};
            putCellAt(activePage, to, cell);
        }
    }
}

void Pc::scrollWindowUp(std::uint8_t rows, std::uint8_t fillAttribute, Window window) {
    scrollWindow(+1, rows, fillAttribute, window);
}

void Pc::scrollWindowDown(std::uint8_t rows, std::uint8_t fillAttribute, Window window) {
    scrollWindow(-1, rows, fillAttribute, window);
}

Cell Pc::readCell(std::uint8_t page) const { return cellAt(page, getCursorPosition(page)); }

void Pc::writeCell(std::uint8_t page, Cell cell, std::uint16_t count) {
    const VideoMode video = getVideoMode();
    const CursorPosition start = getCursorPosition(page);
    int position = start.row * video.columns + start.column;
    const int end = std::min(position + int{count}, screenRows * video.columns);
    for (; position < end; ++position)
        putCellAt(page, {static_cast<std::uint8_t>(position % video.columns), static_cast<std::uint8_t>(position / video.columns)}, cell);
}

void Pc::teletypeOutput(std::uint8_t character) {
    const std::uint8_t columns = getVideoMode().columns;
    CursorPosition cursor = cursors[activePage];
    bool newRow = false;
    switch (character) {
    case bell:
        speaker.bell();
        break;
    case backspace:
        if (cursor.column > 0) --cursor.column;
        break;
    case carriageReturn:
        cursor.column = 0;
        break;
    case lineFeed:
        newRow = true;
        break;
    default: {
        Cell cell = cellAt(activePage, cursor);
        cell.character = character;
        putCellAt(activePage, cursor, cell);
        if (++cursor.column == columns) {
            cursor.column = 0;
            newRow = true;
        }
        break;
    }
    }
    if (newRow) {
        if (cursor.row < screenRows - 1) {
            ++cursor.row;
        } else {
            // Below the last row: the screen moves up one row, and the row let in takes
            // the colour of the cell the cursor now stands on.
            const std::uint8_t fill = cellAt(activePage, cursor).attribute;
            scrollWindow(+1, 1, fill, Window{0, 0, screenRows - 1, static_cast<std::uint8_t>(columns - 1)});
        }
    }
    cursors[activePage] = cursor;
    display.teletype(*this, character);
}

std::uint16_t Pc::waitForKey() {
    display.show(*this);
    return keys.waitForKey();
}

void Pc::writeSpeakerPort(std::uint8_t value) {
    speakerPort = value;
    speaker.portWritten(clock, value);
}

}  // namespace platform
