// The printer as the terminal's clipboard: the text each burst becomes, its OSC 52
// sequence, and where one burst ends and the next begins.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "frontends/terminal/clipboard_printer.h"
#include "manual_clock.h"

namespace {

using namespace std::chrono_literals;
using terminal::Charset;

TEST(ClipboardText, LinesAreTheTextTheRowRuleShows) {
    const struct {
        const char* bytes;
        Charset charset;
        const char* text;
    } rows[] = {
        {"plain\r\nlines\r\n", Charset::utf8, "plain\nlines\n"},
        {"caf\xC3\xA9 \xF0\x9F\x9A\x80\r\n", Charset::utf8, "caf\xC3\xA9 \xF0\x9F\x9A\x80\n"},
        // Under CP437 the same bytes are glyphs.
        {"caf\xC3\xA9\r\n", Charset::cp437, "caf\xE2\x94\x9C\xE2\x8C\x90\n"},
        // A lone Latin-1 byte makes the line CP437; the next line is read on its own.
        {"\xC9t\xE9\r\nna\xC3\xAFve\r\n", Charset::utf8, "\xE2\x95\x94t\xCE\x98\nna\xC3\xAFve\n"},
        // Controls never reach the clipboard as themselves: the PC's glyphs for the low
        // ones, the stand-in for those of direction, and a C1 control turns the line CP437.
        {"\x01\x1B[31m\x7F\r\n", Charset::utf8, "\xE2\x98\xBA\xE2\x86\x90[31m\xE2\x8C\x82\n"},
        {"a\xE2\x80\xAE"
         "b\r\n",
         Charset::utf8,
         "a\xEF\xBF\xBD"
         "b\n"},
        {"\xC2\x9B"
         "1\r\n",
         Charset::utf8,
         "\xE2\x94\xAC\xC2\xA2"
         "1\n"},
        // A burst cut inside a line keeps what it has, without an end.
        {"one\r\ntw", Charset::utf8, "one\ntw"},
        {"", Charset::utf8, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(terminal::clipboardTextOf(row.bytes, row.charset), row.text) << row.bytes;
}

TEST(ClipboardText, Base64OfEachLengthOfTheLastGroup) {
    EXPECT_EQ(terminal::base64Of(""), "");
    EXPECT_EQ(terminal::base64Of("f"), "Zg==");
    EXPECT_EQ(terminal::base64Of("fo"), "Zm8=");
    EXPECT_EQ(terminal::base64Of("foo"), "Zm9v");
    EXPECT_EQ(terminal::base64Of("foobar"), "Zm9vYmFy");
    EXPECT_EQ(terminal::base64Of(std::string("\xFF\xFE\x00", 3)), "//4A");
}

std::string sendAll(terminal::ClipboardPrinter& printer, const std::string& bytes) {
    for (const char byte : bytes) EXPECT_TRUE(printer.sendByte(static_cast<std::uint8_t>(byte)));
    std::string out;
    printer.appendPending(out);
    return out;
}

TEST(ClipboardPrinter, EachFrameSendsTheBurstSoFarOncePrintingPausesANewOneBegins) {
    testing_support::ManualClock clock;
    terminal::ClipboardPrinter printer(clock, Charset::utf8, true, 2s);
    EXPECT_EQ(sendAll(printer, "one\r\n"), "\x1b]52;c;" + terminal::base64Of("one\n") + "\x07");
    // Nothing new, nothing sent.
    std::string out;
    printer.appendPending(out);
    EXPECT_EQ(out, "");
    clock.advance(1s);
    EXPECT_EQ(sendAll(printer, "two\r\n"), "\x1b]52;c;" + terminal::base64Of("one\ntwo\n") + "\x07");
    clock.advance(2s);
    EXPECT_EQ(sendAll(printer, "three\r\n"), "\x1b]52;c;" + terminal::base64Of("three\n") + "\x07");
}

TEST(ClipboardPrinter, ABurstIsBoundedAndTheConsoleHasNoClipboard) {
    testing_support::ManualClock clock;
    terminal::ClipboardPrinter printer(clock, Charset::utf8, true);
    // Lines that fill the limit exactly.
    const std::string line = std::string(62, 'x') + "\r\n";
    std::string burst;
    while (burst.size() < terminal::ClipboardPrinter::burstLimit) burst += line;
    const std::string first = sendAll(printer, burst);
    EXPECT_EQ(first.size(), 8 + (terminal::ClipboardPrinter::burstLimit / 64 * 63 + 2) / 3 * 4);
    EXPECT_EQ(sendAll(printer, "next\r\n"), "\x1b]52;c;" + terminal::base64Of("next\n") + "\x07");

    terminal::ClipboardPrinter console(clock, Charset::utf8, false);
    EXPECT_FALSE(console.sendByte('x'));
    std::string out;
    console.appendPending(out);
    EXPECT_EQ(out, "");
}

}  // namespace
