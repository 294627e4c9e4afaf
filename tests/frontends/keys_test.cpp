// Keys by name, the simulator's key scripts and the terminal's key decoder.
#include <gtest/gtest.h>

#include "frontends/sim/key_script.h"
#include "frontends/terminal/key_decoder.h"
#include "platform/pc_keys.h"

namespace {

using sim::ScriptStep;

// The members after the code are left out of the braces and take their defaults; only the pause
// and shell steps below fill them in.
ScriptStep key(std::uint16_t code) { return {ScriptStep::Kind::key, code}; }

// Each code holds a scan code in the high byte and a character in the low byte, as the keyboard
// BIOS gives them: Esc is 011Bh, scan code 01h and character 1Bh. A key without a character has
// 00h below, which is how Up (4800h) differs from KP8 (4838h). A modifier may change only the
// character, as in Shift-a (1E41h), or the scan code too, as in Alt-1 (7800h against 0221h for
// Shift-1).
TEST(PcKeys, NamesGiveTheKeyboardBiosCodes) {
    const struct {
        const char* name;
        std::uint16_t code;
    } cases[] = {
        {"Esc", 0x011B},       {"Enter", 0x1C0D},     {"Space", 0x3920},    {"Tab", 0x0F09},
        {"Backspace", 0x0E08}, {"Up", 0x4800},        {"Down", 0x5000},     {"Left", 0x4B00},
        {"Right", 0x4D00},     {"Home", 0x4700},      {"End", 0x4F00},      {"PgUp", 0x4900},
        {"PgDn", 0x5100},      {"Ins", 0x5200},       {"Del", 0x5300},      {"F1", 0x3B00},
        {"F10", 0x4400},       {"F11", 0x8500},       {"F12", 0x8600},      {"Shift-F1", 0x5400},
        {"Ctrl-F10", 0x6700},  {"Alt-F12", 0x8C00},   {"Alt-L", 0x2600},    {"Alt-m", 0x3200},
        {"Ctrl-C", 0x2E03},    {"Shift-a", 0x1E41},   {"Shift-1", 0x0221},  {"Alt-1", 0x7800},
        {"Alt-0", 0x8100},     {"Ctrl-2", 0x0300},    {"KP8", 0x4838},      {"KP2", 0x5032},
        {"kp0", 0x5230},       {"esc", 0x011B},       {"Ctrl-End", 0x7500}, {"ctrl-home", 0x7700},
        {"Ctrl-PgDn", 0x7600}, {"Ctrl-Left", 0x7300}, {"Ctrl-Del", 0x9300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is an optional compared with a plain code: an empty one counts as unequal, so
        // a name that is not found fails here without being dereferenced.
        EXPECT_EQ(platform::namedKey(c.name), c.code);
    }
    // Near misses of names that work: numbers outside F1 to F12, a leading zero, a modifier with
    // no key after it, and pairs that have no code. Ctrl-End is known above while Ctrl-Ends is
    // not, so the whole name has to match, not just its beginning.
    for (const char* unknown :
         {"F0", "F13", "F01", "Ctrl-1", "Alt-Esc", "Shift-", "Escape", "KP10", "Alt-End", "Shift-Home", "Ctrl-Ends"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(platform::namedKey(unknown).has_value());
    }
}

TEST(KeyScript, WordsQuotesCodesAndSnaps) {
    // A bare letter keeps its case (2166h for f, 2146h for F), and a quoted word is typed
    // character by character, its blank included, so 'a B' makes three steps. The digits after
    // key: are hexadecimal. A pause is written in seconds and kept in milliseconds, 0.25 becoming
    // 250, and the word itself may be in capitals.
    const sim::ParsedScript parsed = sim::parseKeyScript("f F 'a B' key:3b00 snap Esc \"'\" pause:0.25 PAUSE:2");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.steps, (std::vector<ScriptStep>{key(0x2166),
                                                     key(0x2146),
                                                     key(0x1E61),
                                                     key(0x3920),
                                                     key(0x3042),
                                                     key(0x3B00),
                                                     {ScriptStep::Kind::snap, 0},
                                                     key(0x011B),
                                                     key(0x2827),
                                                     {ScriptStep::Kind::pause, 0, 250},
                                                     {ScriptStep::Kind::pause, 0, 2000}}));
    // A command runs to its closing quote, blanks and the other quote included.
    const sim::ParsedScript timed = sim::parseKeyScript("idle shell:'printf \"a b\" >> log' snap shell:\"echo 'x'\"");
    ASSERT_EQ(timed.error, "");
    EXPECT_EQ(timed.steps, (std::vector<ScriptStep>{{ScriptStep::Kind::idle, 0},
                                                    {ScriptStep::Kind::shell, 0, 0, "printf \"a b\" >> log"},
                                                    {ScriptStep::Kind::snap, 0},
                                                    {ScriptStep::Kind::shell, 0, 0, "echo 'x'"}}));
    // Each string is a whole script with one thing wrong: an unknown word, a quote left open, a
    // code of the wrong length or with other than hex digits, a character outside ASCII, a pause
    // without a plain number, or a command without its quotes.
    for (const char* bad :
         {"Escape", "'unclosed", "key:12", "key:zz00", "key:FFFFFFFF", "key:100000000000000000", "\xC3\xA9",
          "pause:", "pause:-1", "pause:1s", "pause", "shell:", "shell:ls", "shell:'ls", "idles"}) {
        SCOPED_TRACE(bad);
        const sim::ParsedScript failed = sim::parseKeyScript(bad);
        EXPECT_NE(failed.error, "");
        // A failed parse hands over no steps at all, so a caller cannot run the first half of a
        // broken script.
        EXPECT_TRUE(failed.steps.empty());
    }
}

TEST(TerminalKeys, SequencesDecodeToPcKeys) {
    using terminal::Decoded;
    const struct {
        const char* name;
        std::string_view bytes;
        std::uint16_t code;
        std::size_t length;
    } cases[] = {
        {"xterm up", "\x1b[A", 0x4800, 3},
        {"application down", "\x1bOB", 0x5000, 3},
        {"page down", "\x1b[6~", 0x5100, 4},
        {"F1 as SS3", "\x1bOP", 0x3B00, 3},
        {"F10", "\x1b[21~", 0x4400, 5},
        {"Linux console F3", "\x1b[[C", 0x3D00, 4},
        {"Alt-L", "\x1bl", 0x2600, 2},
        {"Enter", "\r", 0x1C0D, 1},
        {"Backspace", "\x7f", 0x0E08, 1},
        {"Ctrl-C", "\x03", 0x2E03, 1},
        {"typed F", "Fx", 0x2146, 1},
        {"home then more", "\x1b[Hq", 0x4700, 3},
        // xterm's modifyOtherKeys and the CSI u form: the character code and its modifiers.
        {"Alt-P as modifyOtherKeys", "\x1b[27;3;112~", 0x1900, 11},
        {"Alt-L as modifyOtherKeys with Meta", "\x1b[27;9;108~", 0x2600, 11},
        {"Ctrl-A as modifyOtherKeys", "\x1b[27;5;97~", 0x1E01, 10},
        {"Alt-M as CSI u", "\x1b[109;3u", 0x3200, 8},
        {"Alt-L as CSI u, press event, Caps Lock on", "\x1b[108;67:1u", 0x2600, 11},
        {"Esc as CSI u", "\x1b[27u", 0x011B, 5},
        {"Enter as CSI u", "\x1b[13u", 0x1C0D, 5},
        {"Shift-Tab as CSI u", "\x1b[9;2u", 0x0F00, 6},
        {"Shift-a as CSI u", "\x1b[97;2u", 0x1E41, 7},
        {"Ctrl-A as CSI u", "\x1b[97;5u", 0x1E01, 7},
        {"e acute as CSI u", "\x1b[233u", 0x0082, 6},
        {"Alt-P as CSI u after an Esc", "\x1b\x1b[112u", 0x1900, 7},
    };
    // The number for the modifiers is one more than the sum of their bits, Alt being 2 and Ctrl 4.
    // So 3 is Alt, 5 is Ctrl, and 67 is 1 + 64 + 2, Caps Lock with Alt, where the lock must not
    // hide the Alt. In the modifyOtherKeys form 9 is 1 + 8, Meta, which has to give the same code
    // as Alt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Even when told that more bytes may follow, the decoder must not hold back a sequence
        // that already has its final byte.
        const Decoded decoded = terminal::decodeKey(c.bytes, terminal::More::mayFollow);
        ASSERT_EQ(decoded.result, Decoded::Result::complete);
        EXPECT_EQ(decoded.key, c.code);
        // The length is what the caller has to drop from its buffer. For "Fx" it is 1 and for the
        // Home case 3, so the byte after the key stays for the next decoding.
        EXPECT_EQ(decoded.length, c.length);
    }
    // A released key, a character the PC cannot type and a malformed form are no key.
    for (const std::string_view dropped :
         {std::string_view("\x1b[109;3:3u"), std::string_view("\x1b[8364;3u"), std::string_view("\x1b[27;3~"),
          std::string_view("\x1b[1;2;3;4u"), std::string_view("\x1b[99999999u")}) {
        SCOPED_TRACE(dropped);
        const Decoded decoded = terminal::decodeKey(dropped, terminal::More::mayFollow);
        EXPECT_EQ(decoded.result, Decoded::Result::none);
        // The whole sequence is used up although it gives no key; otherwise its digits and letters
        // would be read as typed characters. In the first case the 3 after the colon marks a
        // release, and 8364 is the euro sign, which code page 437 lacks.
        EXPECT_EQ(decoded.length, dropped.size());
    }
    // The parameters are well formed so far but the final byte has not come, so this is partial
    // and not dropped as malformed.
    EXPECT_EQ(terminal::decodeKey("\x1b[27;3;11", terminal::More::mayFollow).result, Decoded::Result::partial);
    // An Esc that may begin a sequence waits for more; once nothing follows it is Esc.
    EXPECT_EQ(terminal::decodeKey("\x1b", terminal::More::mayFollow).result, Decoded::Result::partial);
    EXPECT_EQ(terminal::decodeKey("\x1b[1", terminal::More::mayFollow).result, Decoded::Result::partial);
    const Decoded lone = terminal::decodeKey("\x1b", terminal::More::none);
    EXPECT_EQ(lone.key, 0x011B);
    EXPECT_EQ(lone.length, 1u);
    // When nothing more will come, only the Esc is taken from a cut sequence. The length of 1
    // leaves "[1" in the buffer, to be decoded as keys of its own.
    const Decoded cut = terminal::decodeKey("\x1b[1", terminal::More::none);
    EXPECT_EQ(cut.key, 0x011B);
    EXPECT_EQ(cut.length, 1u);
}

}  // namespace
