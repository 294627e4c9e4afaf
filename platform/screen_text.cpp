// The two printers of ScreenTexts.
#include "platform/screen_text.h"

namespace platform {

namespace {

enum class Form { positioned, lines };

void print(Pc& pc, std::uint8_t page, ScreenText text, Form form) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == screenTextEnd) return;
        if (byte != screenTextMove) {
            pc.teletypeOutput(byte);
            continue;
        }
        // The two bytes after a move are always its column and row, whatever they
        // hold, so a move to column 0 does not end the text.
        if (i + 2 >= text.size()) return;
        const auto column = static_cast<std::uint8_t>(text[i + 1]);
        const auto row = static_cast<std::uint8_t>(text[i + 2]);
        i += 2;
        if (form == Form::positioned) {
            setCursor(pc, page, column, row);
        } else {
            pc.teletypeOutput(0x0A);
            pc.teletypeOutput(0x0D);
        }
    }
}

}  // namespace

void setCursor(Pc& pc, std::uint8_t page, std::uint8_t column, std::uint8_t row) {
    pc.setCursorPosition(page, CursorPosition{column, row});
}

void printScreenText(Pc& pc, std::uint8_t page, ScreenText text) { print(pc, page, text, Form::positioned); }

// Line feeds and carriage returns go wherever the cursor is, so no page is needed.
void printScreenTextAsLines(Pc& pc, ScreenText text) { print(pc, 0, text, Form::lines); }

}  // namespace platform
