// The model's cells under libvterm's state.
#include "frontends/host/screen_model.h"

#include <vterm.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace host {

namespace {

using host_protocol::Cell;
using host_protocol::Colour;

int clampColumns(int columns) { return std::clamp(columns, 1, maxModelColumns); }
int clampRows(int rows) { return std::clamp(rows, 1, maxModelRows); }

ScreenModel& modelOf(void* user) { return *static_cast<ScreenModel*>(user); }

Colour colourOf(const VTermColor& colour, bool background) {
    Colour out;
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) return out;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        out.kind = Colour::Kind::indexed;
        out.index = colour.indexed.idx;
    } else {
        out.kind = Colour::Kind::rgb;
        out.red = colour.rgb.red;
        out.green = colour.rgb.green;
        out.blue = colour.rgb.blue;
    }
    return out;
}

int putGlyph(VTermGlyphInfo* info, VTermPos position, void* user) {
    ScreenModel& model = modelOf(user);
    if (position.row < 0 || position.row >= model.rows || position.col < 0 || position.col >= model.columns) return 1;
    Cell& cell = model.cell(position.col, position.row);
    cell.codePoint = info->chars[0] != 0 ? static_cast<char32_t>(info->chars[0]) : U' ';
    cell.foreground = model.pen.foreground;
    cell.background = model.pen.background;
    cell.bold = model.pen.bold;
    cell.blink = model.pen.blink;
    cell.reverse = model.pen.reverse;
    // The second cell of a wide character shows nothing of its own.
    if (info->width == 2 && position.col + 1 < model.columns) {
        Cell& second = model.cell(position.col + 1, position.row);
        second = cell;
        second.codePoint = U' ';
    }
    return 1;
}

int moveCursor(VTermPos position, VTermPos, int, void* user) {
    ScreenModel& model = modelOf(user);
    model.cursorColumn = position.col;
    model.cursorRow = position.row;
    return 1;
}

int erase(VTermRect rect, int, void* user) {
    modelOf(user).erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
    return 1;
}

int moveRect(VTermRect destination, VTermRect source, void* user) {
    ScreenModel& model = modelOf(user);
    const int width = source.end_col - source.start_col;
    const int height = source.end_row - source.start_row;
    if (width <= 0 || height <= 0) return 1;
    // Overlapping rows are copied in the order that reads each before it is overwritten.
    const bool upward = destination.start_row < source.start_row;
    for (int k = 0; k < height; ++k) {
        const int offset = upward ? k : height - 1 - k;
        Cell* to = model.rowCells(destination.start_row + offset) + destination.start_col;
        const Cell* from = model.rowCells(source.start_row + offset) + source.start_col;
        std::memmove(static_cast<void*>(to), from, static_cast<std::size_t>(width) * sizeof(Cell));
    }
    return 1;
}

int scrollRect(VTermRect rect, int downward, int rightward, void* user) {
    ScreenModel& model = modelOf(user);
    // A scroll of whole rows is a new order of the stored rows; anything narrower is left
    // to libvterm, which calls moveRect and erase for it.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != model.columns) return 0;
    model.rotateRows(rect.start_row, rect.end_row, downward);
    return 1;
}

int setPenAttribute(VTermAttr attribute, VTermValue* value, void* user) {
    ScreenModel::Pen& pen = modelOf(user).pen;
    switch (attribute) {
    case VTERM_ATTR_BOLD: pen.bold = value->boolean != 0; break;
    case VTERM_ATTR_BLINK: pen.blink = value->boolean != 0; break;
    case VTERM_ATTR_REVERSE: pen.reverse = value->boolean != 0; break;
    case VTERM_ATTR_FOREGROUND: pen.foreground = colourOf(value->color, false); break;
    case VTERM_ATTR_BACKGROUND: pen.background = colourOf(value->color, true); break;
    default: break;
    }
    return 1;
}

int setTerminalProperty(VTermProp property, VTermValue* value, void* user) {
    ScreenModel& model = modelOf(user);
    if (property == VTERM_PROP_ALTSCREEN) {
        const bool on = value->boolean != 0;
        if (on != model.alternate) {
            model.alternate = on;
            if (on) {
                const ScreenModel::Pen pen = model.pen;
                model.pen = {};
                model.erase(0, model.rows, 0, model.columns);
                model.pen = pen;
            }
        }
    }
    return 1;
}

int resize(int rows, int columns, VTermPos* delta, void* user) {
    ScreenModel& model = modelOf(user);
    // Kept from the top-left; when the rows shrink past the cursor, the rows above it go
    // up and out, so the line being written stays in sight.
    if (model.cursorRow >= rows) {
        const int by = model.cursorRow - rows + 1;
        model.rotateRows(0, model.rows, by);
        delta->row = -by;
    }
    const int oldColumns = model.columns, oldRows = model.rows;
    model.columns = columns;
    model.rows = rows;
    if (columns > oldColumns) model.erase(0, std::min(rows, oldRows), oldColumns, columns);
    if (rows > oldRows) model.erase(oldRows, rows, 0, columns);
    return 1;
}

// libvterm's replies to the command's queries: the real terminal answers those.
void discardReply(const char*, std::size_t, void*) {}

const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = putGlyph;
    c.movecursor = moveCursor;
    c.scrollrect = scrollRect;
    c.moverect = moveRect;
    c.erase = erase;
    c.setpenattr = setPenAttribute;
    c.settermprop = setTerminalProperty;
    c.resize = resize;
    return c;
}();

// One model a process: its cells are fixed storage, not the heap's.
bool storageTaken = false;

}  // namespace

ScreenModel::ScreenModel(int requestedColumns, int requestedRows) {
    assert(!storageTaken);
    storageTaken = true;
    static Buffer primary, second;
    primaryBuffer = &primary;
    alternateBuffer = &second;
    for (Buffer* b : {primaryBuffer, alternateBuffer})
        for (int row = 0; row < maxModelRows; ++row) b->order[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>(row);
    columns = clampColumns(requestedColumns);
    rows = clampRows(requestedRows);
    vterm = vterm_new(rows, columns);
    vterm_set_utf8(vterm, 1);
    vterm_output_set_callback(vterm, discardReply, nullptr);
    state = vterm_obtain_state(vterm);
    vterm_state_set_callbacks(state, &callbacks, this);
    vterm_state_set_bold_highbright(state, 0);
    vterm_state_reset(state, 1);
    alternate = true;
    erase(0, maxModelRows, 0, maxModelColumns);
    alternate = false;
    erase(0, maxModelRows, 0, maxModelColumns);
}

ScreenModel::~ScreenModel() {
    vterm_free(vterm);
    storageTaken = false;
}

void ScreenModel::write(const char* bytes, std::size_t length) {
    // libvterm decodes a stretch of text into an array on the stack as long as the
    // stretch: it is given pieces small enough for any thread's stack. It carries a
    // sequence or a character cut between pieces over to the next.
    constexpr std::size_t piece = 4096;
    while (length > 0) {
        const std::size_t n = length < piece ? length : piece;
        vterm_input_write(vterm, bytes, n);
        bytes += n;
        length -= n;
    }
}

void ScreenModel::resize(int newColumns, int newRows) {
    vterm_set_size(vterm, clampRows(newRows), clampColumns(newColumns));
}

Cell* ScreenModel::rowCells(int row) {
    Buffer& b = buffer();
    return b.rows[b.order[static_cast<std::size_t>(row)]].data();
}

const Cell* ScreenModel::rowCells(int row) const {
    const Buffer& b = buffer();
    return b.rows[b.order[static_cast<std::size_t>(row)]].data();
}

Cell ScreenModel::blankCell() const {
    // An erase leaves the background it was made with, and nothing else of the pen.
    Cell blank;
    blank.background = pen.background;
    return blank;
}

void ScreenModel::rotateRows(int startRow, int endRow, int by) {
    const int height = endRow - startRow;
    if (height <= 0 || by == 0) return;
    Buffer& b = buffer();
    auto first = b.order.begin() + startRow, last = b.order.begin() + endRow;
    const int shift = std::min(std::abs(by), height);
    if (by > 0) {
        std::rotate(first, first + shift, last);
        erase(endRow - shift, endRow, 0, columns);
    } else {
        std::rotate(first, last - shift, last);
        erase(startRow, startRow + shift, 0, columns);
    }
}

void ScreenModel::erase(int startRow, int endRow, int startColumn, int endColumn) {
    const Cell blank = blankCell();
    startRow = std::max(startRow, 0);
    startColumn = std::max(startColumn, 0);
    endRow = std::min(endRow, maxModelRows);
    endColumn = std::min(endColumn, maxModelColumns);
    for (int row = startRow; row < endRow; ++row) {
        Cell* cells = rowCells(row);
        std::fill(cells + startColumn, cells + std::max(endColumn, startColumn), blank);
    }
}

void ScreenModel::snapshot(host_protocol::Screen& screen) const {
    screen.modelColumns = columns;
    screen.modelRows = rows;
    screen.cursorColumn = cursorColumn;
    screen.cursorRow = cursorRow;
    screen.columns = std::min(columns, host_protocol::areaColumns);
    screen.rows = std::min(rows, host_protocol::areaRows);
    for (int row = 0; row < screen.rows; ++row) {
        const Cell* cells = rowCells(row);
        for (int column = 0; column < screen.columns; ++column) screen.at(column, row) = cells[column];
    }
}

}  // namespace host
