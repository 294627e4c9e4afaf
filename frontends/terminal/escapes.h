// The escape sequences the screen writer sends, each written in one place: the one
// ECMA-48 / xterm subset that xterm-likes, tmux and the Linux console all understand,
// with the Linux console's own forms where it lacks a function. Rows and columns are
// counted from 0, as the writer's model counts them; a count of 1 is left out of the
// sequence, as the terminal takes it by default. Each sequence that the writer weighs
// against another has its length beside it, so that costs and bytes cannot part.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/terminal/colours.h"

namespace terminal {

enum class CursorStyle { terminalDefault, underline, block };

namespace escapes {

// "CSI n X": a control of one count, the count left out where it is 1.
void control(std::string& out, int count, char final);
[[nodiscard]] int controlLength(int count);

// CUP to row, column; the row alone for the first column, nothing for the top-left cell.
void cursorPosition(std::string& out, int row, int column);
[[nodiscard]] int cursorPositionLength(int row, int column);
// CUU, CUD, CUF, CUB by count cells.
inline void cursorUp(std::string& out, int count) { control(out, count, 'A'); }
inline void cursorDown(std::string& out, int count) { control(out, count, 'B'); }
inline void cursorForward(std::string& out, int count) { control(out, count, 'C'); }
inline void cursorBack(std::string& out, int count) { control(out, count, 'D'); }

// DECSTBM: rows top..bottom of a terminal of rows rows scroll; the whole screen is said
// by the sequence with no margins. It homes the cursor.
void scrollMargins(std::string& out, int top, int bottom, int rows);
inline void wholeScreenScrolls(std::string& out) { out += "\x1b[r"; }
// SU and SD, IL and DL, ICH and DCH, ECH, EL and ED.
inline void scrollUp(std::string& out, int count) { control(out, count, 'S'); }
inline void scrollDown(std::string& out, int count) { control(out, count, 'T'); }
inline void insertLines(std::string& out, int count) { control(out, count, 'L'); }
inline void deleteLines(std::string& out, int count) { control(out, count, 'M'); }
inline void insertCharacters(std::string& out, int count) { control(out, count, '@'); }
inline void deleteCharacters(std::string& out, int count) { control(out, count, 'P'); }
inline void eraseCharacters(std::string& out, int count) { control(out, count, 'X'); }
inline void eraseToLineEnd(std::string& out) { out += "\x1b[K"; }
inline constexpr int eraseToLineEndLength = 3;
// Home, then the whole screen erased.
inline void clearScreen(std::string& out) { out += "\x1b[H\x1b[2J"; }

// SGR: the terminal's own colours and no attributes.
inline void resetAttributes(std::string& out) { out += "\x1b[m"; }
// SGR from the PC attribute from (< 0: not known, every part set after a reset) to to,
// in the colour mode's forms; nothing where they agree.
inline void colourChange(std::string& out, ColourMode mode, int from, std::uint8_t to) {
    appendColourChange(out, mode, from, to);
}
// SGR of a style the terminal showed, set in full after a reset.
void shownStyle(std::string& out, const CellStyle&);

// DECTCEM, and the cursor's shape: DECSCUSR, or the Linux console's own "CSI ? n c".
inline void cursorVisibility(std::string& out, bool visible) { out += visible ? "\x1b[?25h" : "\x1b[?25l"; }
void cursorStyle(std::string& out, CursorStyle, bool linuxConsole);

}  // namespace escapes
}  // namespace terminal
