// The damage-drawn screen: a model of the terminal's cells, cursor, colours and scroll
// region, and the cheapest of a few ways to bring each row up to date.
#include "frontends/terminal/screen_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "frontends/terminal/escapes.h"
#include "frontends/terminal/screen_writer_looks.h"
#include "platform/utf8.h"

namespace terminal {

using platform::PageCells;
using platform::screenColumns;
using platform::screenRows;

namespace {

using looks::backgroundOf;
using looks::isBlank;
using looks::lookOf;

int glyphLength(char32_t character) {
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

void appendGlyph(std::string& out, char32_t character) {
    if (character < 0x80) {
        out += static_cast<char>(character);
        return;
    }
    char bytes[platform::utf8MaxLength];
    out.append(bytes, platform::writeUtf8(character, bytes));
}

// Bytes the gap of a rewrite would cost when it cannot be rewritten: more than any move.
constexpr int noRewrite = 1 << 20;

// A change of colours costs about this much; used to weigh rewriting against moving.
// from: the colours set, where they are known.
int colourCost(std::optional<Ink> from, Ink to) {
    if (from == to) return 0;
    // A style read back is set after a reset, with its colours in full.
    if (from >= firstShownStyle || to >= firstShownStyle) return 16;
    std::string sequence;
    escapes::colourChange(sequence, ColourMode::ansi16, from ? int{*from} : -1, static_cast<std::uint8_t>(to));
    return static_cast<int>(sequence.size());
}

}  // namespace

ScreenWriter::ScreenWriter(TerminalTraits traits)
    : features(traits), rowCount(std::clamp(traits.rows, 1, int{screenRows})) {
    // The terminal is taken to scroll as a whole, as programs leave it.
    regionTop = 0;
    regionBottom = features.rows - 1;
}

ScreenWriter::Shown ScreenWriter::erased() const {
    // An erase paints the current background where the terminal does that, and only
    // then when the colours are known.
    // Without background colour erase, the terminal erases in its own colours, which
    // are the PC's plain ones.
    if (!features.backgroundColourErase) return Shown{U' ', platform::plainAttribute};
    if (!colours || !erasesInItsColours(*colours)) return Shown{};
    return Shown{U' ', *colours};
}

// An erase paints the background a style names, not the one its reverse shows.
bool ScreenWriter::erasesInItsColours(Ink ink) const {
    return ink < firstShownStyle || !shownStyles[static_cast<std::size_t>(ink - firstShownStyle)].reverse;
}

std::size_t ScreenWriter::StyleHash::operator()(const CellStyle& style) const {
    const auto colour = [](const TerminalColour& c) {
        return (static_cast<std::uint64_t>(c.kind) << 40) | (static_cast<std::uint64_t>(c.index & 0x1FF) << 24) |
               (static_cast<std::uint64_t>(c.rgb.red) << 16) | (static_cast<std::uint64_t>(c.rgb.green) << 8) |
               c.rgb.blue;
    };
    const std::uint64_t flags = (style.bold ? 1u : 0u) | (style.blink ? 2u : 0u) | (style.reverse ? 4u : 0u);
    return static_cast<std::size_t>((colour(style.foreground) * 1099511628211ull) ^ (colour(style.background) << 3) ^
                                    flags);
}

Ink ScreenWriter::inkOf(const CellStyle& cellStyle) {
    if (const auto found = inks.find(cellStyle); found != inks.end()) return found->second;
    if (shownStyles.size() >= shownStyleCodes) return 0;
    const auto ink = static_cast<Ink>(firstShownStyle + shownStyles.size());
    shownStyles.push_back(cellStyle);
    inks.emplace(cellStyle, ink);
    return ink;
}

void ScreenWriter::restoreShownStyles(const platform::Cell* row, int r, const ShownStyles& styles, LaidOutRow& out) {
    const std::size_t first = static_cast<std::size_t>(r * screenColumns);
    for (int column = 0; column < screenColumns; ++column) {
        const auto at = static_cast<std::size_t>(column);
        const ShownStyle& was = styles[first + at];
        const platform::Cell now = row[column];
        // Only a cell that holds what was read there, its look bits aside, was shown so.
        const auto changed = static_cast<std::uint8_t>(now.attribute ^ was.attribute);
        if (!was.known || now.character != was.character || (changed & ~lookBits) != 0) continue;
        if (out.columnOf[at] != column || out.cells[at].character == wideRight) continue;
        const CellStyle shownStyle = changed == 0 ? was.style : styleWithBits(was.style, was.attribute, now.attribute);
        // A style the attribute is drawn in anyway needs no ink of its own.
        if (shownStyle == styleOfAttribute(features.colours, now.attribute)) continue;
        if (const Ink ink = inkOf(shownStyle); ink != 0) out.cells[at].attribute = ink;
    }
    // A wide character's right half is written with it, in its colours.
    for (std::size_t at = 1; at < out.cells.size(); ++at)
        if (out.cells[at].character == wideRight) out.cells[at].attribute = out.cells[at - 1].attribute;
}

int ScreenWriter::layOut(const PageCells& page, int pageCursorRow, int pageCursorColumn, ShownCharacters* readBack,
                         const ShownStyles* styles) {
    // A row of the same cells as a row laid out for the last frame, at its place or one
    // row up or down (a key's scroll), has the same glyphs, which are taken as they are.
    // Read-back characters and styles depend on the row's place, so their rows are laid
    // out anew.
    bool reuse = laidOutKnown && readBack == nullptr && styles == nullptr;
    // The codes of characters with marks are begun again once too few are left for a
    // page; the cells shown that hold the old ones are then not known.
    if (!marked.roomForAPage()) {
        marked.clear();
        for (Shown& cell : shown)
            if (MarkedCharacters::isCode(cell.character)) cell = Shown{};
        reuse = false;
        shownLooksKnown = false;
    }
    const auto sameCells = [&](int row, int was) {
        return std::memcmp(&page[static_cast<std::size_t>(row * screenColumns)],
                           &laidOutPage[static_cast<std::size_t>(was * screenColumns)],
                           screenColumns * sizeof page[0]) == 0;
    };
    // Where each row's glyphs come from: its own place, the row below or above, or a
    // new layout (-1). The cursor's row is always laid out, for its column.
    std::array<int, screenRows> source{};
    bool fromBelow = false;
    for (int r = 0; r < rowCount; ++r) {
        int& from = source[static_cast<std::size_t>(r)];
        from = -1;
        if (!reuse || r == pageCursorRow) continue;
        if (sameCells(r, r)) from = r;
        else if (r + 1 < rowCount && sameCells(r, r + 1)) from = r + 1, fromBelow = true;
        else if (r > 0 && sameCells(r, r - 1)) from = r - 1;
    }
    // Rows are filled in one direction, so that a row is read before it is overwritten:
    // downwards when any row comes from below (a row from above is then laid out anew),
    // else upwards.
    LaidOutRow row;
    int column = pageCursorColumn;
    for (int step = 0; step < rowCount; ++step) {
        const int r = fromBelow ? step : rowCount - 1 - step;
        const int from = source[static_cast<std::size_t>(r)];
        if (from == r) continue;
        if (from >= 0 && (from > r || !fromBelow)) {
            std::copy_n(glyphs.begin() + from * screenColumns, screenColumns, glyphs.begin() + r * screenColumns);
            std::copy_n(pageLooksOf.begin() + from * screenColumns, screenColumns,
                        pageLooksOf.begin() + r * screenColumns);
            pageKeysOf[static_cast<std::size_t>(r)] = pageKeysOf[static_cast<std::size_t>(from)];
            continue;
        }
        const platform::Cell* cells = &page[static_cast<std::size_t>(r * screenColumns)];
        layOutRow(cells, features.charset, row);
        if (readBack != nullptr) restoreShownCharacters(cells, r, *readBack, row);
        if (styles != nullptr) restoreShownStyles(cells, r, *styles, row);
        for (std::size_t at = 0; at < row.cells.size(); ++at)
            if (row.marks[at].count != 0)
                row.cells[at].character = marked.codeOf(row.cells[at].character, row.marks[at]);
        std::copy(row.cells.begin(), row.cells.end(), glyphs.begin() + r * screenColumns);
        std::uint32_t* looks = &pageLooksOf[static_cast<std::size_t>(r * screenColumns)];
        for (int c = 0; c < screenColumns; ++c) looks[c] = lookOf(row.cells[c].character, row.cells[c].attribute);
        pageKeysOf[static_cast<std::size_t>(r)] = rowKey(looks);
        if (r == pageCursorRow) column = row.columnOf[static_cast<std::size_t>(pageCursorColumn)];
    }
    laidOutPage = page;
    laidOutKnown = readBack == nullptr && styles == nullptr;
    return column;
}

void ScreenWriter::assume(const PageCells& page, ShownCharacters* readBack, const ShownStyles* styles) {
    layOut(page, -1, 0, readBack, styles);
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = Shown{glyphs[i].character, glyphs[i].attribute};
    shownLooksKnown = false;
    dropScrolls();
}

void ScreenWriter::forget() {
    shown.fill(Shown{});
    shownLooksKnown = false;
    colours.reset();
    cursorRow.reset();
    cursorColumn.reset();
    regionKnown = false;
    cursorVisible.reset();
    dropScrolls();
}

void ScreenWriter::clear(std::string& out) {
    if (colours != defaultColours) escapes::resetAttributes(out);
    colours = defaultColours;
    escapes::clearScreen(out);
    cursorRow = 0;
    cursorColumn = 0;
    // Blanks in the terminal's own colours, which are the PC's plain ones.
    shown.fill(Shown{U' ', platform::plainAttribute});
    shownLooksKnown = false;
    dropScrolls();
}

void ScreenWriter::setColours(std::string& out, Ink attribute) {
    if (colours == attribute) return;
    if (attribute >= firstShownStyle) {
        escapes::shownStyle(out, shownStyles[static_cast<std::size_t>(attribute - firstShownStyle)]);
    } else {
        // From a style read back, every part is set after a reset.
        escapes::colourChange(out, features.colours, colours && *colours < firstShownStyle ? int{*colours} : -1,
                              static_cast<std::uint8_t>(attribute));
    }
    colours = attribute;
}

// For a blank only the background shows; the colours already set serve when it agrees.
void ScreenWriter::setBackground(std::string& out, Ink attribute) {
    if (colours && backgroundOf(*colours) == backgroundOf(attribute)) return;
    setColours(out, attribute);
}

// Writes the glyph whose cell is at row, column (the left half, for a wide one). A
// character written over half of a wide one takes all of it off the terminal; what the
// other half then shows is not known.
void ScreenWriter::putCell(std::string& out, int row, int column) {
    const GlyphCell cell = glyphs[static_cast<std::size_t>(row * screenColumns + column)];
    const bool wide = column + 1 < screenColumns &&
                      glyphs[static_cast<std::size_t>(row * screenColumns + column + 1)].character == wideRight;
    if (isBlank(cell.character)) setBackground(out, cell.attribute);
    else setColours(out, cell.attribute);
    if (MarkedCharacters::isCode(cell.character)) marked.append(out, cell.character);
    else appendGlyph(out, cell.character);
    const int last = wide ? column + 1 : column;
    if (at(row, column).character == wideRight) at(row, column - 1) = Shown{};
    if (last + 1 < screenColumns && at(row, last + 1).character == wideRight) at(row, last + 1) = Shown{};
    // The colours were just set, so they are known.
    at(row, column) = Shown{cell.character, *colours};
    if (wide) at(row, column + 1) = Shown{wideRight, *colours};
    cursorColumn = last + 1;
}

// Bytes of writing the cells from..to-1 of a row again as they are, colours included.
// A gap that begins on the right half of a wide character, or ends inside one, cannot be
// rewritten.
int ScreenWriter::gapCost(int row, int from, int to) const {
    const GlyphCell* cells = &glyphs[static_cast<std::size_t>(row * screenColumns)];
    if ((from < screenColumns && cells[from].character == wideRight) ||
        (to < screenColumns && cells[to].character == wideRight))
        return noRewrite;
    int cost = 0;
    std::optional<Ink> current = colours;
    for (int column = from; column < to; ++column) {
        const GlyphCell cell = cells[column];
        if (cell.character == wideRight) continue;
        if (isBlank(cell.character)) {
            if (!current || backgroundOf(*current) != backgroundOf(cell.attribute)) {
                cost += colourCost(current, cell.attribute);
                current = cell.attribute;
            }
        } else if (current != cell.attribute) {
            cost += colourCost(current, cell.attribute);
            current = cell.attribute;
        }
        cost += MarkedCharacters::isCode(cell.character) ? marked.length(cell.character) : glyphLength(cell.character);
    }
    return cost;
}

void ScreenWriter::moveTo(std::string& out, int row, int column) {
    if (cursorRow == row && cursorColumn == column) return;
    const int atRow = cursorRow.value_or(-1), atColumn = cursorColumn.value_or(-1);
    // The cells between the cursor and the target are right already; writing them
    // again is often shorter than a move.
    enum class Way { position, forward, rewrite, lineFeeds };
    Way best = Way::position;
    int bestCost = escapes::cursorPositionLength(row, column);
    const bool columnKnown = atColumn >= 0 && atColumn < screenColumns;
    if (atRow == row && columnKnown && atColumn < column) {
        const int forward = escapes::controlLength(column - atColumn);
        if (forward < bestCost) best = Way::forward, bestCost = forward;
        if (column - atColumn <= bestCost) {
            const int rewrite = gapCost(row, atColumn, column);
            if (rewrite < bestCost) best = Way::rewrite, bestCost = rewrite;
        }
    }
    // Carriage return and line feeds, where no line feed can scroll: the region is
    // known and none of the rows passed is its bottom.
    int lineFeedCost = -1;
    if (atRow >= 0 && row >= atRow && row - atRow <= 3 && regionKnown &&
        !(row == atRow && column >= atColumn && columnKnown)) {
        bool safe = true;
        for (int passed = atRow; passed < row; ++passed)
            if (passed == regionBottom || passed >= features.rows - 1) safe = false;
        if (safe) {
            const int rest = column == 0 ? 0 : std::min(escapes::controlLength(column), gapCost(row, 0, column));
            lineFeedCost = 1 + (row - atRow) + rest;
            if (lineFeedCost < bestCost) best = Way::lineFeeds, bestCost = lineFeedCost;
        }
    }
    switch (best) {
    case Way::position: escapes::cursorPosition(out, row, column); break;
    case Way::forward: escapes::cursorForward(out, column - atColumn); break;
    case Way::rewrite:
        for (int c = atColumn; c < column; c = *cursorColumn) putCell(out, row, c);
        break;
    case Way::lineFeeds:
        out += '\r';
        out.append(static_cast<std::size_t>(row - atRow), '\n');
        cursorRow = row;
        cursorColumn = 0;
        if (column != 0) {
            if (escapes::controlLength(column) < gapCost(row, 0, column)) escapes::cursorForward(out, column);
            else
                for (int c = 0; c < column; c = *cursorColumn) putCell(out, row, c);
        }
        break;
    }
    cursorRow = row;
    cursorColumn = column;
}

void ScreenWriter::writeRow(std::string& out, int row) {
    const GlyphCell* cells = &glyphs[static_cast<std::size_t>(row * screenColumns)];
    // From tailBlank on, the row is blanks of one background; found when first wanted.
    int tailBlank = -1;
    const auto tailBlankFrom = [&] {
        if (tailBlank >= 0) return tailBlank;
        tailBlank = screenColumns;
        while (tailBlank > 0 && isBlank(cells[tailBlank - 1].character) &&
               (tailBlank == screenColumns ||
                backgroundOf(cells[tailBlank - 1].attribute) == backgroundOf(cells[screenColumns - 1].attribute)))
            --tailBlank;
        return tailBlank;
    };
    const bool canErase = features.backgroundColourErase;
    int column = 0;
    while (column < screenColumns) {
        if (looksSame(at(row, column), cells[column])) {
            ++column;
            continue;
        }
        if (cells[column].character == wideRight) {
            // The right half alone is not right: the character is written again whole.
            moveTo(out, row, column - 1);
            putCell(out, row, column - 1);
            ++column;
            continue;
        }
        if (canErase && isBlank(cells[column].character) && erasesInItsColours(cells[column].attribute)) {
            int end = column;
            int wrong = 0;
            while (end < screenColumns && isBlank(cells[end].character) &&
                   backgroundOf(cells[end].attribute) == backgroundOf(cells[column].attribute)) {
                if (!looksSame(at(row, end), cells[end])) ++wrong;
                ++end;
            }
            const int length = end - column;
            const bool toRowEnd = end == screenColumns && column >= tailBlankFrom();
            // EL to the end of the row, or ECH for a run, instead of writing blanks.
            const int eraseCost = toRowEnd && exactWidth() ? escapes::eraseToLineEndLength
                                                           : escapes::controlLength(length) + (toRowEnd ? 0 : 4);
            if (wrong > eraseCost) {
                moveTo(out, row, column);
                setBackground(out, cells[column].attribute);
                if (toRowEnd && exactWidth()) escapes::eraseToLineEnd(out);
                else escapes::eraseCharacters(out, length);
                const Shown blank = erased();
                if (column > 0 && at(row, column).character == wideRight) at(row, column - 1) = Shown{};
                if (end < screenColumns && at(row, end).character == wideRight) at(row, end) = Shown{};
                for (int c = column; c < end; ++c) at(row, c) = blank;
                column = end;
                continue;
            }
        }
        moveTo(out, row, column);
        putCell(out, row, column);
        column = writeRun(out, row, *cursorColumn);
    }
}

// Writes on from column, where the cursor stands, the cells that differ while each is a
// plain character (or a lone blank) in the colours already set: they need nothing but
// their bytes, as putCell would send them one by one, so they go out at once. A gap of
// one to three such cells that already look right, before the next that does not, is
// written again too, as moveTo would for a gap that costs less than a move. Gives the
// column where the run stopped, the cursor's, from which writeRow goes on as before.
int ScreenWriter::writeRun(std::string& out, int row, int column) {
    const GlyphCell* cells = &glyphs[static_cast<std::size_t>(row * screenColumns)];
    Shown* shownRow = &shown[static_cast<std::size_t>(row * screenColumns)];
    // A cell that goes out as its one byte, with no colour change and no wide character
    // to its right.
    const auto plain = [&](int at) {
        const GlyphCell cell = cells[at];
        if (cell.character >= 0x80) return false;
        if (at + 1 < screenColumns && cells[at + 1].character == wideRight) return false;
        if (isBlank(cell.character)) return colours && backgroundOf(*colours) == backgroundOf(cell.attribute);
        return colours == cell.attribute;
    };
    char run[screenColumns];
    int length = 0;
    const auto put = [&](int at) {
        // Over half of a wide character: the other half is no longer known.
        if (shownRow[at].character == wideRight) shownRow[at - 1] = Shown{};
        if (at + 1 < screenColumns && shownRow[at + 1].character == wideRight) shownRow[at + 1] = Shown{};
        shownRow[at] = Shown{cells[at].character, *colours};
        run[length++] = static_cast<char>(cells[at].character);
    };
    while (column < screenColumns) {
        if (looksSame(shownRow[column], cells[column])) {
            constexpr int rewritten = 3;  // a longer gap costs no less than CUF
            int next = column + 1;
            while (next < screenColumns && next - column <= rewritten && looksSame(shownRow[next], cells[next])) ++next;
            if (next == screenColumns || next - column > rewritten) break;
            bool gapPlain = true;
            for (int at = column; at < next; ++at) gapPlain = gapPlain && plain(at);
            if (!gapPlain) break;
            for (; column < next; ++column) put(column);
            continue;
        }
        if (!plain(column)) break;
        // Only a lone blank: a longer run of them may be cheaper to erase.
        if (isBlank(cells[column].character) && column + 1 < screenColumns && isBlank(cells[column + 1].character))
            break;
        put(column++);
    }
    out.append(run, static_cast<std::size_t>(length));
    cursorColumn = column;
    return column;
}

void ScreenWriter::draw(std::string& out, Plan plan, const RowsChanged& changed, const RowShifts& shifts,
                        const CursorState& cursor, int cursorRowOnPage, int cursorColumnOnPage) {
    const Band band = plan == Plan::onBlanks ? clearChangedBand(out, changed) : Band{};
    for (int row = 0; row < rowCount; ++row) {
        // A row that already shows what it is to show is left alone by every plan.
        if (!changed[static_cast<std::size_t>(row)]) continue;
        // The moves found before the plans hold for rows no plan has touched yet, which
        // on blanks are those outside the band scrolled out first.
        const bool blanked = row >= band.top && row < band.top + band.height;
        if (plan == Plan::moved || (plan == Plan::onBlanks && !blanked))
            shiftRow(out, row, shifts[static_cast<std::size_t>(row)]);
        if (plan == Plan::onBlanks && blanked) shiftRow(out, row, bestShift(row));
        writeRow(out, row);
    }
    if (cursor.visible) {
        moveTo(out, cursorRowOnPage, cursorColumnOnPage);
        cursorOnly(out, true, cursor.style);
    }
}

void ScreenWriter::frame(std::string& out, const PageCells& page, const CursorState& cursor, ShownCharacters* readBack,
                         const ShownStyles* styles) {
    if (!cursor.visible && cursorVisible != false) {
        escapes::cursorVisibility(out, false);
        cursorVisible = false;
    }
    const int cursorRowOnPage = cursor.position.row < rowCount ? cursor.position.row : rowCount - 1;
    const int cursorColumnOnPage =
        layOut(page, cursorRowOnPage,
               cursor.position.column < screenColumns ? cursor.position.column : screenColumns - 1, readBack, styles);
    // Blocks of rows are moved first whatever the plan.
    // The looks of the page, and of the screen as the last try of a move left it.
    const Looks& wanted = pageLooksOf;
    const RowKeys& pageKeys = pageKeysOf;
    // The looks of the rows shown are kept from frame to frame: a frame changes only
    // the rows it touches, and the block moves move them.
    Looks& shownNow = shownLooksOf;
    RowKeys& shownKeys = shownKeysOf;
    if (!shownLooksKnown) {
        shownLooks(shownNow);
        shownKeys = rowKeys(shownNow);
        shownLooksKnown = true;
    }
    // The PC's own scrolls first; where they were all it moved, its rows are where the
    // page wants them, else the rows that moved are looked for.
    if (!replayScrolls(out, wanted, pageKeys, shownNow, shownKeys)) {
        int moves = 0;
        while (moves < 4 && scrollOnce(out, wanted, pageKeys, shownNow, shownKeys)) ++moves;
    }
    RowsChanged changed{};
    RowShifts shifts{};
    bool anyShift = false;
    for (int row = 0; row < rowCount; ++row) {
        changed[static_cast<std::size_t>(row)] = !sameRow(wanted, row, shownNow, row);
        if (changed[static_cast<std::size_t>(row)])
            shifts[static_cast<std::size_t>(row)] =
                bestShift(row, &wanted[static_cast<std::size_t>(row * screenColumns)],
                          &shownNow[static_cast<std::size_t>(row * screenColumns)]);
        anyShift = anyShift || shifts[static_cast<std::size_t>(row)].by != 0;
    }
    // Then each plan is drawn, one after another at the end of out, each from the same
    // model: it is saved before the first and put back before each other. The one of the
    // fewest bytes (the first of them, on a tie) is kept, its bytes and its model, and
    // the others' bytes taken back. A plan that would draw as the one before it is left
    // out: moved rows when no row moves sideways, a band on blanks when there is none.
    std::array<Plan, 3> plans{};
    std::size_t count = 0;
    if (anyShift) plans[count++] = Plan::moved;
    plans[count++] = Plan::inPlace;
    if (changedBand(changed).height != 0) plans[count++] = Plan::onBlanks;
    // A plan changes only the rows that change and the cursor's, where a move may write
    // cells again; only those rows of the model are saved and put back.
    RowsChanged touched = changed;
    touched[static_cast<std::size_t>(cursorRowOnPage)] = true;
    if (count == 1) {
        draw(out, plans[0], changed, shifts, cursor, cursorRowOnPage, cursorColumnOnPage);
        refreshShownLooks(touched);
        return;
    }
    Model start, kept;
    save(start, touched);
    std::array<std::size_t, 4> starts{};
    starts[0] = out.size();
    std::size_t cheapest = 0;
    for (std::size_t plan = 0; plan < count; ++plan) {
        if (plan > 0) restore(start, touched);
        draw(out, plans[plan], changed, shifts, cursor, cursorRowOnPage, cursorColumnOnPage);
        starts[plan + 1] = out.size();
        if (plan == 0 || starts[plan + 1] - starts[plan] < starts[cheapest + 1] - starts[cheapest]) {
            cheapest = plan;
            if (plan + 1 < count) save(kept, touched);
        }
    }
    if (cheapest + 1 < count) restore(kept, touched);
    out.erase(starts[cheapest + 1]);
    out.erase(starts[0], starts[cheapest] - starts[0]);
    refreshShownLooks(touched);
}

void ScreenWriter::refreshShownLooks(const RowsChanged& rows) {
    for (int row = 0; row < rowCount; ++row) {
        if (!rows[static_cast<std::size_t>(row)]) continue;
        const std::size_t first = static_cast<std::size_t>(row * screenColumns);
        for (std::size_t cell = first; cell < first + screenColumns; ++cell)
            shownLooksOf[cell] = lookOfShown(shown[cell]);
        shownKeysOf[static_cast<std::size_t>(row)] = rowKey(&shownLooksOf[first]);
    }
}

void ScreenWriter::save(Model& model, const RowsChanged& rows) const {
    for (int row = 0; row < rowCount; ++row)
        if (rows[static_cast<std::size_t>(row)])
            std::copy_n(shown.begin() + row * screenColumns, screenColumns, model.shown.begin() + row * screenColumns);
    model.colours = colours;
    model.cursorRow = cursorRow;
    model.cursorColumn = cursorColumn;
    model.regionTop = regionTop;
    model.regionBottom = regionBottom;
    model.regionKnown = regionKnown;
    model.cursorVisible = cursorVisible;
    model.style = style;
}

void ScreenWriter::restore(const Model& model, const RowsChanged& rows) {
    for (int row = 0; row < rowCount; ++row)
        if (rows[static_cast<std::size_t>(row)])
            std::copy_n(model.shown.begin() + row * screenColumns, screenColumns, shown.begin() + row * screenColumns);
    colours = model.colours;
    cursorRow = model.cursorRow;
    cursorColumn = model.cursorColumn;
    regionTop = model.regionTop;
    regionBottom = model.regionBottom;
    regionKnown = model.regionKnown;
    cursorVisible = model.cursorVisible;
    style = model.style;
}

void ScreenWriter::cursorOnly(std::string& out, bool visible, CursorStyle wanted) {
    if (visible && style != wanted) {
        escapes::cursorStyle(out, wanted, features.linuxConsole);
        style = wanted;
    }
    if (cursorVisible != visible) {
        escapes::cursorVisibility(out, visible);
        cursorVisible = visible;
    }
}

ScreenWriter::ModesToPutBack ScreenWriter::modesToPutBack() const {
    return ModesToPutBack{!regionKnown || regionTop != 0 || regionBottom != features.rows - 1,
                          colours != defaultColours, style != CursorStyle::terminalDefault, cursorVisible != true};
}

void ScreenWriter::leaveSequence(std::string& out) const {
    const ModesToPutBack modes = modesToPutBack();
    if (modes.region) escapes::wholeScreenScrolls(out);
    if (modes.colours) escapes::resetAttributes(out);
    // As cursorOnly would put back the terminal's own cursor, shown.
    if (modes.cursorStyle) escapes::cursorStyle(out, CursorStyle::terminalDefault, features.linuxConsole);
    if (modes.cursorHidden) escapes::cursorVisibility(out, true);
}

void ScreenWriter::leave(std::string& out) {
    leaveSequence(out);
    if (modesToPutBack().region) {
        regionTop = 0;
        regionBottom = features.rows - 1;
        regionKnown = true;
        cursorRow = 0;
        cursorColumn = 0;
    }
    colours = defaultColours;
    style = CursorStyle::terminalDefault;
    cursorVisible = true;
}

}  // namespace terminal
