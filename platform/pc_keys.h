// The keys of the PC keyboard as the keyboard BIOS (wait for a key) delivers them:
// scan code in the high byte, character code in the low byte. The simulator's key
// scripts and the terminal's key decoder both name keys through this one table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

class Pc;

// One row per key that types a character: the character unshifted, with Shift, and
// the key's scan code.
struct TypingKey {
    char plain;
    char shifted;
    std::uint8_t scanCode;
};

inline constexpr std::array<TypingKey, 47> typingKeys{{
    {'1', '!', 0x02},  {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},  {'6', '^', 0x07},
    {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C},  {'=', '+', 0x0D},
    {'q', 'Q', 0x10},  {'w', 'W', 0x11}, {'e', 'E', 0x12}, {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15},
    {'u', 'U', 0x16},  {'i', 'I', 0x17}, {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A},  {']', '}', 0x1B},
    {'a', 'A', 0x1E},  {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22},  {'h', 'H', 0x23},
    {'j', 'J', 0x24},  {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
    {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E}, {'v', 'V', 0x2F},  {'b', 'B', 0x30},
    {'n', 'N', 0x31},  {'m', 'M', 0x32}, {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35},
}};

// The scan code of the key that types this character unshifted; 0 for none.
[[nodiscard]] constexpr std::uint8_t scanCodeOfTyped(char plain) {
    for (const TypingKey& key : typingKeys)
        if (key.plain == plain) return key.scanCode;
    return 0;
}

namespace scan {
inline constexpr std::uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, space = 0x39;
inline constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
inline constexpr std::uint8_t home = 0x47, up = 0x48, pageUp = 0x49, left = 0x4B, right = 0x4D;
inline constexpr std::uint8_t end = 0x4F, down = 0x50, pageDown = 0x51, insert = 0x52, del = 0x53;
// The keypad's 5, which moves nothing, and the keypad keys that only type.
inline constexpr std::uint8_t centre = 0x4C, keypadStar = 0x37, keypadMinus = 0x4A, keypadPlus = 0x4E;
// The cursor and editing keys with Ctrl and with Alt: codes of their own on the PC's grey keys.
inline constexpr std::uint8_t ctrlUp = 0x8D, ctrlDown = 0x91, ctrlLeft = 0x73, ctrlRight = 0x74, ctrlHome = 0x77,
                              ctrlEnd = 0x75, ctrlPageUp = 0x84, ctrlPageDown = 0x76, ctrlInsert = 0x92, ctrlDel = 0x93,
                              ctrlCentre = 0x8F;
inline constexpr std::uint8_t altUp = 0x98, altDown = 0xA0, altLeft = 0x9B, altRight = 0x9D, altHome = 0x97,
                              altEnd = 0x9F, altPageUp = 0x99, altPageDown = 0xA1, altInsert = 0xA2, altDel = 0xA3;
// Alt with the keys that type no letter or digit but have codes of their own.
inline constexpr std::uint8_t altMinus = 0x82, altEquals = 0x83, altTab = 0xA5;
// The mouse wheel, which no key of the PC's keyboard sends: codes of their own past every
// key's, with no character, given to the program only where the wheel was asked for.
inline constexpr std::uint8_t wheelUp = 0xF8, wheelDown = 0xF9;
// The letter keys the program acts on, by the key's place on the keyboard.
inline constexpr std::uint8_t a = scanCodeOfTyped('a'), f = scanCodeOfTyped('f'), l = scanCodeOfTyped('l'),
                              m = scanCodeOfTyped('m'), p = scanCodeOfTyped('p'), s = scanCodeOfTyped('s');
}  // namespace scan

// A key as the program reads it: the character code and the scan code apart.
struct Key {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
};

// Waits for one key through the keyboard service.
[[nodiscard]] Key readKey(Pc&);
// The same, given up when no key has come for that many milliseconds.
[[nodiscard]] std::optional<Key> readKeyWithin(Pc&, std::uint32_t milliseconds);

[[nodiscard]] constexpr std::uint16_t keyCode(std::uint8_t scanCode, std::uint8_t character) {
    return static_cast<std::uint16_t>(scanCode << 8 | character);
}
[[nodiscard]] constexpr std::uint8_t scanCodeOf(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }
[[nodiscard]] constexpr std::uint8_t characterOf(std::uint16_t key) { return static_cast<std::uint8_t>(key & 0xFF); }

// The key that types this character unshifted or with Shift (letters, digits,
// punctuation, blank, and the control characters of Enter, Esc, Tab and Backspace).
[[nodiscard]] std::optional<std::uint16_t> keyForCharacter(std::uint8_t character);

// A key by name: Esc, Enter, Space, Tab, Backspace, Up, Down, Left, Right, Home, End,
// PgUp, PgDn, Ins, Del, F1 to F12, KP0 to KP9 (Num Lock on), WheelUp and WheelDown, and
// Shift-, Ctrl- or Alt- before a letter, a digit or a function key. Names are matched without regard to case.
[[nodiscard]] std::optional<std::uint16_t> namedKey(std::string_view name);

}  // namespace platform
