// The screen writer's moves of rows: block moves of rows by scrolls of a scroll region
// (those the PC told of, and those found by comparing rows), sideways moves of a row's
// text, and the band of changed rows scrolled out to be written on blanks.
#include <algorithm>
#include <cstring>

#include "frontends/terminal/escapes.h"
#include "frontends/terminal/screen_writer.h"
#include "frontends/terminal/screen_writer_looks.h"

namespace terminal {

using looks::backgroundOf;
using looks::isBlank;
using looks::lookOf;
using looks::lookShift;
using looks::noLook;
using platform::screenColumns;
using platform::screenRows;

void ScreenWriter::setRegion(std::string& out, int top, int bottom) {
    if (regionKnown && regionTop == top && regionBottom == bottom) return;
    escapes::scrollMargins(out, top, bottom, features.rows);
    regionTop = top;
    regionBottom = bottom;
    regionKnown = true;
    // Setting the margins homes the cursor.
    cursorRow = 0;
    cursorColumn = 0;
}

// Moves the rows top..bottom up by rows (down when negative), letting in blanks.
void ScreenWriter::scrollRegion(std::string& out, int top, int bottom, int rows, Ink fill) {
    setRegion(out, top, bottom);
    if (features.backgroundColourErase && exactWidth()) {
        setBackground(out, fill);
    } else if (features.backgroundColourErase && colours != defaultColours) {
        // Past the 80th column the rows let in must stay in the terminal's own colours.
        escapes::resetAttributes(out);
        colours = defaultColours;
    }
    const int count = rows > 0 ? rows : -rows;
    if (features.linuxConsole) {
        escapes::cursorPosition(out, top, 0);
        if (rows > 0) escapes::deleteLines(out, count);
        else escapes::insertLines(out, count);
        cursorRow = top;
        cursorColumn.reset();
    } else {
        if (rows > 0) escapes::scrollUp(out, count);
        else escapes::scrollDown(out, count);
    }
    const Shown blank = erased();
    const int moved = std::min(count, bottom - top + 1);
    const auto rowStart = [&](int row) { return shown.begin() + row * screenColumns; };
    if (rows > 0) {
        std::copy(rowStart(top + moved), rowStart(bottom + 1), rowStart(top));
        std::fill(rowStart(bottom + 1 - moved), rowStart(bottom + 1), blank);
    } else {
        std::copy_backward(rowStart(top), rowStart(bottom + 1 - moved), rowStart(bottom + 1));
        std::fill(rowStart(top), rowStart(top + moved), blank);
    }
}

void ScreenWriter::shownLooks(Looks& looks) const {
    for (std::size_t cell = 0; cell < looks.size(); ++cell) looks[cell] = lookOfShown(shown[cell]);
}

// Rows of equal keys are compared whole, so the key need only spread rows apart: four
// chains over pairs of looks, which the processor runs side by side.
std::uint64_t ScreenWriter::rowKey(const std::uint32_t* looks) {
    std::uint64_t lanes[4] = {1469598103934665603ull, 1, 2, 3};
    for (int column = 0; column < screenColumns; column += 8)
        for (int lane = 0; lane < 4; ++lane) {
            const std::uint64_t pair = looks[column + 2 * lane] | std::uint64_t{looks[column + 2 * lane + 1]} << 32;
            lanes[lane] = (lanes[lane] ^ pair) * 1099511628211ull;
        }
    return ((lanes[0] * 31 + lanes[1]) * 31 + lanes[2]) * 31 + lanes[3];
}

ScreenWriter::RowKeys ScreenWriter::rowKeys(const Looks& looks) {
    RowKeys keys{};
    for (int row = 0; row < screenRows; ++row)
        keys[static_cast<std::size_t>(row)] = rowKey(&looks[static_cast<std::size_t>(row * screenColumns)]);
    return keys;
}

bool ScreenWriter::sameRow(const Looks& page, int row, const Looks& shownNow, int from) {
    return std::memcmp(&page[static_cast<std::size_t>(row * screenColumns)],
                       &shownNow[static_cast<std::size_t>(from * screenColumns)], screenColumns * sizeof page[0]) == 0;
}

// Finds the one block move of rows that saves the most rows from being written, and
// makes it; false when none saves any.
bool ScreenWriter::scrollOnce(std::string& out, const Looks& page, const RowKeys& pageKeys, Looks& shownNow,
                              RowKeys& shownKeys) {
    std::array<std::array<bool, screenRows>, screenRows> same{};  // same[new row][shown row]
    // Rows of equal looks hash alike, and rows that hash alike are compared whole.
    // Which shifts (from - row, offset by screenRows) any row could be moved by.
    std::array<bool, 2 * screenRows> anyRowAt{};
    for (int row = 0; row < rowCount; ++row)
        for (int from = 0; from < rowCount; ++from) {
            const bool alike = pageKeys[static_cast<std::size_t>(row)] == shownKeys[static_cast<std::size_t>(from)] &&
                               sameRow(page, row, shownNow, from);
            same[static_cast<std::size_t>(row)][static_cast<std::size_t>(from)] = alike;
            if (alike) anyRowAt[static_cast<std::size_t>(from - row + screenRows)] = true;
        }
    auto alreadyRight = [&](int row) { return same[static_cast<std::size_t>(row)][static_cast<std::size_t>(row)]; };

    int bestScore = 0, bestTop = 0, bestBottom = 0, bestShift = 0;
    for (int shift = -(rowCount - 1); shift <= rowCount - 1; ++shift) {
        if (shift == 0 || !anyRowAt[static_cast<std::size_t>(shift + screenRows)]) continue;
        int row = 0;
        while (row < rowCount) {
            const int from = row + shift;
            if (from < 0 || from >= rowCount || !same[static_cast<std::size_t>(row)][static_cast<std::size_t>(from)]) {
                ++row;
                continue;
            }
            const int start = row;
            while (row < rowCount && row + shift >= 0 && row + shift < rowCount &&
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
    moveRows(out, bestTop, bestBottom, bestShift,
             glyphs[static_cast<std::size_t>(letIn * screenColumns + screenColumns - 1)].attribute, shownNow,
             shownKeys);
    return true;
}

void ScreenWriter::moveRows(std::string& out, int top, int bottom, int shift, Ink fill, Looks& shownNow,
                            RowKeys& shownKeys) {
    scrollRegion(out, top, bottom, shift, fill);
    // The looks and keys move with the rows; the rows let in are looked at afresh.
    const int count = std::min(shift > 0 ? shift : -shift, bottom - top + 1);
    const auto looksOf = [&](int row) { return shownNow.begin() + row * screenColumns; };
    const auto keyOf = [&](int row) { return shownKeys.begin() + row; };
    int firstLetIn = top;
    if (shift > 0) {
        std::copy(looksOf(top + count), looksOf(bottom + 1), looksOf(top));
        std::copy(keyOf(top + count), keyOf(bottom + 1), keyOf(top));
        firstLetIn = bottom + 1 - count;
    } else {
        std::copy_backward(looksOf(top), looksOf(bottom + 1 - count), looksOf(bottom + 1));
        std::copy_backward(keyOf(top), keyOf(bottom + 1 - count), keyOf(bottom + 1));
    }
    for (int row = firstLetIn; row < firstLetIn + count; ++row) {
        for (int column = 0; column < screenColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * screenColumns + column);
            shownNow[cell] = lookOfShown(shown[cell]);
        }
        shownKeys[static_cast<std::size_t>(row)] = rowKey(&shownNow[static_cast<std::size_t>(row * screenColumns)]);
    }
}

void ScreenWriter::scrolled(int top, int bottom, int rows, Ink fill) {
    if (scrollsLost) return;
    // Rows past the terminal's, or a scroll that moves no row that stays, leave the
    // frame to find its moves itself.
    const int height = bottom - top + 1;
    if (top < 0 || top > bottom || bottom >= rowCount || rows == 0 || rows >= height || -rows >= height) {
        scrollsLost = true;
        return;
    }
    // Steps of one window one way (a key held down) add up to one move.
    if (scrollCount > 0) {
        Scroll& last = scrolls[scrollCount - 1];
        if (last.top == top && last.bottom == bottom && (last.rows > 0) == (rows > 0) && last.fill == fill) {
            last.rows += rows;
            if (last.rows >= height || -last.rows >= height) scrollsLost = true;
            return;
        }
    }
    if (scrollCount == scrolls.size()) {
        scrollsLost = true;
        return;
    }
    scrolls[scrollCount++] = Scroll{top, bottom, rows, fill};
}

bool ScreenWriter::replayScrolls(std::string& out, const Looks& page, const RowKeys& pageKeys, Looks& shownNow,
                                 RowKeys& shownKeys) {
    const bool told = scrollCount > 0 && !scrollsLost;
    const std::size_t count = scrollCount;
    dropScrolls();
    if (!told) return false;
    // Where each row's text comes from once the scrolls are made: the row shown now, or
    // -1 for a row let in blank.
    std::array<int, screenRows> source{};
    for (int row = 0; row < rowCount; ++row) source[static_cast<std::size_t>(row)] = row;
    for (std::size_t at = 0; at < count; ++at) {
        const Scroll scroll = scrolls[at];
        const auto from = source;
        for (int row = scroll.top; row <= scroll.bottom; ++row) {
            const int was = row + scroll.rows;
            source[static_cast<std::size_t>(row)] =
                was >= scroll.top && was <= scroll.bottom ? from[static_cast<std::size_t>(was)] : -1;
        }
    }
    // The scrolls are made only where they are all the frame moves: every row they keep
    // is then right, every row they let in was wrong, and some row they move was wrong
    // where it stood. Otherwise the frame is drawn as if it had not been told, and its
    // moves are looked for.
    const auto alike = [&](int row, int from) {
        return pageKeys[static_cast<std::size_t>(row)] == shownKeys[static_cast<std::size_t>(from)] &&
               sameRow(page, row, shownNow, from);
    };
    bool gains = false;
    for (int row = 0; row < rowCount; ++row) {
        const int from = source[static_cast<std::size_t>(row)];
        if (from < 0) {
            if (alike(row, row)) return false;
        } else if (from != row) {
            if (!alike(row, from)) return false;
            gains = gains || !alike(row, row);
        } else if (!alike(row, row)) {
            return false;
        }
    }
    if (!gains) return false;
    for (std::size_t at = 0; at < count; ++at) {
        const Scroll scroll = scrolls[at];
        moveRows(out, scroll.top, scroll.bottom, scroll.rows, scroll.fill, shownNow, shownKeys);
    }
    return true;
}

// A row whose text moved sideways as a whole is moved with DCH or ICH from its first
// changed column, when that leaves clearly fewer cells to write. want and have: the
// looks of the row's cells, as it is to show and as the terminal shows it.
// Rows that hold wide characters are left to the writes, so no move splits one.
ScreenWriter::Shift ScreenWriter::bestShift(int row, const std::uint32_t* want, const std::uint32_t* have) const {
    if (!exactWidth()) return {};
    const GlyphCell* cells = &glyphs[static_cast<std::size_t>(row * screenColumns)];
    // A wide character's right half looks like wideRight in any colours.
    constexpr std::uint32_t wideHalf = static_cast<std::uint32_t>(wideRight);
    int wide = 0, differing = 0;
    for (int column = 0; column < screenColumns; ++column) {
        wide |= static_cast<int>((want[column] >> lookShift) == wideHalf) |
                static_cast<int>((have[column] >> lookShift) == wideHalf);
        differing += static_cast<int>(want[column] != have[column]);
    }
    if (wide != 0 || differing < 8) return {};
    int first = 0;
    while (want[first] == have[first]) ++first;
    constexpr int widest = 16;
    // The blanks let in take the background of the cells they will show, where the
    // terminal erases in colour.
    auto letInFor = [&](int shift) {
        const Ink fill = shift > 0 ? cells[screenColumns - 1].attribute : cells[first].attribute;
        if (!features.backgroundColourErase || !erasesInItsColours(fill)) return Shown{};
        return Shown{U' ', fill};
    };
    const std::uint32_t letInRight = lookOfShown(letInFor(-1)), letInLeft = lookOfShown(letInFor(1));
    const std::uint32_t look = have[first];
    int others = 0;
    for (int column = 0; column < screenColumns; ++column)
        others |= static_cast<int>(column >= first) & static_cast<int>(have[column] != look);
    const bool oneLook = others == 0;
    // In a row of one look (a row just scrolled out) a shift changes only the cells it
    // lets in, and when they look the same or like nothing known it gains nothing.
    const auto gainsNothing = [&](std::uint32_t letIn) { return letIn == look || letIn == noLook; };
    if (oneLook && gainsNothing(letInLeft) && gainsNothing(letInRight)) return {};
    // The row as each shift leaves it, from first: a left shift takes the cells from
    // first + shift, blanks coming in at the right (DCH); a right shift puts blanks at
    // first and moves the rest right (ICH). A shift is taken only when it misses at
    // least 8 cells fewer than the row as it stands, and the first of the fewest misses.
    // Most rows have no such shift, so each is first counted on one byte of each look
    // (looks that are equal have equal bytes, so the count of matches is never short),
    // 16 cells at a time over a window of a row's width, columns past the row's end
    // masked out; only a shift whose count leaves it a chance is counted again in full.
    const auto squeezed = [](std::uint32_t value) {
        value ^= value >> 16;
        value ^= value >> 8;
        return static_cast<std::uint8_t>(value);
    };
    std::array<std::uint32_t, widest + 2 * screenColumns + widest> line{};
    std::array<std::uint32_t, screenColumns> wantedFrom;
    bool padded = false;
    std::array<std::uint8_t, widest + 2 * screenColumns + widest> lineBytes{};
    std::array<std::uint8_t, 2 * screenColumns> wantBytes{}, inRow{};
    std::fill(line.begin() + first, line.begin() + widest + first, letInRight);
    std::copy(have + first, have + screenColumns, line.begin() + widest + first);
    std::fill(line.begin() + widest + screenColumns, line.begin() + 2 * widest + screenColumns, letInLeft);
    for (int column = 0; column < screenColumns + 2 * widest; ++column)
        lineBytes[static_cast<std::size_t>(column)] = squeezed(line[static_cast<std::size_t>(column)]);
    for (int column = 0; column < screenColumns; ++column) {
        wantBytes[static_cast<std::size_t>(column)] = squeezed(want[column]);
        inRow[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(column >= first);
    }
    const int length = screenColumns - first;
    int bestMisses = differing, bestShift = 0;
    for (int shift = -widest; shift <= widest; ++shift) {
        if (shift == 0) continue;
        const std::uint8_t* afterBytes = lineBytes.data() + widest + shift + first;
        const std::uint8_t* wanted = wantBytes.data() + first;
        const std::uint8_t* counted = inRow.data() + first;
        std::uint8_t matched = 0;
        for (int column = 0; column < screenColumns; ++column)
            matched = static_cast<std::uint8_t>(matched + ((afterBytes[column] == wanted[column]) & counted[column]));
        if (length - matched + 8 > differing || length - matched >= bestMisses) continue;
        if (!padded) {
            // The looks wanted from first, then past the row's end one that no cell has,
            // so the count runs a fixed width the compiler widens; the columns past the
            // end add first misses to every shift.
            std::copy(want + first, want + screenColumns, wantedFrom.begin());
            std::fill(wantedFrom.begin() + length, wantedFrom.end(), noLook - 1);
            padded = true;
        }
        const std::uint32_t* after = line.data() + widest + shift + first;
        std::uint32_t mismatched = 0;
        for (int column = 0; column < screenColumns; ++column)
            mismatched += static_cast<std::uint32_t>(after[column] != wantedFrom[static_cast<std::size_t>(column)]);
        const int misses = static_cast<int>(mismatched) - first;
        if (misses < bestMisses) {
            bestMisses = misses;
            bestShift = shift;
        }
    }
    if (bestShift == 0 || bestMisses + 8 > differing) return {};
    return Shift{first, bestShift};
}

ScreenWriter::Shift ScreenWriter::bestShift(int row) const {
    if (!exactWidth()) return {};
    const Shown* shownRow = &shown[static_cast<std::size_t>(row * screenColumns)];
    const GlyphCell* cells = &glyphs[static_cast<std::size_t>(row * screenColumns)];
    // A row of one look, as a band scrolled out leaves it, gains nothing from a shift
    // when the blanks it would let in look the same or like nothing known; that needs
    // only the first cell that differs, not every cell's look.
    int others = 0;
    for (int column = 0; column < screenColumns; ++column)
        others |= static_cast<int>(shownRow[column].character != shownRow[0].character) |
                  static_cast<int>(shownRow[column].attribute != shownRow[0].attribute);
    if (others == 0) {
        if (!features.backgroundColourErase) return {};
        int first = 0;
        while (first < screenColumns && looksSame(shownRow[first], cells[first])) ++first;
        if (first == screenColumns) return {};
        const std::uint32_t look = lookOfShown(shownRow[0]);
        const auto gainsNothing = [&](Ink attribute) {
            const std::uint32_t letIn = lookOf(U' ', attribute);
            return letIn == look || letIn == noLook;
        };
        if (gainsNothing(cells[screenColumns - 1].attribute) && gainsNothing(cells[first].attribute)) return {};
    }
    std::array<std::uint32_t, screenColumns> want, have;
    for (int column = 0; column < screenColumns; ++column) {
        const std::size_t cell = static_cast<std::size_t>(row * screenColumns + column);
        want[static_cast<std::size_t>(column)] = lookOf(glyphs[cell].character, glyphs[cell].attribute);
        have[static_cast<std::size_t>(column)] = lookOfShown(shown[cell]);
    }
    return bestShift(row, want.data(), have.data());
}

void ScreenWriter::shiftRow(std::string& out, int row, Shift shift) {
    if (shift.by == 0) return;
    const int first = shift.first;
    moveTo(out, row, first);
    if (features.backgroundColourErase) {
        const GlyphCell* cells = &glyphs[static_cast<std::size_t>(row * screenColumns)];
        setBackground(out, shift.by > 0 ? cells[screenColumns - 1].attribute : cells[first].attribute);
    }
    const int count = shift.by > 0 ? shift.by : -shift.by;
    if (shift.by > 0) escapes::deleteCharacters(out, count);
    else escapes::insertCharacters(out, count);
    const Shown letIn = erased();
    if (shift.by > 0) {
        for (int column = first; column < screenColumns; ++column)
            at(row, column) = column + count < screenColumns ? at(row, column + count) : letIn;
    } else {
        for (int column = screenColumns - 1; column >= first; --column)
            at(row, column) = column - count >= first ? at(row, column - count) : letIn;
    }
}

ScreenWriter::Band ScreenWriter::changedBand(const RowsChanged& changed) const {
    Band best;
    for (int row = 0; row < rowCount;) {
        if (!changed[static_cast<std::size_t>(row)]) {
            ++row;
            continue;
        }
        const int top = row;
        while (row < rowCount && changed[static_cast<std::size_t>(row)]) ++row;
        if (row - top > best.height) best = Band{top, row - top};
    }
    // A scroll of the whole terminal would push its rows into the scrollback of xterm and
    // tmux: the first row is then left to be written in place.
    if (best.height == features.rows) ++best.top, --best.height;
    return best.height < 2 ? Band{} : best;
}

// Scrolls out the longest band of two rows or more none of which shows what it is to
// show, so its rows are written on blanks: one scroll instead of an erase at the end of
// each row whose old text ran longer than the new.
ScreenWriter::Band ScreenWriter::clearChangedBand(std::string& out, const RowsChanged& changed) {
    const Band band = changedBand(changed);
    if (band.height == 0) return band;
    const int bottom = band.top + band.height - 1;
    scrollRegion(out, band.top, bottom, band.height,
                 glyphs[static_cast<std::size_t>(bottom * screenColumns + screenColumns - 1)].attribute);
    return band;
}

}  // namespace terminal
