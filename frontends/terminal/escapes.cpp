// The screen writer's escape sequences.
#include "frontends/terminal/escapes.h"

namespace terminal::escapes {

namespace {

// Right for values from 0 to 999; a longer number would make the lengths below fall short of the
// bytes written.
int digitCount(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

}  // namespace

void control(std::string& out, int count, char final) {
    out += "\x1b[";
    if (count != 1) appendNumber(out, count);
    out += final;
}

// The 3 is ESC, "[" and the final byte; this must change together with control. A count of 12
// takes 5 bytes.
int controlLength(int count) { return 3 + (count == 1 ? 0 : digitCount(count)); }

void cursorPosition(std::string& out, int row, int column) {
    out += "\x1b[";
    // A column needs the row before it, even the first: row 0, column 4 is written as "1;5", six
    // bytes in all, as cursorPositionLength counts.
    if (row != 0 || column != 0) appendNumber(out, row + 1);
    if (column != 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}

int cursorPositionLength(int row, int column) {
    if (row == 0 && column == 0) return 3;
    return 3 + digitCount(row + 1) + (column == 0 ? 0 : 1 + digitCount(column + 1));
}

void scrollMargins(std::string& out, int top, int bottom, int rows) {
    out += "\x1b[";
    // Of 25 rows, 0 to 24 goes out without margins, 1 to 23 as "2;24".
    if (top != 0 || bottom != rows - 1) {
        appendNumber(out, top + 1);
        out += ';';
        appendNumber(out, bottom + 1);
    }
    out += 'r';
}

void shownStyle(std::string& out, const CellStyle& style) {
    out += "\x1b[0";
    appendStyleParameters(out, style);
    out += 'm';
}

void cursorStyle(std::string& out, CursorStyle style, bool linuxConsole) {
    if (linuxConsole) {
        out += style == CursorStyle::terminalDefault ? "\x1b[?0c"
               : style == CursorStyle::block         ? "\x1b[?6c"
                                                     : "\x1b[?2c";
    } else {
        // The last form serves every remaining style, here the underline.
        out += style == CursorStyle::terminalDefault ? "\x1b[0 q"
               : style == CursorStyle::block         ? "\x1b[1 q"
                                                     : "\x1b[3 q";
    }
}

}  // namespace terminal::escapes
