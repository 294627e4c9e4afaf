// Inputs qel-sim must refuse: each gives one "qel-sim: ..." line naming the problem and
// exit status 255, never a sanitizer report, a crash, an endless read or a run that
// passes for success; and the good files and numbers beside them still run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/sim/sim_devices.h"
#include "support/sim_runner.h"

namespace {

using testing_support::runProgram;
using testing_support::runSim;
using testing_support::TempDir;

std::string rowsOf(int count, const std::string& row) {
    std::string text;
    for (int i = 0; i < count; ++i) text += row + '\n';
    return text;
}

// Takes the captured error text as a whole and uses EXPECT throughout, so one bad message shows
// every rule it breaks and the caller's loop goes on to its next case.
void expectRefused(int status, const std::string& errors, const std::string& says) {
    EXPECT_EQ(status, 255) << errors;
    // rfind from position 0 can match only at the start, so this is a prefix test: text printed
    // ahead of the program's name fails it.
    EXPECT_EQ(errors.rfind("qel-sim: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(says), std::string::npos) << errors;
    // One newline in all, together with a newline as the last character, means a single finished
    // line: a second message or a trailing fragment fails one of the two checks.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.back(), '\n') << errors;
}

// Holds the command-line refusals in one table and runs each as a process of its own. The last run
// stands outside the table because it needs a shell to redirect standard output.
TEST(SimInputs, BadInputsFailWithALineNamingTheProblem) {
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string document = dir.write("document.txt", "one\ntwo\n").string();
    // Called while the table below is being built, so every input file is on disk before the first
    // run. Each case needs a file name of its own, or a later one would overwrite the contents of
    // an earlier one.
    auto file = [&dir](const std::string& name, const std::string& contents) {
        return dir.write(name, contents).string();
    };
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {"unknown option", {"--dump", folder + "/dump", "--bogus"}, "unknown option --bogus"},
        {"unknown option before a value", {"--bogus", "1"}, "unknown option --bogus"},
        {"unknown option after a file", {document, "--frobnicate"}, "unknown option --frobnicate"},
        {"option of one dash too many", {"---mode", "3"}, "unknown option ---mode"},
        {"option and value in one", {"--mode=3"}, "unknown option --mode=3"},
        {"an option holding escapes is said escaped", {"--\x1b]0;title\x07"}, "unknown option --\\x1B]0;title\\x07"},
        {"option without its value", {"--dump", folder + "/dump", "--mode"}, "--mode needs a value"},
        {"mode of no digits", {"--mode", ""}, "bad mode: "},
        {"mode after a blank", {"--mode", " 1"}, "bad mode:  1"},
        {"mode before a blank", {"--mode", "1 "}, "bad mode: 1 "},
        {"mode with a plus", {"--mode", "+3"}, "bad mode: +3"},
        {"mode with a minus", {"--mode", "-0"}, "bad mode: -0"},
        {"mode in hex", {"--mode", "0x3"}, "bad mode: 0x3"},
        {"mode past 7Fh", {"--mode", "128"}, "bad mode: 128"},
        {"mode past any integer", {"--mode", std::string(30, '9')}, "bad mode: 999"},
        {"page past the last", {"--page", "8"}, "bad page: 8"},
        {"dump page past the last", {"--dump-page", "8"}, "bad dump page: 8"},
        {"shape with a plus", {"--shape", "+607"}, "bad shape: +607"},
        {"shape with a minus", {"--shape", "-607"}, "bad shape: -607"},
        {"shape after a blank", {"--shape", " 607"}, "bad shape:  607"},
        {"shape with a prefix", {"--shape", "0x67"}, "bad shape: 0x67"},
        {"shape of three digits", {"--shape", "607"}, "bad shape: 607"},
        {"shape of five digits", {"--shape", "00607"}, "bad shape: 00607"},
        {"shape not in hex", {"--shape", "060g"}, "bad shape: 060g"},
        {"cursor without a comma", {"--cursor", "12"}, "bad cursor: 12"},
        {"cursor of three numbers", {"--cursor", "1,2,3"}, "bad cursor row: 2,3"},
        {"cursor without a column", {"--cursor", ",2"}, "bad cursor column: "},
        {"cursor with a blank", {"--cursor", "1, 2"}, "bad cursor row:  2"},
        {"cursor past a byte", {"--cursor", "256,0"}, "bad cursor column: 256"},
        {"printer count past 32 bits", {"--printer-fails-after", "4294967296"}, "bad printer count: 4294967296"},
        {"printer count with a plus", {"--printer-fails-after", "+1"}, "bad printer count: +1"},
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
        {"screen file over the cap",
         {"--screen", file("huge", "screen\n" + std::string(1 << 20, 'x'))},
         "larger than 1 MiB"},
        {"dump to a full disk", {"--tail", "*F", "--dump", "/dev/full"}, "cannot write dump /dev/full"},
        {"speaker trace to a full disk",
         {"--tail", "*Z", "--speaker", "/dev/full"},
         "cannot write speaker trace /dev/full"},
        {"printer output to a full disk",
         {document, "--keys", "Alt-P Esc", "--printer", "/dev/full"},
         "cannot write printer output /dev/full"},
        {"full disk under a printer that fails later",
         {document, "--keys", "Alt-P Esc", "--printer", "/dev/full", "--printer-fails-after", "3"},
         "cannot write printer output /dev/full"},
        {"empty screen file", {"--screen", file("empty", "")}, "no screen, attributes or characters block"},
        {"screen file without a block",
         {"--screen", file("noblock", "status exit 0\nhello\n")},
         "no screen, attributes or characters block"},
        {"screen row of 81 cells",
         {"--screen", file("wide", "screen\n" + std::string(81, 'x') + "\n")},
         "line 2: screen row 0 is longer than 80 cells"},
        {"characters row of 81 cells",
         {"--screen", file("widehex", "characters\n" + rowsOf(3, "41") + std::string(162, '4') + "\n")},
         "line 5: characters row 3 is longer than 80 cells"},
        {"block of 26 rows",
         {"--screen", file("tall", "screen\n" + rowsOf(26, "a"))},
         "line 27: the screen block has more than 25 rows"},
        {"escape sequence", {"--screen", file("escape", "screen\nab\x1b[2Jc\n")}, "line 2: control byte 1bh"},
        {"NUL byte", {"--screen", file("nul", std::string("screen\na\0b\n", 11))}, "line 2: control byte 00h"},
        {"carriage return inside a line", {"--screen", file("cr", "screen\na\rb\n")}, "line 2: control byte 0dh"},
        {"broken UTF-8", {"--screen", file("latin1", "screen\nok\ncaf\xE9\n")}, "line 3: byte e9h, not UTF-8"},
        {"overlong UTF-8", {"--screen", file("overlong", "screen\n\xC0\xAF\n")}, "line 2: byte c0h, not UTF-8"},
        {"a glyph outside the PC's set",
         {"--screen", file("euro", "screen\n5 \xE2\x82\xAC\n")},
         "screen row 0 holds a character outside the PC's set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the table is const and an option may be added at the end. The case of
        // --mode without a value brings its own --dump for that reason: one added after --mode
        // would stand where the missing value belongs.
        std::vector<std::string> arguments = c.arguments;
        // A dump that would otherwise reach the test's own standard output.
        if (std::find(arguments.begin(), arguments.end(), "--dump") == arguments.end())
            arguments.insert(arguments.end(), {"--dump", folder + "/dump"});
        // Declared inside the loop so that no case is judged by the text of the one before.
        std::string errors;
        const int status = runProgram(QEL_SIM_PATH, arguments, &errors, dir.path());
        expectRefused(status, errors, c.says);
    }

    // Standard output that takes nothing.
    std::string errors;
    // The argument after a sh -c script becomes its $0, which hands over the program's path
    // without quoting it into the script. exec replaces the shell, so the status is the
    // simulator's own. The quotes around *F keep the shell from expanding it, and /dev/full opens
    // normally but refuses every write.
    const int status = runProgram("/bin/sh", {"-c", "exec \"$0\" --tail '*F' >/dev/full", QEL_SIM_PATH}, &errors);
    expectRefused(status, errors, "cannot write dump to standard output");
}

// The accepted side of the limits refused above: 4294967295 is the largest 32-bit count, one below
// the refused 4294967296, and 255 is the last cursor value before the refused 256. Leading zeros
// are fine in decimal numbers, so 007 is 7, but a shape has exactly four hex digits.
TEST(SimInputs, NumbersAtTheirLimitsAreTaken) {
    // Where a row leaves an option out, it expects the default: mode 3, page 0, cursor 0,0. The
    // cursor's column comes first, so "0079,24" is column 79 of row 24.
    const struct {
        std::vector<std::string> arguments;
        unsigned mode, page, column, row, shape;
    } cases[] = {
        {{"--mode", "007", "--shape", "0b0C"}, 7, 0, 0, 0, 0x0B0C},
        {{"--page", "7", "--cursor", "255,255", "--shape", "FFFF"}, 3, 7, 255, 255, 0xFFFF},
        {{"--cursor", "0079,24", "--shape", "0000", "--printer-fails-after", "4294967295"}, 3, 0, 79, 24, 0},
    };
    for (const auto& c : cases) {
        // The options shared by all rows go first and the row's own follow.
        std::vector<std::string> arguments = {"--tail", "*F", "--keys", "F2"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto run = runSim(arguments);
        SCOPED_TRACE(run.errorOutput);
        // These runs, with F2 as their only key, are expected to end with 2, which tells them from
        // a refusal's 255. ASSERT leaves the whole test here, so the dump is not examined after
        // any other status.
        ASSERT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.last().mode, c.mode);
        EXPECT_EQ(run.last().page, c.page);
        EXPECT_EQ(run.last().cursorColumn, c.column);
        EXPECT_EQ(run.last().cursorRow, c.row);
        EXPECT_EQ(run.last().shape, c.shape);
    }
}

// Goes through the shell to send standard output to a file, which is then compared with the
// README's text.
TEST(SimInputs, HelpPrintsTheUsageThatTheReadmeShows) {
    TempDir dir;
    const std::string out = (dir.path() / "out").string();
    std::string errors;
    // Wherever it stands, before a file or after other options.
    for (const char* before : {"", "notes.txt --mode 3"}) {
        SCOPED_TRACE(before);
        // The words in before are pasted into the script, so the shell splits "notes.txt --mode 3"
        // into three arguments and the empty string adds none. The test writes no notes.txt:
        // --help must win even when a file is named ahead of it.
        const std::string command = std::string("exec \"$0\" ") + before + " --help > " + out;
        ASSERT_EQ(runProgram("/bin/sh", {"-c", command, QEL_SIM_PATH}, &errors), 0) << errors;
        EXPECT_EQ(errors, "");
        const std::string help = testing_support::readFile(out);
        ASSERT_EQ(help.rfind("usage: qel-sim ", 0), 0u) << help;
        // README's qel-sim section shows the same lines, in a block of its own.
        const std::string readme =
            testing_support::readFile(std::filesystem::path(__FILE__).parent_path() / "../../README.md");
        // The fences on both sides make the match cover the whole block, so a line added, dropped
        // or changed on one side alone fails. A change to the usage text has to be made in the
        // README too.
        EXPECT_NE(readme.find("```\n" + help + "```\n"), std::string::npos) << help;
    }
    // A usage that cannot be written fails like any other output, on its own line.
    ASSERT_EQ(runProgram("/bin/sh", {"-c", "exec \"$0\" --help > /dev/full", QEL_SIM_PATH}, &errors), 255);
    // Compares the whole text, not a part of it as expectRefused does, so the wording is fixed
    // here to the letter.
    EXPECT_EQ(errors, "qel-sim: cannot write the usage to standard output\n");
    // After -- it names a file.
    ASSERT_EQ(runProgram(QEL_SIM_PATH, {"--dump", out, "--", "--help"}, &errors), 0) << errors;
    // The same path now holds the dump. Status 0 and a console that says no files match show that
    // --help was looked up as a file name, neither printed as usage nor refused as an option.
    const auto dumps = testing_support::parseDumps(testing_support::readFile(out));
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].console, "No files match!");
}

// Keeps two kinds of failure apart: sendByte's result is what the program sees of its printer,
// while close and error tell the simulator how its own file fared.
TEST(SimInputs, PrinterFileErrorsAreTheSimulatorsNotTheProgramsPrinter) {
    // A file that cannot take the bytes does not fail the printer the program sees...
    sim::OutputFile full;
    // Opening /dev/full succeeds; only writing to it fails, so the error has to be caught later
    // than here.
    ASSERT_TRUE(full.open("/dev/full"));
    // nullopt sets no count after which the printer fails, so any false from sendByte below would
    // have to come from the file.
    sim::FilePrinter printer(&full, std::nullopt);
    // 100,000 bytes are more than the few KiB an output buffer usually holds, so a write can fail
    // in mid-loop and sendByte must still return true. A handful of bytes might not meet the full
    // disk before close.
    for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(printer.sendByte('x'));
    EXPECT_FALSE(full.close());
    EXPECT_NE(full.error(), "");

    // ...while a printer made to fail reports it to the program and leaves its file good.
    TempDir dir;
    sim::OutputFile kept;
    ASSERT_TRUE(kept.open((dir.path() / "printer").string()));
    // With a limit of 2 the bytes a and b are taken and c is refused, leaving a count of 2 and
    // "ab" in the file. The printer only points to the file, so it is declared after it and
    // destroyed first.
    sim::FilePrinter failing(&kept, 2);
    EXPECT_TRUE(failing.sendByte('a'));
    EXPECT_TRUE(failing.sendByte('b'));
    EXPECT_FALSE(failing.sendByte('c'));
    EXPECT_EQ(failing.bytesWritten(), 2u);
    // Closed before the file is read back, since bytes could still be waiting to be written until
    // then.
    EXPECT_TRUE(kept.close());
    EXPECT_EQ(testing_support::readFile(dir.path() / "printer"), "ab");
}

TEST(SimInputs, HandWrittenScreensAndDumpsStillRun) {
    TempDir dir;
    // Short rows, CRLF line ends, an editor's byte order mark and no attributes: the
    // rest of the page is blanks on 07h.
    const auto handWritten = dir.write("hand", "\xEF\xBB\xBFscreen\r\nhello\r\n\r\n\xE2\x94\x80x\r\n");
    const auto run = runSim({"--tail", "*F", "--screen", handWritten.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    // Five letters and 75 blanks make the full 80 cells. The byte order mark must not hide the
    // block's name, nor the carriage return turn up as a cell.
    EXPECT_EQ(run.last().screen[0], "hello" + std::string(75, ' '));
    // The empty line is a row of its own and does not end the block, so the line after it lands on
    // row 2.
    EXPECT_EQ(run.last().characters[1][0], 0x20);
    // The bytes E2 94 80 are U+2500, the horizontal box line, which is C4h in the PC's character
    // set. Three bytes of the file thus fill one cell, and the x comes right after it in cell 1.
    EXPECT_EQ(run.last().characters[2][0], 0xC4);
    EXPECT_EQ(run.last().characters[2][1], 'x');
    EXPECT_EQ(run.last().characters[2][2], 0x20);
    // The last cell of the page, far from the three rows given, shows that the default attribute
    // reaches the end.
    EXPECT_EQ(run.last().attributes[24][79], 0x07);

    // A dump file as a screen file: only its first dump counts, and rows that read like
    // a status line or a block's name are rows.
    const auto screenA = dir.write("a", testing_support::screenFile({"status exit 0", "screen", "x"}, 0x1E));
    // Differs from the first screen in both text and attribute, so taking the second dump by
    // mistake would fail both comparisons at the end.
    const auto screenB = dir.write("b", testing_support::screenFile({"b"}, 0x70));
    const auto first = runSim({"--tail", "*F", "--screen", screenA.string()});
    const auto second = runSim({"--tail", "*F", "--screen", screenB.string()});
    ASSERT_EQ(first.exitStatus, 0) << first.errorOutput;
    ASSERT_EQ(second.exitStatus, 0) << second.errorOutput;
    // The first run's dump must come first, as the run below is compared with that one alone.
    const auto dumps = dir.write("dumps", first.dumpText + second.dumpText);
    const auto again = runSim({"--tail", "*F", "--screen", dumps.string()});
    ASSERT_EQ(again.exitStatus, 0) << again.errorOutput;
    // Compares the character codes and attributes of whole pages, so a dump read back as a screen
    // must give the same cells again, including the rows "status exit 0" and "screen".
    EXPECT_EQ(again.last().characters, first.last().characters);
    EXPECT_EQ(again.last().attributes, first.last().attributes);
}

}  // namespace
