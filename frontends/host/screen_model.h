// The host's model of what the real terminal shows. libvterm reads the bytes and keeps
// the terminal's state (cursor, modes, character sets, scroll region, pen); the cells
// are kept here, in fixed rows that a scroll of the whole width moves by reordering
// instead of copying, so that a command pouring out text costs the model little more
// than libvterm's reading of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frontends/common/host_protocol.h"

struct VTerm;
struct VTermState;

namespace host {

// A terminal larger than this is modelled at this size: only the top-left is ever read.
inline constexpr int maxModelColumns = 512, maxModelRows = 256;

class ScreenModel {
public:
    ScreenModel(int columns, int rows);
    ~ScreenModel();
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;

    // The bytes the command wrote, in order.
    void write(const char* bytes, std::size_t length);
    void resize(int columns, int rows);
    // The top-left area, the size and the cursor, as the answer carries them.
    void snapshot(host_protocol::Screen&) const;

    // The callbacks' side: what libvterm's state asks of the cells.
    struct Pen {
        host_protocol::Colour foreground, background;
        bool bold = false, blink = false, reverse = false;
    };
    Pen pen;
    int columns = 0, rows = 0;
    int cursorColumn = 0, cursorRow = 0;
    bool alternate = false;
    host_protocol::Cell& cell(int column, int row) {
        return rowCells(row)[column];
    }
    host_protocol::Cell* rowCells(int row);
    const host_protocol::Cell* rowCells(int row) const;
    // Rows start_row..end_row-1 of the whole width moved up by `by` (down for < 0).
    void rotateRows(int startRow, int endRow, int by);
    void erase(int startRow, int endRow, int startColumn, int endColumn);
    [[nodiscard]] host_protocol::Cell blankCell() const;

private:
    using Row = std::array<host_protocol::Cell, maxModelColumns>;
    struct Buffer {
        std::array<Row, maxModelRows> rows;
        std::array<std::uint16_t, maxModelRows> order;  // screen row -> stored row
    };
    Buffer& buffer() { return alternate ? *alternateBuffer : *primaryBuffer; }
    const Buffer& buffer() const { return alternate ? *alternateBuffer : *primaryBuffer; }
    Buffer* primaryBuffer;
    Buffer* alternateBuffer;
    VTerm* vterm = nullptr;
    VTermState* state = nullptr;
};

}  // namespace host
