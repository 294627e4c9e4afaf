// The damage-drawn screen: a model of the terminal's cells, cursor, colours and scroll
// region, and the cheapest of a few ways to bring each row up to date.
#include "frontends/terminal/screen_writer.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"

namespace terminal {

using platform::PageCells;
using platform::screenColumns;
using platform::screenRows;

namespace {


int digitCount(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

// "CSI n X", with n left out where it is 1.
void appendControl(std::string& out, int count, char final) {
    out += "\x1b[";
    if (count != 1) appendNumber(out, count);
    out += final;
}
int controlCost(int count, char) { return 3 + (count == 1 ? 0 : digitCount(count)); }

constexpr bool isBlank(std::uint16_t character) { return character == 0x20 || character == 0x00; }
constexpr int backgroundOf(int attribute) { return (attribute >> 4) & 7; }

// A change of colours costs about this much; used to weigh rewriting against moving.
int colourCost(int from, std::uint8_t to) {
    if (from == to) return 0;
    std::string sequence;
    appendColourChange(sequence, ColourMode::ansi16, from, to);
    return static_cast<int>(sequence.size());
}

}  // namespace

ScreenWriter::ScreenWriter(TerminalTraits traits) : features(traits) {
    // The terminal is taken to scroll as a whole, as programs leave it.
    regionTop = 0;
    regionBottom = features.rows - 1;
}

bool ScreenWriter::looksSame(Shown shownCell, platform::Cell cell) {
    if (shownCell.character == unknown) return false;
    // A blank shows only its background: its foreground, brightness and blink are not seen.
    if (isBlank(shownCell.character) && isBlank(cell.character))
        return backgroundOf(shownCell.attribute) == backgroundOf(cell.attribute);
    return shownCell.character == cell.character && shownCell.attribute == cell.attribute;
}

ScreenWriter::Shown ScreenWriter::erased() const {
    // An erase paints the current background where the terminal does that, and only
    // then when the colours are known.
    if (!features.backgroundColourErase || colours < 0) return Shown{};
    return Shown{0x20, static_cast<std::uint8_t>(colours)};
}

void ScreenWriter::assume(const PageCells& page) {
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = Shown{page[i].character, page[i].attribute};
}

void ScreenWriter::forget() {
    shown.fill(Shown{});
    colours = unknownColours;
    cursorRow = cursorColumn = -1;
    regionKnown = false;
    cursorVisible = -1;
}

void ScreenWriter::clear(std::string& out) {
    if (colours != defaultColours) out += "\x1b[m";
    colours = defaultColours;
    out += "\x1b[H\x1b[2J";
    cursorRow = cursorColumn = 0;
    shown.fill(Shown{});
}

void ScreenWriter::setColours(std::string& out, std::uint8_t attribute) {
    if (colours == attribute) return;
    appendColourChange(out, features.colours, colours, attribute);
    colours = attribute;
}

// For a blank only the background shows; the colours already set serve when it agrees.
void ScreenWriter::setBackground(std::string& out, std::uint8_t attribute) {
    if (colours >= 0 && backgroundOf(colours) == backgroundOf(attribute)) return;
    setColours(out, attribute);
}

void ScreenWriter::putCell(std::string& out, platform::Cell cell, int row, int column) {
    if (isBlank(cell.character)) setBackground(out, cell.attribute);
    else setColours(out, cell.attribute);
    out += platform::cp437Glyph(cell.character);
    at(row, column) = Shown{cell.character, static_cast<std::uint8_t>(colours)};
    cursorColumn = column + 1;
}

// Bytes of writing the cells from..to-1 of a row again as they are, colours included.
int ScreenWriter::gapCost(const PageCells& page, int row, int from, int to) const {
    int cost = 0, current = colours;
    for (int column = from; column < to; ++column) {
        const platform::Cell cell = page[static_cast<std::size_t>(row * screenColumns + column)];
        if (isBlank(cell.character)) {
            if (current < 0 || backgroundOf(current) != backgroundOf(cell.attribute)) {
                cost += colourCost(current, cell.attribute);
                current = cell.attribute;
            }
        } else if (current != cell.attribute) {
            cost += colourCost(current, cell.attribute);
            current = cell.attribute;
        }
        cost += static_cast<int>(platform::cp437Glyph(cell.character).size());
    }
    return cost;
}

void ScreenWriter::moveTo(std::string& out, const PageCells& page, int row, int column) {
    if (cursorRow == row && cursorColumn == column) return;
    // The cells between the cursor and the target are right already; writing them
    // again is often shorter than a move.
    enum class Way { position, forward, rewrite, lineFeeds };
    Way best = Way::position;
    int bestCost = 4 + digitCount(row + 1) + (column == 0 ? 0 : 1 + digitCount(column + 1));
    if (row == 0 && column == 0) bestCost = 3;
    const bool columnKnown = cursorColumn >= 0 && cursorColumn < screenColumns;
    if (cursorRow == row && columnKnown && cursorColumn < column) {
        const int forward = controlCost(column - cursorColumn, 'C');
        if (forward < bestCost) best = Way::forward, bestCost = forward;
        if (column - cursorColumn <= bestCost) {
            const int rewrite = gapCost(page, row, cursorColumn, column);
            if (rewrite < bestCost) best = Way::rewrite, bestCost = rewrite;
        }
    }
    // Carriage return and line feeds, where no line feed can scroll: the region is
    // known and none of the rows passed is its bottom.
    int lineFeedCost = -1;
    if (cursorRow >= 0 && row >= cursorRow && row - cursorRow <= 3 && regionKnown &&
        !(row == cursorRow && column >= cursorColumn && columnKnown)) {
        bool safe = true;
        for (int passed = cursorRow; passed < row; ++passed)
            if (passed == regionBottom || passed >= features.rows - 1) safe = false;
        if (safe) {
            const int rest = column == 0 ? 0 : std::min(controlCost(column, 'C'), gapCost(page, row, 0, column));
            lineFeedCost = 1 + (row - cursorRow) + rest;
            if (lineFeedCost < bestCost) best = Way::lineFeeds, bestCost = lineFeedCost;
        }
    }
    switch (best) {
    case Way::position:
        out += "\x1b[";
        if (row != 0 || column != 0) appendNumber(out, row + 1);
        if (column != 0) {
            out += ';';
            appendNumber(out, column + 1);
        }
        out += 'H';
        break;
    case Way::forward: appendControl(out, column - cursorColumn, 'C'); break;
    case Way::rewrite:
        for (int c = cursorColumn; c < column; ++c) putCell(out, page[static_cast<std::size_t>(row * screenColumns + c)], row, c);
        break;
    case Way::lineFeeds:
        out += '\r';
        out.append(static_cast<std::size_t>(row - cursorRow), '\n');
        cursorRow = row;
        cursorColumn = 0;
        if (column != 0) {
            if (controlCost(column, 'C') < gapCost(page, row, 0, column)) appendControl(out, column, 'C');
            else
                for (int c = 0; c < column; ++c) putCell(out, page[static_cast<std::size_t>(row * screenColumns + c)], row, c);
        }
        break;
    }
    cursorRow = row;
    cursorColumn = column;
}

void ScreenWriter::setRegion(std::string& out, int top, int bottom) {
    if (regionKnown && regionTop == top && regionBottom == bottom) return;
    out += "\x1b[";
    if (top != 0 || bottom != features.rows - 1) {
        appendNumber(out, top + 1);
        out += ';';
        appendNumber(out, bottom + 1);
    }
    out += 'r';
    regionTop = top;
    regionBottom = bottom;
    regionKnown = true;
    // Setting the margins homes the cursor.
    cursorRow = cursorColumn = 0;
}

// Moves the rows top..bottom up by rows (down when negative), letting in blanks.
void ScreenWriter::scrollRegion(std::string& out, int top, int bottom, int rows, std::uint8_t fill) {
    setRegion(out, top, bottom);
    if (features.backgroundColourErase && exactWidth()) {
        setBackground(out, fill);
    } else if (features.backgroundColourErase && colours != defaultColours) {
        // Past the 80th column the rows let in must stay in the terminal's own colours.
        out += "\x1b[m";
        colours = defaultColours;
    }
    const int count = rows > 0 ? rows : -rows;
    if (features.linuxConsole) {
        out += "\x1b[";
        if (top != 0) appendNumber(out, top + 1);
        out += 'H';
        appendControl(out, count, rows > 0 ? 'M' : 'L');
        cursorRow = top;
        cursorColumn = -1;
    } else {
        appendControl(out, count, rows > 0 ? 'S' : 'T');
    }
    const Shown blank = erased();
    if (rows > 0) {
        for (int row = top; row <= bottom; ++row)
            for (int column = 0; column < screenColumns; ++column)
                at(row, column) = row + rows <= bottom ? at(row + rows, column) : blank;
    } else {
        for (int row = bottom; row >= top; --row)
            for (int column = 0; column < screenColumns; ++column)
                at(row, column) = row - count >= top ? at(row - count, column) : blank;
    }
}

// Finds the one block move of rows that saves the most rows from being written, and
// makes it; false when none saves any.
bool ScreenWriter::scrollOnce(std::string& out, const PageCells& page) {
    std::array<std::array<bool, screenRows>, screenRows> same{};  // same[new row][shown row]
    std::array<std::uint64_t, screenRows> pageKeys{}, shownKeys{};
    for (int row = 0; row < screenRows; ++row) {
        std::uint64_t pageKey = 1469598103934665603ull, shownKey = pageKey;
        for (int column = 0; column < screenColumns; ++column) {
            const platform::Cell cell = page[static_cast<std::size_t>(row * screenColumns + column)];
            const Shown was = at(row, column);
            const std::uint32_t pageValue = isBlank(cell.character) ? 0x10000u | backgroundOf(cell.attribute)
                                                                     : cell.character << 8 | cell.attribute;
            const std::uint32_t shownValue = was.character == unknown ? 0x20000u
                                             : isBlank(was.character) ? 0x10000u | backgroundOf(was.attribute)
                                                                      : was.character << 8 | was.attribute;
            pageKey = (pageKey ^ pageValue) * 1099511628211ull;
            shownKey = (shownKey ^ shownValue) * 1099511628211ull;
        }
        pageKeys[static_cast<std::size_t>(row)] = pageKey;
        shownKeys[static_cast<std::size_t>(row)] = shownKey;
    }
    for (int row = 0; row < screenRows; ++row)
        for (int from = 0; from < screenRows; ++from) {
            bool equal = pageKeys[static_cast<std::size_t>(row)] == shownKeys[static_cast<std::size_t>(from)];
            for (int column = 0; equal && column < screenColumns; ++column)
                equal = looksSame(at(from, column), page[static_cast<std::size_t>(row * screenColumns + column)]);
            same[static_cast<std::size_t>(row)][static_cast<std::size_t>(from)] = equal;
        }
    auto alreadyRight = [&](int row) { return same[static_cast<std::size_t>(row)][static_cast<std::size_t>(row)]; };

    int bestScore = 0, bestTop = 0, bestBottom = 0, bestShift = 0;
    for (int shift = -(screenRows - 1); shift <= screenRows - 1; ++shift) {
        if (shift == 0) continue;
        int row = 0;
        while (row < screenRows) {
            const int from = row + shift;
            if (from < 0 || from >= screenRows || !same[static_cast<std::size_t>(row)][static_cast<std::size_t>(from)]) {
                ++row;
                continue;
            }
            const int start = row;
            while (row < screenRows && row + shift >= 0 && row + shift < screenRows &&
                   same[static_cast<std::size_t>(row)][static_cast<std::size_t>(row + shift)])
                ++row;
            const int end = row - 1;
            // Up: the region runs from the first row to the last source row; the rows
            // under the block are let in blank. Down: the other way round.
            const int top = shift > 0 ? start : start + shift;
            const int bottom = shift > 0 ? end + shift : end;
            int score = 0;
            for (int r = start; r <= end; ++r) score += alreadyRight(r) ? 0 : 1;
            const int firstBlank = shift > 0 ? end + 1 : top, lastBlank = shift > 0 ? bottom : start - 1;
            for (int r = firstBlank; r <= lastBlank; ++r) score -= alreadyRight(r) ? 1 : 0;
            const int size = shift > 0 ? shift : -shift;
            if (score > bestScore ||
                (score == bestScore && score > 0 && size < (bestShift > 0 ? bestShift : -bestShift))) {
                bestScore = score;
                bestTop = top;
                bestBottom = bottom;
                bestShift = shift;
            }
        }
    }
    if (bestScore <= 0) return false;
    const int letIn = bestShift > 0 ? bestBottom : bestTop;
    scrollRegion(out, bestTop, bestBottom, bestShift, page[static_cast<std::size_t>(letIn * screenColumns + screenColumns - 1)].attribute);
    return true;
}

// A row whose text moved sideways as a whole is moved with DCH or ICH from its first
// changed column, when that leaves clearly fewer cells to write.
void ScreenWriter::shiftRow(std::string& out, const PageCells& page, int row) {
    if (!exactWidth()) return;
    const platform::Cell* cells = &page[static_cast<std::size_t>(row * screenColumns)];
    int first = -1, differing = 0;
    for (int column = 0; column < screenColumns; ++column)
        if (!looksSame(at(row, column), cells[column])) {
            if (first < 0) first = column;
            ++differing;
        }
    if (differing < 8) return;
    constexpr int widest = 16;
    int bestMisses = differing, bestShift = 0;
    // The blanks let in take the background of the cells they will show, where the
    // terminal erases in colour.
    auto letInFor = [&](int shift) {
        if (!features.backgroundColourErase) return Shown{};
        return Shown{0x20, shift > 0 ? cells[screenColumns - 1].attribute : cells[first].attribute};
    };
    for (int shift = -widest; shift <= widest; ++shift) {
        if (shift == 0) continue;
        const Shown letIn = letInFor(shift);
        int misses = 0;
        for (int column = first; column < screenColumns && misses < bestMisses; ++column) {
            // Left (DCH, shift > 0): the cells from first + shift come to first; blanks in
            // at the right. Right (ICH): blanks at first, the rest moves right.
            const int from = column + shift;
            Shown after = letIn;
            if (shift > 0 && from < screenColumns) after = at(row, from);
            if (shift < 0 && from >= first) after = at(row, from);
            if (!looksSame(after, cells[column])) ++misses;
        }
        if (misses < bestMisses) {
            bestMisses = misses;
            bestShift = shift;
        }
    }
    if (bestShift == 0 || bestMisses + 8 > differing) return;
    moveTo(out, page, row, first);
    if (features.backgroundColourErase) setBackground(out, letInFor(bestShift).attribute);
    const int count = bestShift > 0 ? bestShift : -bestShift;
    appendControl(out, count, bestShift > 0 ? 'P' : '@');
    const Shown letIn = erased();
    if (bestShift > 0) {
        for (int column = first; column < screenColumns; ++column)
            at(row, column) = column + count < screenColumns ? at(row, column + count) : letIn;
    } else {
        for (int column = screenColumns - 1; column >= first; --column)
            at(row, column) = column - count >= first ? at(row, column - count) : letIn;
    }
}

void ScreenWriter::writeRow(std::string& out, const PageCells& page, int row) {
    const platform::Cell* cells = &page[static_cast<std::size_t>(row * screenColumns)];
    // From tailBlank on, the row is blanks of one background.
    int tailBlank = screenColumns;
    while (tailBlank > 0 && isBlank(cells[tailBlank - 1].character) &&
           (tailBlank == screenColumns ||
            backgroundOf(cells[tailBlank - 1].attribute) == backgroundOf(cells[screenColumns - 1].attribute)))
        --tailBlank;
    const bool canErase = features.backgroundColourErase;
    int column = 0;
    while (column < screenColumns) {
        if (looksSame(at(row, column), cells[column])) {
            ++column;
            continue;
        }
        if (canErase && isBlank(cells[column].character)) {
            int end = column;
            int wrong = 0;
            while (end < screenColumns && isBlank(cells[end].character) &&
                   backgroundOf(cells[end].attribute) == backgroundOf(cells[column].attribute)) {
                if (!looksSame(at(row, end), cells[end])) ++wrong;
                ++end;
            }
            const int length = end - column;
            const bool toRowEnd = end == screenColumns && column >= tailBlank;
            // EL to the end of the row, or ECH for a run, instead of writing blanks.
            const int eraseCost = toRowEnd && exactWidth() ? 3 : controlCost(length, 'X') + (toRowEnd ? 0 : 4);
            if (wrong > eraseCost) {
                moveTo(out, page, row, column);
                setBackground(out, cells[column].attribute);
                if (toRowEnd && exactWidth()) out += "\x1b[K";
                else appendControl(out, length, 'X');
                const Shown blank = erased();
                for (int c = column; c < end; ++c) at(row, c) = blank;
                column = end;
                continue;
            }
        }
        moveTo(out, page, row, column);
        putCell(out, cells[column], row, column);
        ++column;
    }
}

void ScreenWriter::frame(std::string& out, const PageCells& page, const CursorState& cursor) {
    if (!cursor.visible && cursorVisible != 0) {
        out += "\x1b[?25l";
        cursorVisible = 0;
    }
    for (int moves = 0; moves < 4 && scrollOnce(out, page); ++moves) {
    }
    for (int row = 0; row < screenRows; ++row) {
        shiftRow(out, page, row);
        writeRow(out, page, row);
    }
    if (cursor.visible) {
        moveTo(out, page, cursor.position.row < screenRows ? cursor.position.row : screenRows - 1,
               cursor.position.column < screenColumns ? cursor.position.column : screenColumns - 1);
        cursorOnly(out, true, cursor.style);
    }
}

void ScreenWriter::cursorOnly(std::string& out, bool visible, CursorStyle wanted) {
    if (visible && style != static_cast<int>(wanted)) {
        if (features.linuxConsole) {
            out += wanted == CursorStyle::terminalDefault ? "\x1b[?0c" : wanted == CursorStyle::block ? "\x1b[?6c" : "\x1b[?2c";
        } else {
            out += wanted == CursorStyle::terminalDefault ? "\x1b[0 q" : wanted == CursorStyle::block ? "\x1b[1 q" : "\x1b[3 q";
        }
        style = static_cast<int>(wanted);
    }
    if (visible != (cursorVisible == 1) || cursorVisible < 0) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        cursorVisible = visible ? 1 : 0;
    }
}

void ScreenWriter::leave(std::string& out) {
    if (!regionKnown || regionTop != 0 || regionBottom != features.rows - 1) {
        out += "\x1b[r";
        regionTop = 0;
        regionBottom = features.rows - 1;
        regionKnown = true;
        cursorRow = cursorColumn = 0;
    }
    if (colours != defaultColours) {
        out += "\x1b[m";
        colours = defaultColours;
    }
    cursorOnly(out, true, CursorStyle::terminalDefault);
}

}  // namespace terminal
