// ScreenTexts: the program's fixed texts, printed at the cursor through teletype
// output. FFh, column, row moves the cursor; 00h ends the text. The texts are byte
// literals whose escapes may hold 00h, so a ScreenText is a view with its length.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace platform {

using ScreenText = std::string_view;

inline constexpr std::uint8_t screenTextMove = 0xFF;
inline constexpr std::uint8_t screenTextEnd = 0x00;

// Moves the cursor of the page.
void setCursor(Pc&, std::uint8_t page, std::uint8_t column, std::uint8_t row);
// Prints the text with its moves taken as cursor positions on the page.
void printScreenText(Pc&, std::uint8_t page, ScreenText);
// Prints the text as console lines: each move becomes a line feed and a carriage return.
void printScreenTextAsLines(Pc&, ScreenText);

}  // namespace platform
