// The two printers of ScreenTexts.
#include "startup/screen_text.h"

namespace startup {

namespace {

enum class Form { positioned, lines };

void print(Program& program, ScreenText text, Form form) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == screenTextEnd) return;
        if (byte != screenTextMove) {
            program.pc.teletypeOutput(byte);
            continue;
        }
        // The two bytes after a move are always its column and row, whatever they
        // hold, so a move to column 0 does not end the text.
        if (i + 2 >= text.size()) return;
        const auto column = static_cast<std::uint8_t>(text[i + 1]);
        const auto row = static_cast<std::uint8_t>(text[i + 2]);
        i += 2;
        if (form == Form::positioned) {
            setCursor(program, column, row);
        } else {
            program.pc.teletypeOutput(0x0A);
            program.pc.teletypeOutput(0x0D);
        }
    }
}

}  // namespace

void setCursor(Program& program, std::uint8_t column, std::uint8_t row) {
    program.pc.setCursorPosition(program.startupVideo.startPage, platform::CursorPosition{column, row});
}

void printScreenText(Program& program, ScreenText text) { print(program, text, Form::positioned); }

void printScreenTextAsLines(Program& program, ScreenText text) { print(program, text, Form::lines); }

}  // namespace startup
