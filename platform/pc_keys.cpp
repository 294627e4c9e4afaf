// The keyboard BIOS's codes for the keys of the PC keyboard.
#include "platform/pc_keys.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/pc.h"
#include "platform/text.h"

namespace platform {

namespace {

// Turns key names and single characters into the 16-bit codes a keyboard wait returns, scan code
// high and character low. A name first loses a Shift-, Ctrl- or Alt- prefix, and what follows is
// looked up under that modifier; a name without a prefix is tried as a function key and then in
// the table of plain names. A name or character that matches nothing gives nullopt, not a code of
// 0. The two read functions at the end go the other way, splitting a code received from the Pc
// into its character and scan code.
struct NamedKey {
    const char* name;
    std::uint16_t key;
};

constexpr std::array<NamedKey, 27> plainNamedKeys{{
    {"esc", keyCode(scan::esc, 0x1B)},
    {"enter", keyCode(scan::enter, 0x0D)},
    {"space", keyCode(scan::space, 0x20)},
    {"tab", keyCode(scan::tab, 0x09)},
    {"backspace", keyCode(scan::backspace, 0x08)},
    {"up", keyCode(scan::up, 0)},
    {"down", keyCode(scan::down, 0)},
    {"left", keyCode(scan::left, 0)},
    {"right", keyCode(scan::right, 0)},
    {"home", keyCode(scan::home, 0)},
    {"end", keyCode(scan::end, 0)},
    {"pgup", keyCode(scan::pageUp, 0)},
    {"pgdn", keyCode(scan::pageDown, 0)},
    {"ins", keyCode(scan::insert, 0)},
    {"del", keyCode(scan::del, 0)},
    // The keypad's digits with Num Lock on: the digit, with the keypad key's scan code.
    {"kp0", keyCode(scan::insert, '0')},
    {"kp1", keyCode(scan::end, '1')},
    {"kp2", keyCode(scan::down, '2')},
    {"kp3", keyCode(scan::pageDown, '3')},
    {"kp4", keyCode(scan::left, '4')},
    {"kp5", keyCode(scan::centre, '5')},
    {"kp6", keyCode(scan::right, '6')},
    {"kp7", keyCode(scan::home, '7')},
    {"kp8", keyCode(scan::up, '8')},
    {"kp9", keyCode(scan::pageUp, '9')},
    {"wheelup", keyCode(scan::wheelUp, 0)},
    {"wheeldown", keyCode(scan::wheelDown, 0)},
}};

// The values index functionKeys, so their order must match the order of its rows.
enum class Modifier { none, shift, ctrl, alt };

// Scan codes of F1 to F10 and of F11, F12 under each modifier.
struct FunctionKeyRow {
    // F1's code; F2 to F10 follow it one by one, while F11 and F12 lie elsewhere and are listed
    // apart.
    std::uint8_t firstOfTen;
    std::uint8_t f11;
    std::uint8_t f12;
};
constexpr std::array<FunctionKeyRow, 4> functionKeys{{
    {0x3B, 0x85, 0x86},  // plain
    {0x54, 0x87, 0x88},  // Shift
    {0x5E, 0x89, 0x8A},  // Ctrl
    {0x68, 0x8B, 0x8C},  // Alt
}};

std::optional<std::uint16_t> functionKey(Modifier modifier, std::string_view number) {
    int n = 0;
    for (const char c : number) {
        // Stopping once n has passed 12 keeps a long run of digits from overflowing it: "1234" is
        // refused at the 4, when n is 123.
        if (!std::isdigit(static_cast<unsigned char>(c)) || n > 12) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // The range is tested again because the loop doesn't test n after the last digit. A leading
    // zero is refused, so "f01" is no name for F1.
    if (number.empty() || number.front() == '0' || n < 1 || n > 12) return std::nullopt;
    const FunctionKeyRow& row = functionKeys[static_cast<std::size_t>(modifier)];
    // Shift-F3 gives 54h + 3 - 1 = 56h.
    const std::uint8_t code = n <= 10 ? static_cast<std::uint8_t>(row.firstOfTen + n - 1) : n == 11 ? row.f11 : row.f12;
    return keyCode(code, 0);
}

// Finds the key by either of its characters; the pointer is into the constant table, so it stays
// valid.
const TypingKey* typingKeyFor(char character) {
    for (const TypingKey& key : typingKeys)
        if (key.plain == character || key.shifted == character) return &key;
    return nullptr;
}

// The cursor and editing keys with Ctrl, which have scan codes of their own.
constexpr std::array<NamedKey, 10> ctrlCursorKeys{{
    {"up", keyCode(scan::ctrlUp, 0)},
    {"down", keyCode(scan::ctrlDown, 0)},
    {"left", keyCode(scan::ctrlLeft, 0)},
    {"right", keyCode(scan::ctrlRight, 0)},
    {"home", keyCode(scan::ctrlHome, 0)},
    {"end", keyCode(scan::ctrlEnd, 0)},
    {"pgup", keyCode(scan::ctrlPageUp, 0)},
    {"pgdn", keyCode(scan::ctrlPageDown, 0)},
    {"ins", keyCode(scan::ctrlInsert, 0)},
    {"del", keyCode(scan::ctrlDel, 0)},
}};

// Takes the name with its prefix already removed. A second prefix is not understood, and cursor
// keys are found under Ctrl only: "shift-up" gives nullopt.
std::optional<std::uint16_t> modifiedKey(Modifier modifier, std::string_view rest) {
    if (modifier == Modifier::ctrl && rest.size() > 1)
        for (const NamedKey& entry : ctrlCursorKeys)
            if (rest.size() == std::char_traits<char>::length(entry.name) && startsWithCaseless(rest, entry.name))
                return entry.key;
    // The length test leaves a lone "f" to be the letter, so "ctrl-f" and "ctrl-f1" are different
    // keys.
    if (rest.size() > 1 && (rest.front() == 'f' || rest.front() == 'F')) return functionKey(modifier, rest.substr(1));
    if (rest.size() != 1) return std::nullopt;
    // Lower case makes "ctrl-A" and "ctrl-a" the same key and lets the range tests below cover
    // both.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(rest.front())));
    const TypingKey* key = typingKeyFor(c);
    if (key == nullptr) return std::nullopt;
    const bool letter = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    // Punctuation is in typingKeys too, but has no modified names here.
    if (!letter && !digit) return std::nullopt;
    switch (modifier) {
    case Modifier::shift: return keyCode(key->scanCode, static_cast<std::uint8_t>(key->shifted));
    case Modifier::ctrl:
        // Ctrl with a letter gives its place in the alphabet: Ctrl-C is 3 on scan code 2Eh, so
        // 2E03h.
        if (letter) return keyCode(key->scanCode, static_cast<std::uint8_t>(c - 'a' + 1));
        // Of the digits only 2 (NUL) and 6 (RS) give a code with Ctrl.
        if (c == '2') return keyCode(0x03, 0x00);
        if (c == '6') return keyCode(0x07, 0x1E);
        return std::nullopt;
    case Modifier::alt:
        // Alt with a digit has scan codes of its own: Alt-1 is 78h up to Alt-0 at 81h.
        if (digit) return keyCode(static_cast<std::uint8_t>(c == '0' ? 0x81 : 0x78 + (c - '1')), 0);
        // A letter keeps its scan code and loses its character: Alt-A is 1E00h.
        return keyCode(key->scanCode, 0);
    case Modifier::none: break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> keyForCharacter(std::uint8_t character) {
    switch (character) {
    case 0x0D: return keyCode(scan::enter, 0x0D);
    case 0x1B: return keyCode(scan::esc, 0x1B);
    case 0x09: return keyCode(scan::tab, 0x09);
    case 0x08: return keyCode(scan::backspace, 0x08);
    case 0x20: return keyCode(scan::space, 0x20);
    default: break;
    }
    // Past this test the value fits a char of either signedness, so the cast below can't change
    // it.
    if (character > 0x7E) return std::nullopt;
    const TypingKey* key = typingKeyFor(static_cast<char>(character));
    if (key == nullptr) return std::nullopt;
    // The character asked for goes in the low byte, so 'a' gives 1E61h and 'A' 1E41h from the same
    // key.
    return keyCode(key->scanCode, character);
}

std::optional<std::uint16_t> namedKey(std::string_view name) {
    if (startsWithCaseless(name, "shift-")) return modifiedKey(Modifier::shift, name.substr(6));
    if (startsWithCaseless(name, "ctrl-")) return modifiedKey(Modifier::ctrl, name.substr(5));
    if (startsWithCaseless(name, "alt-")) return modifiedKey(Modifier::alt, name.substr(4));
    if (name.size() > 1 && (name.front() == 'f' || name.front() == 'F'))
        if (const auto key = functionKey(Modifier::none, name.substr(1))) return key;
    for (const NamedKey& entry : plainNamedKeys)
        if (name.size() == std::char_traits<char>::length(entry.name) && startsWithCaseless(name, entry.name))
            return entry.key;
    return std::nullopt;
}

Key readKey(Pc& pc) {
    const std::uint16_t key = pc.waitForKey();
    return Key{characterOf(key), scanCodeOf(key)};
}

// An empty result means the time ran out; it is tested before the code is split.
std::optional<Key> readKeyWithin(Pc& pc, std::uint32_t milliseconds) {
    const std::optional<std::uint16_t> key = pc.waitForKeyWithin(milliseconds);
    if (!key) return std::nullopt;
    return Key{characterOf(*key), scanCodeOf(*key)};
}

}  // namespace platform
