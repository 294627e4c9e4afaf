// What a stock xterm sends for the keys the benchmarks and the tests press, in the
// modes the program it runs has set: a program that switches on application cursor
// keys (DECCKM, CSI ? 1 h, as less does through terminfo's keypad_xmit) is sent
// SS3 A for Up and SS3 H for Home, one that leaves them off CSI A and CSI H. PgUp and
// PgDn send CSI 5 ~ and CSI 6 ~ in every mode; keypad mode (DECKPAM, ESC =) changes
// only the numeric keypad, which nothing here presses, but is followed all the same.
// The modes are read from the program's output as it comes, in pieces of any size.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

enum class XtermKey { up, down, pageUp, pageDown, home, end };

class XtermModes {
public:
    // Follows the mode changes in the next bytes the program wrote.
    void noteOutput(std::string_view bytes) {
        for (const char byte : bytes) noteByte(static_cast<unsigned char>(byte));
    }
    [[nodiscard]] bool applicationCursorKeys() const { return cursorKeys; }
    [[nodiscard]] bool applicationKeypad() const { return keypad; }

    // The bytes xterm sends for the key now.
    [[nodiscard]] std::string keyBytes(XtermKey key) const {
        const std::string cursorIntroducer = cursorKeys ? "\x1bO" : "\x1b[";
        switch (key) {
        case XtermKey::up: return cursorIntroducer + 'A';
        case XtermKey::down: return cursorIntroducer + 'B';
        case XtermKey::home: return cursorIntroducer + 'H';
        case XtermKey::end: return cursorIntroducer + 'F';
        case XtermKey::pageUp: return "\x1b[5~";
        case XtermKey::pageDown: return "\x1b[6~";
        }
        return {};
    }

private:
    enum class State { ground, escape, csi, privateCsi };

    void noteByte(unsigned char byte) {
        switch (state) {
        case State::ground:
            if (byte == 0x1B) state = State::escape;
            return;
        case State::escape:
            state = State::ground;
            if (byte == '[') {
                state = State::csi;
                parameter = 0;
                setsCursorKeys = false;
            } else if (byte == '=') {
                keypad = true;
            } else if (byte == '>') {
                keypad = false;
            } else if (byte == 'c') {
                cursorKeys = keypad = false;
            } else if (byte == 0x1B) {
                state = State::escape;
            }
            return;
        case State::csi:
            // Only private modes (CSI ? ...) touch the cursor keys.
            state = byte == '?' ? State::privateCsi : State::ground;
            if (byte == 0x1B) state = State::escape;
            return;
        case State::privateCsi:
            if (byte >= '0' && byte <= '9') {
                parameter = parameter < 100000 ? parameter * 10 + (byte - '0') : parameter;
                return;
            }
            if (byte == ';') {
                setsCursorKeys = setsCursorKeys || parameter == 1;
                parameter = 0;
                return;
            }
            state = byte == 0x1B ? State::escape : State::ground;
            setsCursorKeys = setsCursorKeys || parameter == 1;
            if (setsCursorKeys && byte == 'h') cursorKeys = true;
            if (setsCursorKeys && byte == 'l') cursorKeys = false;
            return;
        }
    }

    State state = State::ground;
    int parameter = 0;
    bool setsCursorKeys = false;
    bool cursorKeys = false;
    bool keypad = false;
};

}  // namespace testing_support
