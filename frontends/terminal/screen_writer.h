// What the terminal is sent to show the PC's page: it keeps a model of what the
// terminal's top-left 80 x 25 cells show and writes only what differs. Rows that moved
// up or down as a block (a BIOS window scroll) are moved with a scroll of a scroll
// region, and a row whose text moved sideways (a pan) with a deletion or insertion of
// characters, before the cells that still differ are written. The bytes are the one
// ECMA-48 / xterm subset that xterm-likes, tmux and the Linux console all understand,
// with the Linux console's own forms where it lacks a function.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontends/terminal/colours.h"
#include "platform/pc.h"

namespace terminal {


struct TerminalTraits {
    ColourMode colours = ColourMode::ansi16;
    // The Linux console: no SU and SD (rows are moved with IL and DL) and its own
    // cursor shape sequence.
    bool linuxConsole = false;
    // Erased cells take the current background colour (xterm, tmux, the Linux console;
    // not GNU screen unless told to).
    bool backgroundColourErase = true;
    // The terminal's size; from 80 x 25 up. Wider than 80, erases and sideways moves
    // would reach past the PC's screen, so they are left alone.
    int columns = platform::screenColumns;
    int rows = platform::screenRows;
};

enum class CursorStyle { terminalDefault, underline, block };

struct CursorState {
    bool visible = true;
    platform::CursorPosition position{};
    CursorStyle style = CursorStyle::terminalDefault;
};

class ScreenWriter {
public:
    explicit ScreenWriter(TerminalTraits traits);

    // The terminal's area shows these cells (as read back from it).
    void assume(const platform::PageCells&);
    // Nothing is known of what the terminal shows or of its modes (after it was handed
    // to someone else); the next frame paints every cell.
    void forget();
    // Only whether the cursor shows is not known.
    void forgetCursor() { cursorVisible = -1; }
    // Clears the whole terminal in its default colours, as a mode set clears the screen.
    void clear(std::string& out);
    // Appends what brings the terminal to show page, then puts the cursor as asked.
    void frame(std::string& out, const platform::PageCells& page, const CursorState& cursor);
    // The cursor's visibility and style alone, where it is, with no cell drawn.
    void cursorOnly(std::string& out, bool visible, CursorStyle style);
    // Appends what puts the terminal's modes back as they were found: whole-screen
    // scrolling, default colours, its own cursor style, a visible cursor. The cells stay.
    void leave(std::string& out);

    [[nodiscard]] const TerminalTraits& traits() const { return features; }

private:
    struct Shown {
        std::uint16_t character = unknown;  // unknown: whatever it is, it is not the PC's
        std::uint8_t attribute = 0;
    };
    static constexpr std::uint16_t unknown = 0x100;
    static constexpr int unknownColours = -1, defaultColours = -2;

    [[nodiscard]] static bool looksSame(Shown, platform::Cell);
    [[nodiscard]] Shown& at(int row, int column) { return shown[static_cast<std::size_t>(row * platform::screenColumns + column)]; }
    [[nodiscard]] bool exactWidth() const { return features.columns == platform::screenColumns; }
    [[nodiscard]] Shown erased() const;

    void setColours(std::string& out, std::uint8_t attribute);
    void setBackground(std::string& out, std::uint8_t attribute);
    void moveTo(std::string& out, const platform::PageCells& page, int row, int column);
    [[nodiscard]] int gapCost(const platform::PageCells& page, int row, int from, int to) const;
    void putCell(std::string& out, platform::Cell cell, int row, int column);

    bool scrollOnce(std::string& out, const platform::PageCells& page);
    void setRegion(std::string& out, int top, int bottom);
    void scrollRegion(std::string& out, int top, int bottom, int rows, std::uint8_t fill);
    void shiftRow(std::string& out, const platform::PageCells& page, int row);
    void writeRow(std::string& out, const platform::PageCells& page, int row);

    TerminalTraits features;
    std::array<Shown, platform::screenColumns * platform::screenRows> shown{};
    // The attribute the terminal writes with, or one of the two above; at first its
    // own colours, as the shell leaves them.
    int colours = defaultColours;
    int cursorRow = -1, cursorColumn = -1;  // -1 not known; column 80: just wrote the last column
    int regionTop = 0, regionBottom = 0;    // the scroll region, terminal rows from 0
    bool regionKnown = true;
    int cursorVisible = 1;            // 1 shown, 0 hidden, -1 not known
    int style = 0;                    // CursorStyle sent last; -1 not known
};

}  // namespace terminal
