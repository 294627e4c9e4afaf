// The terminal key table and its decoder.
#include "frontends/terminal/key_decoder.h"

#include <string>

#include "platform/pc_keys.h"

namespace terminal {

namespace {

using platform::keyCode;
namespace scan = platform::scan;

struct Sequence {
    std::string_view bytes;
    std::uint16_t key;
};

constexpr Sequence sequences[] = {
    // xterm and most emulators in normal cursor mode.
    {"\x1b[A", keyCode(scan::up, 0)}, {"\x1b[B", keyCode(scan::down, 0)},
    {"\x1b[C", keyCode(scan::right, 0)}, {"\x1b[D", keyCode(scan::left, 0)},
    {"\x1b[H", keyCode(scan::home, 0)}, {"\x1b[F", keyCode(scan::end, 0)},
    // The same in application cursor mode.
    {"\x1bOA", keyCode(scan::up, 0)}, {"\x1bOB", keyCode(scan::down, 0)},
    {"\x1bOC", keyCode(scan::right, 0)}, {"\x1bOD", keyCode(scan::left, 0)},
    {"\x1bOH", keyCode(scan::home, 0)}, {"\x1bOF", keyCode(scan::end, 0)},
    // VT220-style editing keys; 1 and 4 are Home and End on the Linux console and in tmux.
    {"\x1b[1~", keyCode(scan::home, 0)}, {"\x1b[2~", keyCode(scan::insert, 0)},
    {"\x1b[3~", keyCode(scan::del, 0)}, {"\x1b[4~", keyCode(scan::end, 0)},
    {"\x1b[5~", keyCode(scan::pageUp, 0)}, {"\x1b[6~", keyCode(scan::pageDown, 0)},
    {"\x1b[7~", keyCode(scan::home, 0)}, {"\x1b[8~", keyCode(scan::end, 0)},
    // Function keys: F1 to F4 as SS3 (xterm) or CSI 11~ to 14~ (rxvt), F5 up as CSI n~.
    {"\x1bOP", keyCode(0x3B, 0)}, {"\x1bOQ", keyCode(0x3C, 0)},
    {"\x1bOR", keyCode(0x3D, 0)}, {"\x1bOS", keyCode(0x3E, 0)},
    {"\x1b[11~", keyCode(0x3B, 0)}, {"\x1b[12~", keyCode(0x3C, 0)},
    {"\x1b[13~", keyCode(0x3D, 0)}, {"\x1b[14~", keyCode(0x3E, 0)},
    {"\x1b[15~", keyCode(0x3F, 0)}, {"\x1b[17~", keyCode(0x40, 0)},
    {"\x1b[18~", keyCode(0x41, 0)}, {"\x1b[19~", keyCode(0x42, 0)},
    {"\x1b[20~", keyCode(0x43, 0)}, {"\x1b[21~", keyCode(0x44, 0)},
    {"\x1b[23~", keyCode(scan::f11, 0)}, {"\x1b[24~", keyCode(scan::f12, 0)},
    // The Linux console's F1 to F5.
    {"\x1b[[A", keyCode(0x3B, 0)}, {"\x1b[[B", keyCode(0x3C, 0)}, {"\x1b[[C", keyCode(0x3D, 0)},
    {"\x1b[[D", keyCode(0x3E, 0)}, {"\x1b[[E", keyCode(0x3F, 0)},
    // Shift with F1 to F4 in xterm.
    {"\x1b[1;2P", keyCode(0x54, 0)}, {"\x1b[1;2Q", keyCode(0x55, 0)},
    {"\x1b[1;2R", keyCode(0x56, 0)}, {"\x1b[1;2S", keyCode(0x57, 0)},
    // Keys that send one control byte.
    {"\r", keyCode(scan::enter, 0x0D)}, {"\n", keyCode(scan::enter, 0x0D)},
    {"\t", keyCode(scan::tab, 0x09)}, {"\x7f", keyCode(scan::backspace, 0x08)},
    {"\x08", keyCode(scan::backspace, 0x08)}, {"\x1b", keyCode(scan::esc, 0x1B)},
    // Shifted arrows (xterm) act as the arrows, as on the PC.
    {"\x1b[1;2A", keyCode(scan::up, 0)}, {"\x1b[1;2B", keyCode(scan::down, 0)},
    {"\x1b[1;2C", keyCode(scan::right, 0)}, {"\x1b[1;2D", keyCode(scan::left, 0)},
    // Keypad keys in application keypad mode.
    {"\x1bOM", keyCode(scan::enter, 0x0D)}, {"\x1b[E", keyCode(0x4C, 0)},
    {"\x1b[G", keyCode(0x4C, 0)}, {"\x1b[Z", keyCode(scan::tab, 0)},
    {"\x1b[2;2~", keyCode(scan::insert, 0)},
};

// The PC code of a byte typed on its own: a character with its key's scan code, or a
// control letter with the letter's scan code.
std::uint16_t singleByteKey(std::uint8_t byte) {
    if (const auto key = platform::keyForCharacter(byte)) return *key;
    if (byte >= 0x01 && byte <= 0x1A) {
        const auto letter = platform::keyForCharacter(static_cast<std::uint8_t>('a' + byte - 1));
        return keyCode(platform::scanCodeOf(*letter), byte);
    }
    if (byte == 0x00) return keyCode(0x03, 0x00);  // Ctrl-2, Ctrl-Space
    // Other bytes (from 80h up) have no key of their own on the PC; they arrive with
    // scan code 0, as the keyboard BIOS delivers Alt-keypad characters.
    return keyCode(0, byte);
}

}  // namespace

Decoded decodeKey(std::string_view bytes, bool moreMayFollow) {
    if (bytes.empty()) return {Decoded::Result::none};
    const Sequence* best = nullptr;
    bool longerPossible = false;
    for (const Sequence& sequence : sequences) {
        if (bytes.substr(0, sequence.bytes.size()) == sequence.bytes) {
            if (best == nullptr || sequence.bytes.size() > best->bytes.size()) best = &sequence;
        } else if (sequence.bytes.substr(0, bytes.size()) == bytes) {
            longerPossible = true;
        }
    }
    if (longerPossible && moreMayFollow) return {Decoded::Result::partial};
    if (best != nullptr && best->bytes.size() > 1) return {Decoded::Result::complete, best->key, best->bytes.size()};

    if (static_cast<std::uint8_t>(bytes[0]) == 0x1B && bytes.size() > 1 && static_cast<std::uint8_t>(bytes[1]) != 0x1B) {
        // Esc before a letter or digit is how terminals send Alt with that key.
        const auto key = platform::namedKey(std::string("Alt-") + bytes[1]);
        if (key) return {Decoded::Result::complete, *key, 2};
    }
    if (best != nullptr) return {Decoded::Result::complete, best->key, 1};
    return {Decoded::Result::complete, singleByteKey(static_cast<std::uint8_t>(bytes[0])), 1};
}

}  // namespace terminal
