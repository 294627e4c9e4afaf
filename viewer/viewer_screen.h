// The viewer's screen: a header row, the text area of rows 1 to 23 and the command
// row, in three colours; the fixed texts printed on it; the file's size, date and time
// in the header; and the about screen.
#pragma once

#include <cstdint>

#include "platform/screen_text.h"
#include "viewer/view.h"

namespace viewer {

inline constexpr std::uint8_t headerRow = 0, firstTextRow = 1, lastTextRow = 23, commandRow = platform::lastRow;
inline constexpr std::uint8_t textRows = 23;
inline constexpr std::uint8_t commandFieldColumn = 8, commandFieldLastColumn = 47;
inline constexpr std::uint8_t pathColumn = 4;
// Rows 1 to 23, for the clears and scrolls of the text area.
inline constexpr platform::Window textAreaWindow{firstTextRow, 0, lastTextRow, platform::lastColumn};

using namespace std::string_view_literals;

// The prompts: each moves to the start of the command row and leaves the cursor at
// the start of the command field.
inline constexpr platform::ScreenText CommandPrompt =
    "\xFF\x00\x18"
    "Command:"
    "\x00"sv;
inline constexpr platform::ScreenText FindPrompt =
    "\xFF\x00\x18"
    "   Find:"
    "\x00"sv;
inline constexpr platform::ScreenText ScanPrompt =
    "\xFF\x00\x18"
    "   Scan:"
    "\x00"sv;
inline constexpr platform::ScreenText WaitPrompt =
    "\xFF\x00\x18"
    "!!Wait!!"
    "\x00"sv;

// The printer state over the last three status characters; the cursor goes back to
// the command field.
inline constexpr platform::ScreenText PrinterOnText =
    "\xFF\x4D\x00"
    " on"
    "\xFF\x08\x18"
    "\x00"sv;
inline constexpr platform::ScreenText PrinterOffText =
    "\xFF\x4D\x00"
    "off"
    "\xFF\x08\x18"
    "\x00"sv;

// Blanks the text area in the text colour, which also takes any highlight off.
void clearTextArea(View&);
// Blanks the command field in the field colour.
void clearCommandField(View&);
// Blanks the whole screen in the frame colour, which rows 0 and 24 keep.
void clearScreen(View&);
// Writes the size, date and time of the file in the find record into the status fields.
void formatStatus(View&);
// The same from a record of the file as it is now (a followed file's).
void formatStatusOf(View&, const platform::FindRecord&);
// Shows the status fields' size, date and time in the header again, where they are.
void printStatusFields(View&);
// The header: "QEL", the status fields, the key help and the "Command:" prompt.
void printHeaderText(View&);
// The file's path from column 4 of the header row on, carried on to row 1 when long.
void printPath(View&);
// The about text over the text area, until a key is pressed.
void aboutScreen(View&);

}  // namespace viewer
