// The host's model of what the real terminal shows. libvterm reads the bytes and keeps
// the terminal's state (cursor, modes, character sets, scroll region, pen); the cells
// are kept here, in fixed rows that a scroll of the whole width moves by reordering
// instead of copying.
//
// A command pouring out lines costs the model little more than a look at them: once the
// cursor stands at the bottom of the scroll region between sequences, a stretch of lines
// (printable characters, CR, LF and SGR) that has more lines after it than the region
// holds cannot leave anything on the screen. libvterm is given only the stretch's SGR
// sequences, so the pen ends as it would have, and one CR LF for the last of its lines;
// what comes after is read in full. The model follows libvterm's parser closely enough
// to know when it is between sequences, and where it cannot tell, it reads everything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frontends/common/host_protocol.h"
#include "frontends/host/model_input.h"

struct VTerm;
struct VTermState;

namespace host {

// A terminal larger than this is modelled at this size: only the top-left is ever read.
inline constexpr int maxModelColumns = 512, maxModelRows = 256;

class ScreenModel : private ModelInputSink {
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
    // The answer to a read-back: the snapshot's, or a refusal while the model cannot
    // know the screen.
    std::size_t answer(host_protocol::Screen& scratch, char (&out)[host_protocol::maxAnswerLength]) const;

    // A model started after the output began (its predecessor failed), or one that missed
    // some of it, does not know what the screen holds until the command resets the
    // terminal, or erases the whole screen and places the cursor, as clear(1) does.
    void startUnsure();

    // The callbacks' side: what libvterm's state asks of the cells.
    struct Pen {
        host_protocol::Colour foreground, background;
        bool bold = false, blink = false, reverse = false;
    };
    Pen pen;
    // Whether the last thing libvterm did was a scroll of the whole width by one line,
    // at the bottom of the scroll region with the cursor on that bottom row; and the
    // region's height.
    bool lastEventBottomScroll = false;
    int scrollRegionHeight = 0;
    int columns = 0, rows = 0;
    int cursorColumn = 0, cursorRow = 0;
    bool alternate = false;
    host_protocol::Cell& cell(int column, int row) { return rowCells(row)[column]; }
    host_protocol::Cell* rowCells(int row);
    const host_protocol::Cell* rowCells(int row) const;
    // Rows start_row..end_row-1 of the whole width moved up by `by` (down for < 0).
    void rotateRows(int startRow, int endRow, int by);
    void erase(int startRow, int endRow, int startColumn, int endColumn);
    [[nodiscard]] host_protocol::Cell blankCell() const;
    // The cursor's row as libvterm has it at this moment, ahead of its report.
    [[nodiscard]] int cursorRowNow() const;
    // The glyph put last, which REP repeats: its characters and width.
    static constexpr int maxGlyphCharacters = 6;
    char32_t lastGlyph[maxGlyphCharacters] = {};
    int lastGlyphLength = 0, lastGlyphWidth = 0;

private:
    void pass(const char* bytes, std::size_t length) override;
    void repeat(unsigned count) override;
    void landmark(Landmark) override;
    // The filtered bytes, as libvterm is given them.
    void writeSafe(const char* bytes, std::size_t length);
    ModelInput input;
    bool sure = true, erasedSinceUnsure = false, placedSinceUnsure = false;
    // libvterm's parser as far as the model follows it; lost where it cannot be sure.
    enum class Lexer : std::uint8_t {
        ground,
        escape,
        escapeIntermediate,
        csi,
        csiIntermediate,
        osc,
        string,
        stringEscape,
        lost
    };
    void follow(const char* bytes, std::size_t length);
    // Passes over the lines from position that cannot stay on the screen, when the cursor
    // is at the region's bottom between sequences; where the stretch of lines looked at
    // ends goes in stretchEnd. Gives the position to read on from.
    std::size_t skipScrolledAway(const char* bytes, std::size_t position, std::size_t length, std::size_t& stretchEnd);
    Lexer lexer = Lexer::ground;
    bool stringIsOsc = false;
    bool atRegionBottom = false;
    char carry[4] = {};
    std::size_t carried = 0;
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
