// The terminal's key decoder: what each terminal family sends for a key, and the PC's
// scan and character codes that the simulator's key table gives the same key.
#include <gtest/gtest.h>

#include <string>

#include "frontends/terminal/key_decoder.h"
#include "platform/pc_keys.h"

namespace {

using terminal::Decoded;

std::uint16_t named(const char* name) { return *platform::namedKey(name); }

TEST(TerminalDecoder, EveryFamilysSequencesGiveThePcKeys) {
    const struct {
        const char* what;
        std::string_view bytes;
        std::uint16_t key;
    } cases[] = {
        // xterm, normal and application cursor modes, and its modifier parameters.
        {"up", "\x1b[A", named("Up")},
        {"down", "\x1b[B", named("Down")},
        {"right", "\x1b[C", named("Right")},
        {"left", "\x1b[D", named("Left")},
        {"home", "\x1b[H", named("Home")},
        {"end", "\x1b[F", named("End")},
        {"app up", "\x1bOA", named("Up")},
        {"app end", "\x1bOF", named("End")},
        {"shift up", "\x1b[1;2A", named("Up")},
        {"ctrl left", "\x1b[1;5D", 0x7300},
        {"ctrl right", "\x1b[1;5C", 0x7400},
        {"ctrl home", "\x1b[1;5H", 0x7700},
        {"ctrl end", "\x1b[1;5F", 0x7500},
        {"alt up", "\x1b[1;3A", 0x9800},
        {"ctrl alt down", "\x1b[1;7B", 0xA000},
        {"meta left", "\x1b[1;9D", 0x9B00},
        {"ctrl up", "\x1b[1;5A", 0x8D00},
        {"keypad 5", "\x1b[E", 0x4C00},
        {"ins", "\x1b[2~", named("Ins")},
        {"del", "\x1b[3~", named("Del")},
        {"pgup", "\x1b[5~", named("PgUp")},
        {"pgdn", "\x1b[6~", named("PgDn")},
        {"ctrl pgup", "\x1b[5;5~", 0x8400},
        {"ctrl pgdn", "\x1b[6;5~", 0x7600},
        {"shift del", "\x1b[3;2~", named("Del")},
        {"alt ins", "\x1b[2;3~", 0xA200},
        {"F1", "\x1bOP", named("F1")},
        {"F4", "\x1bOS", named("F4")},
        {"F5", "\x1b[15~", named("F5")},
        {"F6", "\x1b[17~", named("F6")},
        {"F10", "\x1b[21~", named("F10")},
        {"F11", "\x1b[23~", named("F11")},
        {"F12", "\x1b[24~", named("F12")},
        {"shift F1", "\x1b[1;2P", named("Shift-F1")},
        {"ctrl F4", "\x1b[1;5S", named("Ctrl-F4")},
        {"alt F2", "\x1b[1;3Q", named("Alt-F2")},
        {"shift F5", "\x1b[15;2~", named("Shift-F5")},
        {"ctrl F10", "\x1b[21;5~", named("Ctrl-F10")},
        {"alt F12", "\x1b[24;3~", named("Alt-F12")},
        {"shift F1 SS3", "\x1bO2P", named("Shift-F1")},
        {"shift tab", "\x1b[Z", 0x0F00},
        // VT220 and tmux Home and End.
        {"vt home", "\x1b[1~", named("Home")},
        {"vt end", "\x1b[4~", named("End")},
        // rxvt.
        {"rxvt home", "\x1b[7~", named("Home")},
        {"rxvt end", "\x1b[8~", named("End")},
        {"rxvt F1", "\x1b[11~", named("F1")},
        {"rxvt F4", "\x1b[14~", named("F4")},
        {"rxvt shift up", "\x1b[a", named("Up")},
        {"rxvt ctrl left", "\x1bOd", 0x7300},
        {"rxvt shift pgdn", "\x1b[6$", named("PgDn")},
        {"rxvt ctrl home", "\x1b[7^", 0x7700},
        {"rxvt ctrl shift end", "\x1b[8@", 0x7500},
        {"rxvt shift F3", "\x1b[25~", named("Shift-F3")},
        {"rxvt shift F10", "\x1b[34~", named("Shift-F10")},
        {"rxvt shift F12", "\x1b[24$", named("Shift-F12")},
        {"rxvt ctrl F2", "\x1b[12^", named("Ctrl-F2")},
        {"rxvt ctrl shift F5", "\x1b[28^", named("Ctrl-F5")},
        // The Linux console.
        {"linux F1", "\x1b[[A", named("F1")},
        {"linux F5", "\x1b[[E", named("F5")},
        {"linux keypad 5", "\x1b[G", 0x4C00},
        // Alt as an Esc prefix, on characters and on whole sequences.
        {"alt l", "\x1bl", named("Alt-L")},
        {"alt M", "\x1bM", named("Alt-M")},
        {"alt p", "\x1bp", named("Alt-P")},
        {"alt 1",
         "\x1b"
         "1",
         named("Alt-1")},
        {"alt minus", "\x1b-", 0x8200},
        {"alt backspace", "\x1b\x7f", 0x0E00},
        {"alt enter", "\x1b\r", 0x1C00},
        {"esc esc up", "\x1b\x1b[A", 0x9800},
        {"esc esc F1", "\x1b\x1bOP", named("Alt-F1")},
        {"esc esc linux F2", "\x1b\x1b[[B", named("Alt-F2")},
        // Alt as the eighth bit, where the byte cannot start a UTF-8 character.
        {"meta 1", "\xb1", named("Alt-1")},
        {"meta A", "\xc1", 0x1E00},
        // Single bytes.
        {"enter", "\r", named("Enter")},
        {"tab", "\t", named("Tab")},
        {"backspace 7F", "\x7f", named("Backspace")},
        {"backspace 08", "\x08", named("Backspace")},
        {"ctrl a", "\x01", 0x1E01},
        {"ctrl c", "\x03", named("Ctrl-C")},
        {"ctrl z", "\x1a", 0x2C1A},
        {"ctrl j", "\n", 0x240A},
        {"ctrl space", std::string_view("\0", 1), named("Ctrl-2")},
        {"ctrl backslash", "\x1c", 0x2B1C},
        {"space", " ", named("Space")},
        {"F", "F", 0x2146},
        {"f", "f", 0x2166},
        {"bang", "!", 0x0221},
        {"tilde", "~", 0x297E},
        // The keypad in application mode, Num Lock on.
        {"keypad 8", "\x1bOx", named("KP8")},
        {"keypad 0", "\x1bOp", named("KP0")},
        {"keypad 2", "\x1bOr", named("KP2")},
        {"keypad enter", "\x1bOM", named("Enter")},
        {"keypad plus", "\x1bOk", 0x4E2B},
        {"keypad point", "\x1bOn", 0x532E},
        // The mouse wheel in xterm's SGR reports, with modifiers and columns past 223.
        {"wheel up", "\x1b[<64;10;5M", named("WheelUp")},
        {"wheel down", "\x1b[<65;1;1M", named("WheelDown")},
        {"ctrl shift wheel down", "\x1b[<85;300;99M", named("WheelDown")},
        {"wheel up after an Esc", "\x1b\x1b[<64;1;1M", named("WheelUp")},
        // UTF-8 characters of the PC's set come with scan code 0.
        {"e acute", "\xc3\xa9", 0x0082},
        {"box corner", "\xe2\x94\x8c", 0x00DA},
        {"pound", "\xc2\xa3", 0x009C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = terminal::decodeKey(c.bytes, terminal::More::mayFollow);
        ASSERT_EQ(decoded.result, Decoded::Result::complete);
        EXPECT_EQ(decoded.key, c.key) << std::hex << decoded.key;
        EXPECT_EQ(decoded.length, c.bytes.size());
        // A key decodes the same with more bytes behind it, as typed ahead.
        const std::string ahead = std::string(c.bytes) + "q";
        const Decoded followed = terminal::decodeKey(ahead, terminal::More::mayFollow);
        EXPECT_EQ(followed.key, c.key);
        EXPECT_EQ(followed.length, c.bytes.size());
    }
}

TEST(TerminalDecoder, IncompleteSequencesWaitOnlyWhileMoreMayCome) {
    // Each of these is the start of a longer key: partial while more may come.
    for (const std::string_view start : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1bO", "\x1b[[",
                                         "\x1b\x1b", "\x1b\x1b[", "\x1b[15", "\xc3", "\xe2\x94"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(start)));
        EXPECT_EQ(terminal::decodeKey(start, terminal::More::mayFollow).result, Decoded::Result::partial);
        // Once the wait is over, the Esc is a key of its own and the rest is read afresh.
        const Decoded cut = terminal::decodeKey(start, terminal::More::none);
        ASSERT_EQ(cut.result, Decoded::Result::complete);
        EXPECT_EQ(cut.length, 1u);
    }
    EXPECT_EQ(terminal::decodeKey("\x1b", terminal::More::none).key, named("Esc"));
    EXPECT_EQ(terminal::decodeKey("\x1b[1;5", terminal::More::none).key, named("Esc"));
    // A UTF-8 lead byte that nothing follows, or no continuation, was Alt as the eighth bit.
    EXPECT_EQ(terminal::decodeKey("\xc3", terminal::More::none).key, named("Alt-C"));
    for (const auto& [bytes, key] : {std::pair{"\xecq", "Alt-L"}, {"\xf0q", "Alt-P"}, {"\xcd\x1b", "Alt-M"}}) {
        const Decoded meta = terminal::decodeKey(bytes, terminal::More::mayFollow);
        EXPECT_EQ(meta.key, named(key)) << key;
        EXPECT_EQ(meta.length, 1u) << key;
    }
    // Esc typed twice is two Escs, not Alt-Esc.
    EXPECT_EQ(terminal::decodeKey("\x1b\x1bx", terminal::More::mayFollow).key, named("Esc"));
    EXPECT_EQ(terminal::decodeKey("\x1b\x1bx", terminal::More::mayFollow).length, 1u);
}

TEST(TerminalDecoder, TypedCharactersUnderUtf8AreTheirOwnBytes) {
    for (const std::string_view character : {"\xc3\xa9", "\xe2\x82\xac", "\xe4\xb8\xad", "\xf0\x9f\x8e\x89"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(character)));
        const Decoded decoded =
            terminal::decodeKey(std::string(character) + "q", terminal::More::mayFollow, terminal::Charset::utf8);
        ASSERT_EQ(decoded.result, Decoded::Result::complete);
        EXPECT_EQ(decoded.key, platform::keyCode(0, static_cast<std::uint8_t>(character[0])));
        EXPECT_EQ(decoded.length, character.size());
        EXPECT_EQ(std::string_view(decoded.typed, decoded.typedBytes), character);
        // Cut short, it waits for the rest as under CP437.
        EXPECT_EQ(terminal::decodeKey(character.substr(0, character.size() - 1), terminal::More::mayFollow,
                                      terminal::Charset::utf8)
                      .result,
                  Decoded::Result::partial);
    }
    // Under CP437 é is the PC's byte, one key.
    const Decoded pc = terminal::decodeKey("\xc3\xa9", terminal::More::mayFollow, terminal::Charset::cp437);
    EXPECT_EQ(pc.key, 0x0082);
    EXPECT_EQ(pc.typedBytes, 0u);
    // Keys that are no typed character stay as they were: ASCII, Alt as the eighth bit,
    // a C1 control.
    const Decoded letter = terminal::decodeKey("e", terminal::More::mayFollow, terminal::Charset::utf8);
    EXPECT_EQ(letter.key, *platform::keyForCharacter('e'));
    EXPECT_EQ(letter.typedBytes, 0u);
    EXPECT_EQ(terminal::decodeKey("\xecq", terminal::More::mayFollow, terminal::Charset::utf8).key, named("Alt-L"));
    EXPECT_EQ(terminal::decodeKey("\xc2\x85", terminal::More::mayFollow, terminal::Charset::utf8).result,
              Decoded::Result::none);

    // The character forms of modifyOtherKeys and CSI u type the same bytes; with Alt or
    // Ctrl they are no character, under either charset.
    const struct {
        std::string_view sequence, typed;
    } forms[] = {{"\x1b[233u", "\xc3\xa9"},
                 {"\x1b[201;2u", "\xc3\x89"},
                 {"\x1b[27;2;8364~", "\xe2\x82\xac"},
                 {"\x1b[128512u", "\xf0\x9f\x98\x80"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(testing::PrintToString(std::string(form.sequence)));
        const Decoded decoded = terminal::decodeKey(form.sequence, terminal::More::mayFollow, terminal::Charset::utf8);
        ASSERT_EQ(decoded.result, Decoded::Result::complete);
        EXPECT_EQ(decoded.length, form.sequence.size());
        EXPECT_EQ(std::string_view(decoded.typed, decoded.typedBytes), form.typed);
        EXPECT_EQ(decoded.key, platform::keyCode(0, static_cast<std::uint8_t>(form.typed[0])));
    }
    for (const std::string_view noCharacter : {"\x1b[233;3u", "\x1b[27;5;233~", "\x1b[55296u", "\x1b[133u"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(noCharacter)));
        const Decoded decoded = terminal::decodeKey(noCharacter, terminal::More::mayFollow, terminal::Charset::utf8);
        EXPECT_EQ(decoded.result, Decoded::Result::none);
        EXPECT_EQ(decoded.length, noCharacter.size());
    }
}

TEST(TerminalDecoder, WhatIsNoKeyIsDroppedWhole) {
    const struct {
        const char* what;
        std::string_view bytes;
        std::size_t dropped;
    } cases[] = {
        {"unknown CSI", "\x1b[99~x", 5},
        {"mouse click", "\x1b[<0;1;2Mx", 9},
        {"mouse let go", "\x1b[<0;1;2mx", 9},
        {"wheel let go", "\x1b[<64;1;2mx", 10},
        {"wheel sideways", "\x1b[<66;1;2Mx", 10},
        {"mouse moved", "\x1b[<35;1;2Mx", 10},
        {"report of two fields", "\x1b[<64;1Mx", 8},
        {"report with a field empty", "\x1b[<64;;2Mx", 9},
        {"report of four fields", "\x1b[<64;1;2;3Mx", 12},
        {"report with a huge field", "\x1b[<6400000000;1;2Mx", 18},
        {"unknown SS3", "\x1bOzx", 3},
        {"C1 byte", "\x9bx", 1},
        {"euro sign, not in the set", "\xe2\x82\xacx", 3},
        {"runaway CSI", "\x1b[11111111111111111111111111111111", 24},
        // Parameters far past an int's range: no key, and no overflow on the way.
        {"eleven-digit code", "\x1b[99999999999~x", 14},
        {"ten digits that wrap to 2", "\x1b[4294967298~x", 13},
        {"eleven-digit modifier", "\x1b[1;99999999999Ax", 16},
        {"long code then modifier", "\x1b[2147483648;5~x", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = terminal::decodeKey(c.bytes, terminal::More::mayFollow);
        ASSERT_EQ(decoded.result, Decoded::Result::none);
        EXPECT_EQ(decoded.length, c.dropped);
    }
}

}  // namespace
