// The PC's video, keyboard and speaker services on the emulated text memory.
#include "platform/pc.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace platform {

namespace {

using ascii::backspace;
using ascii::bell;
using ascii::carriageReturn;
using ascii::lineFeed;

// Modes not listed here count as 80 columns wide, and so do mode numbers that the rest of the code
// does not know.
constexpr bool isFortyColumnMode(std::uint8_t mode) { return mode <= 1 || mode == 4 || mode == 5 || mode == 0x0D; }

}  // namespace

Pc::Pc(KeySource& keySource, Display& screen, Speaker& speakerDevice)
    : keys(keySource), display(screen), speaker(speakerDevice) {
    // Power on in mode 3 with a blank screen, as the BIOS leaves it; the display has
    // nothing to be told yet.
    resetVideo(3);
}

VideoMode Pc::getVideoMode() const {
    return VideoMode{mode, activePage, isFortyColumnMode(mode) ? narrowScreenColumns : screenColumns};
}

bool Pc::isTextMode() const { return mode <= 3 || mode == 7; }

// The size follows the width: 25 rows of 80 two-byte cells take 4000 bytes and fit in 1000h, while
// 40 columns take 2000 and fit in 800h.
std::uint16_t Pc::pageBytes() const { return isFortyColumnMode(mode) ? 0x800 : 0x1000; }

// Pages lie one after another, and the step is divided by 16 because segments count 16-byte units:
// page 2 starts 200h segments up with 80 columns, 100h with 40. A page number past the last wraps
// round.
std::uint16_t Pc::pageSegment(std::uint8_t page) const {
    const std::uint16_t segment = mode == 7 ? monochromeSegment : colourSegment;
    return static_cast<std::uint16_t>(segment + (page % pageCount) * (pageBytes() / 16));
}

// The reset comes first, so that the display already finds the new mode and the cleared screen
// when it is told.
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
        // The adapter's 32 KB, all its pages: one blank cell, then what is filled so far
        // copied after itself until all of it is.
        constexpr std::uint32_t adapterBytes = 0x8000;
        if (std::uint8_t* const cells =
                textMemory.span(mode == 7 ? monochromeSegment : colourSegment, 0, adapterBytes)) {
            cells[0] = blankCharacter;
            cells[1] = plainAttribute;
            for (std::uint32_t filled = 2; filled < adapterBytes; filled *= 2)
                std::memcpy(cells + filled, cells, std::min(filled, adapterBytes - filled));
        }
    }
}

// An impossible page is ignored here, whereas the cursor and cell methods wrap it round.
void Pc::setActivePage(std::uint8_t page) {
    if (page < pageCount) activePage = page;
}

CursorPosition Pc::getCursorPosition(std::uint8_t page) const { return cursors[page % pageCount]; }

void Pc::setCursorShape(std::uint16_t shape) { cursorShape = shape; }

void Pc::setCursorPosition(std::uint8_t page, CursorPosition position) { cursors[page % pageCount] = position; }

// A cell is two bytes, character then attribute: with 80 columns, row 1 column 2 is at offset 164.
// The column is not checked, so column 80 of row 0 is column 0 of row 1.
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
    // A page of the screen's width lies in text memory as its cells one after another,
    // taken at once where the whole page is in the adapters' memory.
    if (getVideoMode().columns == screenColumns) {
        if (const std::uint8_t* bytes = textMemory.span(pageSegment(page), 0, screenCells * 2)) {
            for (std::size_t cell = 0; cell < screenCells; ++cell)
                cells[cell] = Cell{bytes[2 * cell], bytes[2 * cell + 1]};
            return cells;
        }
    }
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
    const std::uint8_t modeLastColumn = static_cast<std::uint8_t>(getVideoMode().columns - 1);
    window.bottom = std::min<std::uint8_t>(window.bottom, screenRows - 1);
    window.right = std::min(window.right, modeLastColumn);
    if (window.top > window.bottom || window.left > window.right) return;
    const int height = window.bottom - window.top + 1;
    // A count of 0, or one that moves every row out, blanks the whole window.
    const int shift = (rows == 0 || rows >= height) ? height : rows;
    // The page's place and width, found once for the whole window: a scroll moves most
    // of a screen, and the viewer scrolls at every line step.
    const int rowBytes = getVideoMode().columns * 2;
    std::uint8_t* const cells =
        textMemory.span(pageSegment(activePage), 0, static_cast<std::uint32_t>(screenRows * rowBytes));
    if (cells == nullptr) return;
    const auto width = static_cast<std::size_t>(window.right - window.left + 1) * 2;
    // The rows that stay move as one block when the window is as wide as the page (the
    // viewer's text area), else row by row; then the rows left behind are blanked.
    const int kept = height - shift;
    const int firstKept = direction > 0 ? window.top : window.top + shift;
    auto rowAt = [&](int row) { return cells + row * rowBytes + window.left * 2; };
    if (kept > 0 && width == static_cast<std::size_t>(rowBytes))
        std::memmove(rowAt(firstKept), rowAt(firstKept + direction * shift), static_cast<std::size_t>(kept) * width);
    else
        for (int i = 0; i < kept; ++i) {
            // Scrolling up moves from the top row down, scrolling down from the bottom
            // up, so every row is read before it is overwritten.
            const int row = direction > 0 ? window.top + i : window.bottom - i;
            std::memmove(rowAt(row), rowAt(row + direction * shift), width);
        }
    const int firstBlank = direction > 0 ? window.top + kept : window.top;
    for (int row = firstBlank; row < firstBlank + shift; ++row) {
        std::uint8_t* const to = rowAt(row);
        for (std::size_t at = 0; at < width; at += 2) {
            to[at] = blankCharacter;
            to[at + 1] = fillAttribute;
        }
    }
    display.scrolled(*this, WindowScroll{window, static_cast<std::uint8_t>(shift),
                                         direction > 0 ? WindowScroll::Direction::up : WindowScroll::Direction::down,
                                         fillAttribute, activePage});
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
        putCellAt(
            page,
            {static_cast<std::uint8_t>(position % video.columns), static_cast<std::uint8_t>(position / video.columns)},
            cell);
}

void Pc::teletypeOutput(std::uint8_t character) {
    const std::uint8_t columns = getVideoMode().columns;
    CursorPosition cursor = cursors[activePage];
    bool newRow = false;
    switch (character) {
    case bell: speaker.bell(); break;
    case backspace:
        if (cursor.column > 0) --cursor.column;
        break;
    case carriageReturn: cursor.column = 0; break;
    case lineFeed: newRow = true; break;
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
    // Shown before the wait, which may block for long, so that the person sees the current screen
    // while choosing a key.
    display.show(*this);
    return keys.waitForKey();
}

std::optional<std::uint16_t> Pc::waitForKeyWithin(std::uint32_t milliseconds) {
    display.show(*this);
    return keys.waitForKeyWithin(milliseconds);
}

void Pc::writeSpeakerPort(std::uint8_t value) {
    speakerPort = value;
    // The write is stamped with the clock as it stands; nothing here advances it.
    speaker.portWritten(clock, value);
}

}  // namespace platform
