// Inputs qel-sim must refuse: each gives a "qel-sim: ..." line naming the problem and
// exit status 255, never a sanitizer report, a crash, an endless read or a run that
// passes for success; and the good files beside them still run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "frontends/sim/sim_devices.h"
#include "support/sim_runner.h"

namespace {

using testing_support::runProgram;
using testing_support::runSim;
using testing_support::TempDir;

// Ends every row with a newline, the last included, so text appended to the result starts a row of
// its own; a count of zero gives an empty string.
std::string rowsOf(int count, const std::string& row) {
    std::string text;
    for (int i = 0; i < count; ++i) text += row + '\n';
    return text;
}

// Uses EXPECT throughout, so one bad case reports everything wrong with it and the caller's loop
// still reaches the remaining cases. The full error text is printed with each failure.
void expectRefused(int status, const std::string& errors, const std::string& says) {
    EXPECT_EQ(status, 255) << errors;
    // With a start position of 0, rfind can only match at the very beginning, so this is a prefix
    // test: output ahead of the message fails it.
    EXPECT_EQ(errors.rfind("qel-sim: ", 0), 0u) << errors;
    // Only the first line is searched, so usage text further down cannot satisfy the check.
    // Without a newline, find returns npos and substr keeps the whole text.
    const std::string firstLine = errors.substr(0, errors.find('\n'));
    EXPECT_NE(firstLine.find(says), std::string::npos) << errors;
    // The message, and at most the usage after it.
    EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 4) << errors;
}

TEST(SimInputs, BadInputsFailWithALineNamingTheProblem) {
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string document = dir.write("document.txt", "one\ntwo\n").string();
    // Lets a table entry create its own input in place. All these files are written while the
    // table is initialised, before the first run, and share one folder, so their names must differ
    // from each other and from "document.txt" and "dump".
    auto file = [&dir](const std::string& name, const std::string& contents) {
        return dir.write(name, contents).string();
    };
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // A fragment to be found in the message, so an entry can leave out wording it does not pin
        // down.
        std::string says;
    } cases[] = {
        {"key code of eight digits", {"--keys", "key:FFFFFFFF"}, "four hex digits"},
        {"key code of twenty digits", {"--keys", "key:" + std::string(20, 'F')}, "four hex digits"},
        {"printer output is a directory", {"--printer", folder}, "cannot write printer output " + folder},
        {"printer output in a missing folder", {"--printer", folder + "/missing/out"}, "cannot write printer output"},
        {"speaker trace is a directory", {"--speaker", folder}, "cannot write speaker trace " + folder},
        {"dump is a directory", {"--dump", folder}, "cannot write dump " + folder},
        {"screen file is a directory", {"--screen", folder}, "screen file " + folder + " is a directory"},
        {"key file is a directory", {"--keys-file", folder}, "key file " + folder + " is a directory"},
        {"screen file missing", {"--screen", folder + "/none"}, "cannot read screen file"},
        {"screen file of no name", {"--screen", ""}, "cannot read screen file"},
        {"screen file reads /dev/zero", {"--screen", "/dev/zero"}, "larger than 1 MiB"},
        {"key file reads /dev/zero", {"--keys-file", "/dev/zero"}, "larger than 1 MiB"},
        {"screen file over the cap", {"--screen", file("huge", "screen\n" + std::string(1 << 20, 'x'))},
         "larger than 1 MiB"},
        {"dump to a full disk", {"--tail", "*F", "--dump", "/dev/full"}, "cannot write dump /dev/full"},
        {"speaker trace to a full disk", {"--tail", "*Z", "--speaker", "/dev/full"},
         "cannot write speaker trace /dev/full"},
        {"printer output to a full disk", {document, "--keys", "Alt-P Esc", "--printer", "/dev/full"},
         "cannot write printer output /dev/full"},
        {"full disk under a printer that fails later",
         {document, "--keys", "Alt-P Esc", "--printer", "/dev/full", "--printer-fails-after", "3"},
         "cannot write printer output /dev/full"},
        {"empty screen file", {"--screen", file("empty", "")}, "no screen, attributes or characters block"},
        {"screen file without a block", {"--screen", file("noblock", "status exit 0\nhello\n")},
         "no screen, attributes or characters block"},
        {"screen row of 81 cells", {"--screen", file("wide", "screen\n" + std::string(81, 'x') + "\n")},
         "line 2: screen row 0 is longer than 80 cells"},
        {"characters row of 81 cells",
         {"--screen", file("widehex", "characters\n" + rowsOf(3, "41") + std::string(162, '4') + "\n")},
         "line 5: characters row 3 is longer than 80 cells"},
        {"block of 26 rows", {"--screen", file("tall", "screen\n" + rowsOf(26, "a"))},
         "line 27: the screen block has more than 25 rows"},
        {"escape sequence", {"--screen", file("escape", "screen\nab\x1b[2Jc\n")}, "line 2: control byte 1bh"},
        {"NUL byte", {"--screen", file("nul", std::string("screen\na\0b\n", 11))}, "line 2: control byte 00h"},
        {"carriage return inside a line", {"--screen", file("cr", "screen\na\rb\n")}, "line 2: control byte 0dh"},
        {"broken UTF-8", {"--screen", file("latin1", "screen\nok\ncaf\xE9\n")}, "line 3: byte e9h, not UTF-8"},
        {"overlong UTF-8", {"--screen", file("overlong", "screen\n\xC0\xAF\n")}, "line 2: byte c0h, not UTF-8"},
        {"a glyph outside the PC's set", {"--screen", file("euro", "screen\n5 \xE2\x82\xAC\n")},
         "screen row 0 holds a character outside the PC's set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so the extra dump option goes into a copy.
        std::vector<std::string> arguments = c.arguments;
        // A dump that would otherwise reach the test's own standard output.
        if (std::find(arguments.begin(), arguments.end(), "--dump") == arguments.end())
            arguments.insert(arguments.end(), {"--dump", folder + "/dump"});
        // Fresh for each case, so one run's messages cannot satisfy the next.
        std::string errors;
        const int status = runProgram(QEL_SIM_PATH, arguments, &errors, dir.path());
        expectRefused(status, errors, c.says);
    }

    // Standard output that takes nothing.
    std::string errors;
    // The argument after the script becomes $0, here the simulator's path. The shell opens
    // /dev/full as standard output, and exec replaces the shell, so the status is the simulator's
    // own. The quotes keep the shell from expanding *F as a file pattern.
    const int status = runProgram("/bin/sh", {"-c", "exec \"$0\" --tail '*F' >/dev/full", QEL_SIM_PATH}, &errors);
    expectRefused(status, errors, "cannot write dump to standard output");
}

TEST(SimInputs, PrinterFileErrorsAreTheSimulatorsNotTheProgramsPrinter) {
    // A file that cannot take the bytes does not fail the printer the program sees...
    sim::OutputFile full;
    // Opening /dev/full succeeds; it is writing to it that fails, with "no space left on device".
    ASSERT_TRUE(full.open("/dev/full"));
    sim::FilePrinter printer(&full, std::nullopt);
    // Enough bytes to overflow a buffer of ordinary size, so sends after a failed write are
    // covered as well as those before it.
    for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(printer.sendByte('x'));
    // The lost output has to surface here, because no sendByte reported it; the error text must
    // still be readable after the close.
    EXPECT_FALSE(full.close());
    EXPECT_NE(full.error(), "");

    // ...while a printer made to fail reports it to the program and leaves its file good.
    TempDir dir;
    sim::OutputFile kept;
    ASSERT_TRUE(kept.open((dir.path() / "printer").string()));
    // The limit counts accepted bytes: with 2, 'a' and 'b' go through and 'c' is the first
    // refused.
    sim::FilePrinter failing(&kept, 2);
    EXPECT_TRUE(failing.sendByte('a'));
    EXPECT_TRUE(failing.sendByte('b'));
    EXPECT_FALSE(failing.sendByte('c'));
    // The refused byte is not counted, nor does it appear in the file below.
    EXPECT_EQ(failing.bytesWritten(), 2u);
    EXPECT_TRUE(kept.close());
    // Read only after close, when anything still buffered has been written out.
    EXPECT_EQ(testing_support::readFile(dir.path() / "printer"), "ab");
}

TEST(SimInputs, HandWrittenScreensAndDumpsStillRun) {
    TempDir dir;
    // Short rows, CRLF line ends, an editor's byte order mark and no attributes: the
    // rest of the page is blanks on 07h.
    const auto handWritten = dir.write("hand", "\xEF\xBB\xBFscreen\r\nhello\r\n\r\n\xE2\x94\x80x\r\n");
    const auto run = runSim({"--tail", "*F", "--screen", handWritten.string()});
    // Fatal on failure, since the checks below index into the last dump of a run that must have
    // succeeded.
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    // Five letters and 75 blanks fill the 80 columns; a byte order mark or carriage return taken
    // as text would show up here.
    EXPECT_EQ(run.last().screen[0], "hello" + std::string(75, ' '));
    // Row 1 is the empty line between two CRLFs: it still takes up a row, and its carriage return
    // does not become a cell.
    EXPECT_EQ(run.last().characters[1][0], 0x20);
    // The three UTF-8 bytes E2 94 80 are one character, the horizontal box line, which is C4h in
    // the PC's set. It fills one cell, so the x lands in column 1.
    EXPECT_EQ(run.last().characters[2][0], 0xC4);
    EXPECT_EQ(run.last().characters[2][1], 'x');
    EXPECT_EQ(run.last().characters[2][2], 0x20);
    // The bottom right cell, far beyond the last row given, shows that the default attribute
    // reaches the whole page.
    EXPECT_EQ(run.last().attributes[24][79], 0x07);

    // A dump file as a screen file: only its first dump counts, and rows that read like
    // a status line or a block's name are rows.
    const auto screenA = dir.write("a", testing_support::screenFile({"status exit 0", "screen", "x"}, 0x1E));
    // Differs from the first screen in both text and attribute, so reading the wrong dump, or
    // mixing the two, would fail one of the final comparisons.
    const auto screenB = dir.write("b", testing_support::screenFile({"b"}, 0x70));
    const auto first = runSim({"--tail", "*F", "--screen", screenA.string()});
    const auto second = runSim({"--tail", "*F", "--screen", screenB.string()});
    ASSERT_EQ(first.exitStatus, 0) << first.errorOutput;
    ASSERT_EQ(second.exitStatus, 0) << second.errorOutput;
    // Order matters: the first run's dump leads, and it is the one the reloaded screen is compared
    // with.
    const auto dumps = dir.write("dumps", first.dumpText + second.dumpText);
    const auto again = runSim({"--tail", "*F", "--screen", dumps.string()});
    ASSERT_EQ(again.exitStatus, 0) << again.errorOutput;
    // Compares whole pages, so a row reading "screen" or "status exit 0" that was taken for
    // structure would shift or drop cells and fail here.
    EXPECT_EQ(again.last().characters, first.last().characters);
    EXPECT_EQ(again.last().attributes, first.last().attributes);
}

}  // namespace
