// The keys of the PC keyboard as the keyboard BIOS (wait for a key) delivers them:
// scan code in the high byte, character code in the low byte. The simulator's key
// scripts and the terminal's key decoder both name keys through this one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

namespace scan {
inline constexpr std::uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, space = 0x39;
inline constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
inline constexpr std::uint8_t home = 0x47, up = 0x48, pageUp = 0x49, left = 0x4B, right = 0x4D;
inline constexpr std::uint8_t end = 0x4F, down = 0x50, pageDown = 0x51, insert = 0x52, del = 0x53;
}  // namespace scan

[[nodiscard]] constexpr std::uint16_t keyCode(std::uint8_t scanCode, std::uint8_t character) {
    return static_cast<std::uint16_t>(scanCode << 8 | character);
}
[[nodiscard]] constexpr std::uint8_t scanCodeOf(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }
[[nodiscard]] constexpr std::uint8_t characterOf(std::uint16_t key) { return static_cast<std::uint8_t>(key & 0xFF); }

// The key that types this character unshifted or with Shift (letters, digits,
// punctuation, blank, and the control characters of Enter, Esc, Tab and Backspace).
[[nodiscard]] std::optional<std::uint16_t> keyForCharacter(std::uint8_t character);

// A key by name: Esc, Enter, Space, Tab, Backspace, Up, Down, Left, Right, Home, End,
// PgUp, PgDn, Ins, Del, F1 to F12, KP0 to KP9 (Num Lock on), and Shift-, Ctrl- or Alt-
// before a letter, a digit or a function key. Names are matched without regard to case.
[[nodiscard]] std::optional<std::uint16_t> namedKey(std::string_view name);

}  // namespace platform
