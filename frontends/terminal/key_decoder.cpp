// The terminal key decoder: CSI and SS3 sequences are parsed by their parameters and
// final byte, so every modifier form of a key is one rule instead of one table row.
#include "frontends/terminal/key_decoder.h"

#include <optional>
#include <string>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "platform/utf8.h"

namespace terminal {

namespace {

using platform::keyCode;
using Result = Decoded::Result;

using platform::ascii::escape;
// Longer than any key's sequence; a CSI that runs on past this is dropped.
constexpr std::size_t longestSequence = 24;

enum class Modifier { none, shift, ctrl, alt };

// The stronger of two modifiers, as the keyboard BIOS ranks them: Alt, then Ctrl, then Shift.
Modifier stronger(Modifier a, Modifier b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8.
Modifier modifierOfParameter(int parameter) {
    if (parameter < 2) return Modifier::none;
    const int bits = parameter - 1;
    if (bits & (2 | 8)) return Modifier::alt;
    if (bits & 4) return Modifier::ctrl;
    return Modifier::shift;
}

// A key of the cursor and editing pads: Shift gives its plain code on the PC's grey keys.
struct PadKey {
    std::uint8_t plain, ctrl, alt;
};
namespace scan = platform::scan;
// The keypad's 5 has no Alt code of its own.
constexpr PadKey upKey{scan::up, scan::ctrlUp, scan::altUp}, downKey{scan::down, scan::ctrlDown, scan::altDown},
    leftKey{scan::left, scan::ctrlLeft, scan::altLeft}, rightKey{scan::right, scan::ctrlRight, scan::altRight},
    homeKey{scan::home, scan::ctrlHome, scan::altHome}, endKey{scan::end, scan::ctrlEnd, scan::altEnd},
    pageUpKey{scan::pageUp, scan::ctrlPageUp, scan::altPageUp},
    pageDownKey{scan::pageDown, scan::ctrlPageDown, scan::altPageDown},
    insertKey{scan::insert, scan::ctrlInsert, scan::altInsert}, deleteKey{scan::del, scan::ctrlDel, scan::altDel},
    centreKey{scan::centre, scan::ctrlCentre, scan::centre};

std::uint16_t padKey(PadKey key, Modifier modifier) {
    switch (modifier) {
    case Modifier::ctrl: return keyCode(key.ctrl, 0);
    case Modifier::alt: return keyCode(key.alt, 0);
    default: return keyCode(key.plain, 0);
    }
}

std::uint16_t functionKey(int number, Modifier modifier) {
    static constexpr const char* prefixes[] = {"F", "Shift-F", "Ctrl-F", "Alt-F"};
    const std::string name = prefixes[static_cast<int>(modifier)] + std::to_string(number);
    return *platform::namedKey(name);
}

Decoded complete(std::uint16_t key, std::size_t length) { return {Result::complete, key, length}; }
Decoded dropped(std::size_t length) { return {Result::none, 0, length}; }
Decoded partial() { return {Result::partial, 0, 0}; }

// A character typed under UTF-8: its bytes, each a key of its own, the first one the key.
Decoded typedCharacter(std::string_view character, std::size_t length) {
    Decoded decoded = complete(keyCode(0, static_cast<std::uint8_t>(character[0])), length);
    decoded.typedBytes = character.size();
    character.copy(decoded.typed, character.size());
    return decoded;
}

// Alt with a key that types the character: letters and digits as in the key table, the
// other characters with their key's scan code and no character.
std::optional<std::uint16_t> altKeyOf(std::uint8_t character) {
    if (character == ' ') return keyCode(scan::space, ' ');
    if (character == '-') return keyCode(scan::altMinus, 0);
    if (character == '=') return keyCode(scan::altEquals, 0);
    if (const auto named = platform::namedKey(std::string("Alt-") + static_cast<char>(character))) return named;
    if (const auto typed = platform::keyForCharacter(character)) return keyCode(platform::scanCodeOf(*typed), 0);
    return std::nullopt;
}

// The PC key of one control byte or printable ASCII character.
std::optional<std::uint16_t> singleByteKey(std::uint8_t byte) {
    switch (byte) {
    case platform::ascii::nul: return keyCode(platform::scanCodeOfTyped('2'), 0x00);  // Ctrl-Space and Ctrl-2
    case platform::ascii::backspace:
    case platform::ascii::del: return keyCode(scan::backspace, platform::ascii::backspace);
    case 0x1C: return keyCode(platform::scanCodeOfTyped('\\'), 0x1C);  // Ctrl-backslash
    case 0x1D: return keyCode(platform::scanCodeOfTyped(']'), 0x1D);   // Ctrl-]
    case 0x1E: return keyCode(platform::scanCodeOfTyped('6'), 0x1E);   // Ctrl-6
    case 0x1F: return keyCode(platform::scanCodeOfTyped('-'), 0x1F);   // Ctrl-minus
    default: break;
    }
    if (const auto key = platform::keyForCharacter(byte)) return key;
    if (byte >= 0x01 && byte <= 0x1A) {
        const auto letter = platform::keyForCharacter(static_cast<std::uint8_t>('a' + byte - 1));
        return keyCode(platform::scanCodeOf(*letter), byte);
    }
    return std::nullopt;
}

// The key of a CSI n ~ code (VT220, xterm, rxvt and the Linux console), or 0.
std::uint16_t tildeKey(int code, Modifier modifier) {
    switch (code) {
    case 1:
    case 7: return padKey(homeKey, modifier);
    case 2: return padKey(insertKey, modifier);
    case 3: return padKey(deleteKey, modifier);
    case 4:
    case 8: return padKey(endKey, modifier);
    case 5: return padKey(pageUpKey, modifier);
    case 6: return padKey(pageDownKey, modifier);
    default: break;
    }
    // F1-F5 as rxvt sends them, F6-F12, then the codes that rxvt and the Linux console
    // send for Shift with F3-F10 (F13-F20 of a VT220).
    static constexpr struct {
        int code, number;
        bool shifted;
    } functions[] = {
        {11, 1, false},  {12, 2, false},  {13, 3, false}, {14, 4, false}, {15, 5, false},
        {17, 6, false},  {18, 7, false},  {19, 8, false}, {20, 9, false}, {21, 10, false},
        {23, 11, false}, {24, 12, false}, {25, 3, true},  {26, 4, true},  {28, 5, true},
        {29, 6, true},   {31, 7, true},   {32, 8, true},  {33, 9, true},  {34, 10, true},
    };
    for (const auto& entry : functions)
        if (entry.code == code)
            return functionKey(entry.number, entry.shifted ? stronger(modifier, Modifier::shift) : modifier);
    return 0;
}

// Parameters of a CSI: the first and the second number, 1 when absent.
struct Parameters {
    int first = 1, second = 1;
    bool valid = true;
};

Parameters parseParameters(std::string_view text) {
    Parameters parameters;
    int index = 0, value = 0;
    bool any = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // No key's parameter has more than four digits. A longer one stops growing
            // once past that, so a run of digits of any length (a paste, a program
            // writing to the terminal) stays well inside an int.
            if (value <= 9999) value = value * 10 + (c - '0');
            any = true;
            if (value > 9999) parameters.valid = false;
        } else if (c == ';' || c == ':') {
            if (index == 0 && any) parameters.first = value;
            if (index == 1 && any) parameters.second = value;
            ++index;
            value = 0;
            any = false;
        } else {
            parameters.valid = false;
        }
    }
    if (index == 0 && any) parameters.first = value;
    if (index == 1 && any) parameters.second = value;
    if (index > 1) parameters.valid = false;
    return parameters;
}

// The key of a character code as xterm's modifyOtherKeys (CSI 27 ; m ; c ~) and the
// CSI c ; m u form (kitty, foot, fixterms) report it, with its modifiers; 0 when the PC
// has no such key.
std::uint16_t characterKey(int code, Modifier modifier) {
    switch (code) {
    case escape: return keyCode(scan::esc, escape);
    case platform::ascii::carriageReturn:
        if (modifier == Modifier::alt) return keyCode(scan::enter, 0);
        return modifier == Modifier::ctrl ? keyCode(scan::enter, platform::ascii::lineFeed)
                                          : keyCode(scan::enter, platform::ascii::carriageReturn);
    case platform::ascii::tab:
        if (modifier == Modifier::alt) return keyCode(scan::altTab, 0);
        return modifier == Modifier::shift ? keyCode(scan::tab, 0) : keyCode(scan::tab, platform::ascii::tab);
    case platform::ascii::backspace:
    case platform::ascii::del:
        return modifier == Modifier::alt ? keyCode(scan::backspace, 0)
                                         : keyCode(scan::backspace, platform::ascii::backspace);
    default: break;
    }
    if (code >= 0x20 && code <= 0x7E) {
        auto character = static_cast<std::uint8_t>(code);
        if (modifier == Modifier::alt) return altKeyOf(character).value_or(0);
        if (modifier == Modifier::ctrl) {
            if (character == ' ') return *singleByteKey(0);
            if ((character >= '@' && character <= '_') || (character >= 'a' && character <= 'z'))
                return singleByteKey(static_cast<std::uint8_t>(character & 0x1F)).value_or(0);
            return 0;
        }
        // A shifted letter may come as its unshifted code with Shift.
        if (modifier == Modifier::shift && character >= 'a' && character <= 'z')
            character = static_cast<std::uint8_t>(character - 0x20);
        return singleByteKey(character).value_or(0);
    }
    if (code >= 0xA0 && code < 0x110000 && (code < 0xD800 || code > 0xDFFF) &&
        (modifier == Modifier::none || modifier == Modifier::shift)) {
        char encoded[platform::utf8MaxLength];
        const std::size_t length = platform::writeUtf8(static_cast<char32_t>(code), encoded);
        const std::string_view character(encoded, length);
        std::size_t position = 0;
        const auto byte = platform::cp437Byte(character, position);
        if (byte && position == length && *byte >= 0x80) return keyCode(0, *byte);
    }
    return 0;
}

// The parameters of the two character forms: up to three fields separated by ";", each
// of numbers separated by ":", of which the first counts (the second, in the modifier
// field, is the kind of event: 1 press, 2 repeat, 3 release).
struct CharacterParameters {
    int fields[3] = {1, 1, 1};
    int event = 1;
    int count = 0;
    bool valid = true;
};

CharacterParameters parseCharacterParameters(std::string_view text) {
    CharacterParameters parameters;
    int field = 0, part = 0, value = 0;
    bool any = false;
    const auto store = [&] {
        if (!any) return;
        if (part == 0) parameters.fields[field] = value;
        if (field == 1 && part == 1) parameters.event = value;
    };
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (value > 0x10FFFF) parameters.valid = false;
            else value = value * 10 + (c - '0');
            any = true;
        } else if (c == ':' || c == ';') {
            store();
            if (c == ';') {
                if (++field > 2) {
                    parameters.valid = false;
                    return parameters;
                }
                part = 0;
            } else {
                ++part;
            }
            value = 0;
            any = false;
        } else {
            parameters.valid = false;
        }
    }
    store();
    parameters.count = text.empty() ? 0 : field + 1;
    return parameters;
}

// The modifiers of the CSI c ; m u form: 1 plus Shift 1, Alt 2, Ctrl 4, Super 8, Hyper
// 16, Meta 32; the lock keys (64, 128) change nothing.
Modifier modifierOfFlags(int parameter) {
    if (parameter < 2) return Modifier::none;
    const int bits = parameter - 1;
    if (bits & (2 | 32)) return Modifier::alt;
    if (bits & 4) return Modifier::ctrl;
    if (bits & 1) return Modifier::shift;
    return Modifier::none;
}

// CSI c ; m u and CSI 27 ; m ; c ~ at bytes whose final byte is at end; dropped when the
// key is released or not one the PC has. Under UTF-8 a character from A0h up, plain or
// shifted, is typed as its UTF-8 bytes, as when the terminal sends it as UTF-8 itself.
Decoded decodeCharacterForm(std::string_view bytes, std::size_t end, Modifier prefix, Charset typed) {
    const std::size_t length = end + 1;
    const CharacterParameters parameters = parseCharacterParameters(bytes.substr(2, end - 2));
    if (!parameters.valid || parameters.event == 3) return dropped(length);
    int code = 0;
    Modifier modifier = prefix;
    if (bytes[end] == 'u') {
        if (parameters.count < 1) return dropped(length);
        code = parameters.fields[0];
        modifier = stronger(prefix, modifierOfFlags(parameters.fields[1]));
    } else {
        if (parameters.count != 3 || parameters.fields[0] != 27) return dropped(length);
        code = parameters.fields[2];
        modifier = stronger(prefix, modifierOfParameter(parameters.fields[1]));
    }
    const bool typesCharacter = modifier == Modifier::none || modifier == Modifier::shift;
    if (typed == Charset::utf8 && typesCharacter && code >= 0xA0 && code < 0x110000 &&
        (code < 0xD800 || code > 0xDFFF)) {
        char encoded[platform::utf8MaxLength];
        const std::size_t encodedLength = platform::writeUtf8(static_cast<char32_t>(code), encoded);
        return typedCharacter(std::string_view(encoded, encodedLength), length);
    }
    const std::uint16_t key = characterKey(code, modifier);
    return key == 0 ? dropped(length) : complete(key, length);
}

// An SGR mouse report, CSI < button ; column ; row and M (pressed) or m (let go), from
// the parameters on: the wheel turned up or down (buttons 64 and 65, with any
// modifiers), every other report dropped.
Decoded decodeMouseReport(std::string_view parameters, char final, std::size_t length) {
    int fields[3] = {0, 0, 0};
    int field = 0;
    bool digits = false;
    for (const char c : parameters) {
        if (c == ';') {
            if (!digits || ++field > 2) return dropped(length);
            digits = false;
        } else if (c >= '0' && c <= '9') {
            // The length of the sequence bounds the digits; the value only needs to stay
            // above the buttons'.
            if (fields[field] < 100000) fields[field] = fields[field] * 10 + (c - '0');
            digits = true;
        } else {
            return dropped(length);
        }
    }
    if (field != 2 || !digits || final != 'M') return dropped(length);
    // Bits 2 to 4 are Shift, Meta and Ctrl; 64 marks the wheel, whose low bits say which way.
    const int button = fields[0] & ~(4 | 8 | 16);
    if (button == 64) return complete(keyCode(platform::scan::wheelUp, 0), length);
    if (button == 65) return complete(keyCode(platform::scan::wheelDown, 0), length);
    return dropped(length);
}

// The CSI sequence at bytes (which start with ESC [); prefix is Alt when an extra Esc
// stood before it.
Decoded decodeCsi(std::string_view bytes, Modifier prefix, Charset typed) {
    if (bytes.size() < 3) return partial();
    if (bytes[2] == '[') {
        // The Linux console's F1 to F5.
        if (bytes.size() < 4) return partial();
        if (bytes[3] >= 'A' && bytes[3] <= 'E') return complete(functionKey(bytes[3] - 'A' + 1, prefix), 4);
        return dropped(4);
    }
    std::size_t end = 2;
    while (end < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[end]);
        // rxvt ends its Shift forms with "$", which ECMA-48 counts as an intermediate.
        if ((byte >= 0x40 && byte <= 0x7E) || byte == '$') break;
        if (byte < 0x20 || byte > 0x3F) return dropped(end);  // not a sequence after all
        if (++end >= longestSequence) return dropped(end);
    }
    if (end >= bytes.size()) return partial();
    const char final = bytes[end];
    const std::size_t length = end + 1;
    if (bytes[2] == '<' && (final == 'M' || final == 'm'))
        return decodeMouseReport(bytes.substr(3, end - 3), final, length);
    if (final == 'u' || (final == '~' && bytes.substr(2, 3) == "27;"))
        return decodeCharacterForm(bytes, end, prefix, typed);
    const Parameters parameters = parseParameters(bytes.substr(2, end - 2));
    if (!parameters.valid) return dropped(length);
    const Modifier modifier = stronger(prefix, modifierOfParameter(parameters.second));
    const bool plainFirst = parameters.first == 1;

    switch (final) {
    case 'A': return plainFirst ? complete(padKey(upKey, modifier), length) : dropped(length);
    case 'B': return plainFirst ? complete(padKey(downKey, modifier), length) : dropped(length);
    case 'C': return plainFirst ? complete(padKey(rightKey, modifier), length) : dropped(length);
    case 'D': return plainFirst ? complete(padKey(leftKey, modifier), length) : dropped(length);
    case 'H': return plainFirst ? complete(padKey(homeKey, modifier), length) : dropped(length);
    case 'F': return plainFirst ? complete(padKey(endKey, modifier), length) : dropped(length);
    case 'E':
    case 'G': return plainFirst ? complete(padKey(centreKey, modifier), length) : dropped(length);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        // xterm's F1 to F4 with a modifier; without one they come as SS3.
        if (plainFirst && end > 2) return complete(functionKey(final - 'P' + 1, modifier), length);
        return dropped(length);
    case 'Z': return complete(keyCode(scan::tab, 0), length);                             // Shift-Tab
    case 'a': return complete(padKey(upKey, stronger(prefix, Modifier::shift)), length);  // rxvt Shift forms
    case 'b': return complete(padKey(downKey, stronger(prefix, Modifier::shift)), length);
    case 'c': return complete(padKey(rightKey, stronger(prefix, Modifier::shift)), length);
    case 'd': return complete(padKey(leftKey, stronger(prefix, Modifier::shift)), length);
    case '~':
    case '$':
    case '^':
    case '@': {
        Modifier suffix = Modifier::none;
        if (final == '$') suffix = Modifier::shift;
        if (final == '^' || final == '@') suffix = Modifier::ctrl;
        // rxvt's Ctrl with Shift on F3-F10 comes out as Ctrl with the F-key.
        const std::uint16_t key = tildeKey(parameters.first, stronger(modifier, suffix));
        return key == 0 ? dropped(length) : complete(key, length);
    }
    default: return dropped(length);
    }
}

// The SS3 sequence at bytes (which start with ESC O): application cursor keys, F1-F4,
// rxvt's Ctrl arrows and the keypad in application mode.
Decoded decodeSs3(std::string_view bytes, Modifier prefix) {
    std::size_t end = 2;
    int parameter = 1;
    // Some terminals put a modifier digit between O and the final byte.
    if (end < bytes.size() && bytes[end] >= '1' && bytes[end] <= '9') parameter = bytes[end++] - '0';
    if (end >= bytes.size()) return partial();
    const Modifier modifier = stronger(prefix, modifierOfParameter(parameter));
    const char final = bytes[end];
    const std::size_t length = end + 1;
    switch (final) {
    case 'A': return complete(padKey(upKey, modifier), length);
    case 'B': return complete(padKey(downKey, modifier), length);
    case 'C': return complete(padKey(rightKey, modifier), length);
    case 'D': return complete(padKey(leftKey, modifier), length);
    case 'H': return complete(padKey(homeKey, modifier), length);
    case 'F': return complete(padKey(endKey, modifier), length);
    case 'E': return complete(padKey(centreKey, modifier), length);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return complete(functionKey(final - 'P' + 1, modifier), length);
    case 'a': return complete(padKey(upKey, stronger(modifier, Modifier::ctrl)), length);
    case 'b': return complete(padKey(downKey, stronger(modifier, Modifier::ctrl)), length);
    case 'c': return complete(padKey(rightKey, stronger(modifier, Modifier::ctrl)), length);
    case 'd': return complete(padKey(leftKey, stronger(modifier, Modifier::ctrl)), length);
    default: break;
    }
    // The keypad with Num Lock on: each character with its keypad key's scan code.
    static constexpr struct {
        char final;
        std::uint16_t key;
    } keypad[] = {
        {'p', keyCode(scan::insert, '0')},
        {'q', keyCode(scan::end, '1')},
        {'r', keyCode(scan::down, '2')},
        {'s', keyCode(scan::pageDown, '3')},
        {'t', keyCode(scan::left, '4')},
        {'u', keyCode(scan::centre, '5')},
        {'v', keyCode(scan::right, '6')},
        {'w', keyCode(scan::home, '7')},
        {'x', keyCode(scan::up, '8')},
        {'y', keyCode(scan::pageUp, '9')},
        {'n', keyCode(scan::del, '.')},
        {'M', keyCode(scan::enter, 0x0D)},
        {'j', keyCode(scan::keypadStar, '*')},
        {'k', keyCode(scan::keypadPlus, '+')},
        {'l', keyCode(platform::scanCodeOfTyped(','), ',')},
        {'m', keyCode(scan::keypadMinus, '-')},
        {'o', keyCode(platform::scanCodeOfTyped('/'), '/')},
        {'X', keyCode(platform::scanCodeOfTyped('='), '=')},
    };
    for (const auto& entry : keypad)
        if (entry.final == final) return complete(entry.key, length);
    return dropped(length);
}

// A byte from 80h up: a UTF-8 character of the PC's set, or Alt with the byte's low
// seven bits where it cannot start one (terminals that send Alt as the eighth bit).
Decoded decodeHighByte(std::string_view bytes, More more, Charset typed) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead < 0xA0) return dropped(1);  // C1 controls: no key sends them
    const platform::Utf8Read read = platform::readUtf8(bytes, 0);
    if (read.form == platform::Utf8Form::cutShort && more == More::mayFollow) return partial();
    // C1 controls (U+0080 to U+009F) are no character a key types.
    if (read.form == platform::Utf8Form::character && typed == Charset::utf8 && read.codePoint >= 0xA0)
        return typedCharacter(bytes.substr(0, read.length), read.length);
    if (read.form == platform::Utf8Form::character) {
        const std::string_view character = bytes.substr(0, read.length);
        std::size_t position = 0;
        const auto byte = platform::cp437Byte(character, position);
        if (byte && position == character.size() && *byte >= 0x80) return complete(keyCode(0, *byte), read.length);
        return dropped(read.length);  // a character the PC's set does not have
    }
    const auto seven = static_cast<std::uint8_t>(lead & 0x7F);
    if (seven == 0x7F) return complete(keyCode(scan::backspace, 0), 1);
    if (const auto key = altKeyOf(seven)) return complete(*key, 1);
    return dropped(1);
}

// What follows an Esc that does not start a CSI or SS3 sequence.
Decoded decodeAltPrefix(std::string_view bytes, More more, Charset typed) {
    const auto next = static_cast<std::uint8_t>(bytes[1]);
    if (next == escape) {
        // Esc before a whole sequence is Alt with its key; Esc Esc alone is two Escs.
        if (bytes.size() < 3) {
            if (more == More::mayFollow) return partial();
            return complete(keyCode(scan::esc, escape), 1);
        }
        if (bytes[2] == '[' || bytes[2] == 'O') {
            const std::string_view inner = bytes.substr(1);
            const Decoded decoded =
                bytes[2] == '[' ? decodeCsi(inner, Modifier::alt, typed) : decodeSs3(inner, Modifier::alt);
            if (decoded.result == Result::partial && more == More::mayFollow) return partial();
            if (decoded.result == Result::complete) return complete(decoded.key, decoded.length + 1);
        }
        return complete(keyCode(scan::esc, escape), 1);
    }
    switch (next) {
    case platform::ascii::backspace:
    case platform::ascii::del: return complete(keyCode(scan::backspace, 0), 2);
    case platform::ascii::carriageReturn: return complete(keyCode(scan::enter, 0), 2);
    case 0x09: return complete(keyCode(scan::altTab, 0), 2);
    default: break;
    }
    if (next >= 0x20 && next <= 0x7E)
        if (const auto key = altKeyOf(next)) return complete(*key, 2);
    return complete(keyCode(scan::esc, escape), 1);
}

}  // namespace

Decoded decodeKey(std::string_view bytes, More more, Charset typed) {
    if (bytes.empty()) return {Result::none, 0, 0};
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first >= 0x80) return decodeHighByte(bytes, more, typed);
    if (first != escape) {
        const auto key = singleByteKey(first);
        return key ? complete(*key, 1) : dropped(1);
    }
    if (bytes.size() == 1) return more == More::mayFollow ? partial() : complete(keyCode(scan::esc, escape), 1);
    if (bytes[1] == '[' || bytes[1] == 'O') {
        const Decoded decoded =
            bytes[1] == '[' ? decodeCsi(bytes, Modifier::none, typed) : decodeSs3(bytes, Modifier::none);
        if (decoded.result != Result::partial) return decoded;
        if (more == More::mayFollow) return decoded;
        // Cut off: the Esc was typed on its own, and what follows it is read afresh.
        return complete(keyCode(scan::esc, escape), 1);
    }
    return decodeAltPrefix(bytes, more, typed);
}

}  // namespace terminal
