// What a user sees of the printer echo: Alt-P prints the page and, in a file longer than
// one screen, goes on printing every line that Down brings in; the header's last three
// columns show the state, and a printer that fails turns the echo off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/viewer_support.h"

namespace {

using testing_support::Dump;
using testing_support::readFile;
using testing_support::SimResult;
using testing_support::TempDir;
using testing_support::textArea;
using testing_support::viewFiles;

std::vector<std::string> shortLines(int count, const std::string& stem = "line ") {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back(stem + std::to_string(n));
    return lines;
}

// A line of a given width: "line N " and filler, so offsets and sizes are easy to reckon.
std::string wideLine(int n, std::size_t width) {
    std::string text = "line " + std::to_string(n) + " ";
    while (text.size() < width) text += static_cast<char>('a' + text.size() % 26);
    return text;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// What the printer gets for the display lines first to last (counted from 1).
std::string printed(const std::vector<std::string>& lines, int first, int last) {
    std::string bytes;
    for (int n = first; n <= last; ++n) bytes += lines[n - 1] + "\r\n";
    return bytes;
}

// The page from the given display line, as textArea gives it (lines shorter than 80).
std::vector<std::string> pageFrom(const std::vector<std::string>& lines, int first) {
    std::vector<std::string> rows;
    for (int n = first; n < first + 23; ++n) rows.push_back(n <= static_cast<int>(lines.size()) ? lines[n - 1] : "");
    return rows;
}

// The header's last three cells: " on" or "off".
std::string echoState(const Dump& dump) {
    return std::string(dump.characters[0].begin() + 77, dump.characters[0].begin() + 80);
}

std::string repeated(const std::string& key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += (keys.empty() ? "" : " ") + key;
    return keys;
}

// A run with the printer captured in the folder.
struct EchoRun {
    SimResult run;
    std::string printer;
};

EchoRun viewWithPrinter(const TempDir& dir, const std::string& file, const std::string& keys,
                        std::vector<std::string> options = {}) {
    const std::string printerPath = (dir.path() / "printer.out").string();
    options.insert(options.end(), {"--printer", printerPath});
    EchoRun result{viewFiles(dir, {file}, keys, options), {}};
    result.printer = readFile(printerPath);
    return result;
}

const std::string longSourceLine = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}();

// --- Alt-P on its own ---

TEST(ViewerEcho, AltPPrintsThePageAndTurnsTheEchoOnOnlyInAFileLongerThanAScreen) {
    TempDir dir;
    // Ten lines with LF ends, an empty line, control bytes and a tab: the printer gets CR LF after
    // every line and the tab as the blanks it became.
    std::vector<std::string> ten = shortLines(10);
    ten[3] = "a\tb";
    ten[5] = "";
    ten[7] = std::string(
        "x\x1A"
        "y\0z",
        5);  // control bytes go to the printer as they are
    dir.write("ten.txt", joined(ten, "\n"));
    std::vector<std::string> tenShown = ten;
    tenShown[3] = "a       b";
    // 21 short lines and a 300-character one make 23 display lines, which fit; with
    // 22 short lines they are 24.
    dir.write("fits.txt", joined(shortLines(21)) + longSourceLine + "\r\n");
    dir.write("long.txt", joined(shortLines(22)) + longSourceLine + "\r\n");
    dir.write("empty.txt", "");
    std::vector<std::string> fits = shortLines(21);
    fits.push_back(longSourceLine.substr(0, 253));
    fits.push_back(longSourceLine.substr(253));
    std::vector<std::string> longer = shortLines(22);
    longer.push_back(longSourceLine.substr(0, 253));

    struct Case {
        std::string file, expected, state;
    };
    for (const Case& c : std::vector<Case>{{"ten.txt", printed(tenShown, 1, 10), "off"},
                                           {"fits.txt", printed(fits, 1, 23), "off"},
                                           {"long.txt", printed(longer, 1, 23), " on"},
                                           {"empty.txt", "", "off"}}) {
        SCOPED_TRACE(c.file);
        const EchoRun echo = viewWithPrinter(dir, c.file, "snap Alt-P");
        ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
        ASSERT_EQ(echo.run.dumps.size(), 2u);
        EXPECT_EQ(echoState(echo.run.dumps[0]), "off");
        EXPECT_EQ(echo.printer, c.expected);
        EXPECT_EQ(echo.run.last().printerBytes, c.expected.size());
        EXPECT_EQ(echoState(echo.run.last()), c.state);
        // The state text puts the cursor back on the command field.
        EXPECT_EQ(echo.run.last().cursorColumn, 8u);
        EXPECT_EQ(echo.run.last().cursorRow, 24u);
    }
}

TEST(ViewerEcho, AltPTwicePrintsThePageOnceAndLeavesTheEchoOff) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(40);
    dir.write("f.txt", joined(lines));
    const EchoRun echo = viewWithPrinter(dir, "f.txt", "Alt-P Alt-P snap Down");
    ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
    ASSERT_EQ(echo.run.dumps.size(), 2u);
    EXPECT_EQ(echoState(echo.run.dumps[0]), "off");
    EXPECT_EQ(echoState(echo.run.last()), "off");
    EXPECT_EQ(textArea(echo.run.last()), pageFrom(lines, 2));
    EXPECT_EQ(echo.printer, printed(lines, 1, 23));
}

// --- the echo under Down ---

TEST(ViewerEcho, EachDownPrintsTheLineItBringsInUntilAnotherMove) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(40);
    dir.write("f.txt", joined(lines));
    const EchoRun echo = viewWithPrinter(dir, "f.txt", "Alt-P snap Down snap Down snap Up snap Down snap");
    ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
    struct Expected {
        int top, printedThrough;
        std::string state;
    };
    const std::vector<Expected> expected = {
        {1, 23, " on"}, {2, 24, " on"}, {3, 25, " on"}, {2, 25, "off"}, {3, 25, "off"}};
    ASSERT_EQ(echo.run.dumps.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        const Dump& dump = echo.run.dumps[i];
        EXPECT_EQ(textArea(dump), pageFrom(lines, expected[i].top));
        EXPECT_EQ(dump.printerBytes, printed(lines, 1, expected[i].printedThrough).size());
        EXPECT_EQ(echoState(dump), expected[i].state);
    }
    EXPECT_EQ(echo.printer, printed(lines, 1, 25));
}

TEST(ViewerEcho, DownPrintsTheWholeLineWhateverTheOffset) {
    TempDir dir;
    std::vector<std::string> lines;
    for (int n = 1; n <= 30; ++n) lines.push_back(wideLine(n, n == 24 ? 200 : 60));
    dir.write("f.txt", joined(lines));
    // Ten Rights put the page at offset 40; the page and the line Down brings in are
    // printed whole all the same.
    const EchoRun echo = viewWithPrinter(dir, "f.txt", repeated("Right", 10) + " Alt-P Down");
    ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
    EXPECT_EQ(echo.printer, printed(lines, 1, 24));
    EXPECT_EQ(testing_support::rowText(echo.run.last(), 23), lines[23].substr(40, 80));
    EXPECT_EQ(testing_support::rowText(echo.run.last(), 1), lines[1].substr(40));  // line 2, after the scroll
    EXPECT_EQ(echoState(echo.run.last()), " on");
}

TEST(ViewerEcho, DownAtTheLastLineTurnsTheEchoOff) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(30);
    dir.write("f.txt", joined(lines));
    const EchoRun echo = viewWithPrinter(dir, "f.txt", "PgDn Alt-P snap Down snap Down");
    ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
    ASSERT_EQ(echo.run.dumps.size(), 3u);
    EXPECT_EQ(echoState(echo.run.dumps[0]), " on");
    for (const Dump& dump : {echo.run.dumps[1], echo.run.last()}) {
        EXPECT_EQ(echoState(dump), "off");
        EXPECT_EQ(textArea(dump), pageFrom(lines, 8));
        EXPECT_EQ(dump.characters, echo.run.dumps[1].characters);
    }
    EXPECT_EQ(echo.printer, printed(lines, 8, 30));
}

TEST(ViewerEcho, TheEchoFollowsDownAcrossChunkLoads) {
    TempDir dir;
    std::vector<std::string> lines;
    for (int n = 1; n <= 850; ++n) lines.push_back(wideLine(n, 70));
    dir.write("big.txt", joined(lines));
    // 300 Downs cross some 21 KB, more than the store holds; after an Up the page is
    // printed again from where the loads left it.
    const EchoRun echo =
        viewWithPrinter(dir, "big.txt", "Alt-P " + repeated("Down", 300) + " Up Alt-P " + repeated("Down", 5));
    ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
    EXPECT_EQ(echo.printer, printed(lines, 1, 323) + printed(lines, 300, 327));
    EXPECT_EQ(echoState(echo.run.last()), " on");
}

// --- what turns the echo off ---

TEST(ViewerEcho, EveryOtherMoveTurnsTheEchoOffBeforeItActs) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(100);
    dir.write("f.txt", joined(lines));
    struct Case {
        std::string keys;
        int top;  // the page's first line when Alt-P printed it
        bool staysOn;
    };
    // After each case's keys one more Down shows whether the echo is still on: it
    // prints the line after the page, or nothing.
    const std::vector<Case> cases = {
        {"Down Alt-P Up", 2, false},
        {"Alt-P Up", 1, false},  // Up at the start does nothing else
        {"Down Alt-P Left", 2, false},
        {"Down Alt-P Right", 2, false},
        {"Down Alt-P Home", 2, false},
        {"Alt-P Home", 1, false},
        {"Down Alt-P End", 2, false},
        {"Down Alt-P PgUp", 2, false},
        {"Down Alt-P PgDn", 2, false},
        {"Down Alt-P Space", 2, false},
        {"Down Alt-P KP8", 2, false},
        {"Down Alt-P F Esc", 2, false},
        {"Down Alt-P S Esc", 2, false},
        {"Down Alt-P Alt-P", 2, false},
        {"Down Alt-P Alt-L Alt-P", 2, false},
        // Neither the about screen, nor Again, nor an unfinished two-key quit, nor a
        // key of no command touches the echo.
        {"Down Alt-P F1 x", 2, true},
        {"Down Alt-P A", 2, true},
        {"Down Alt-P Alt-L Esc", 2, true},
        {"Down Alt-P Alt-L Up", 2, true},
        {"Down Alt-P Alt-L Alt-L", 2, true},
        {"Down Alt-P x Ctrl-F Alt-F", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("keys: " + c.keys);
        const EchoRun echo = viewWithPrinter(dir, "f.txt", c.keys + " snap Down");
        ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
        ASSERT_EQ(echo.run.dumps.size(), 2u);
        EXPECT_EQ(echoState(echo.run.dumps[0]), c.staysOn ? " on" : "off");
        EXPECT_EQ(echoState(echo.run.last()), c.staysOn ? " on" : "off");
        EXPECT_EQ(echo.printer, printed(lines, c.top, c.top + 22 + (c.staysOn ? 1 : 0)));
    }
}

TEST(ViewerEcho, TheStateTextIsPrintedOnlyWhenTheEchoIsSwitched) {
    TempDir dir;
    // A path of 76 characters reaches column 79 of the header, so the last three
    // characters of the path show whether a state text was printed over them.
    const std::string path = std::string(70, 'd') + "/f.txt";
    dir.write(path, joined(shortLines(100)));
    struct Case {
        std::string keys, lastThree;
    };
    const std::vector<Case> cases = {
        {"", "txt"},
        // With the echo off these moves print nothing, also where they do nothing.
        {"Up Left Down Right Right Left Home Up PgUp PgDn Space Home End End PgUp KP8 Alt-L Esc F1 x A", "txt"},
        // A Down that meets the end of the file switches the echo off even when it is
        // off, and so does a page move whose steps meet the end.
        {"End Down", "off"},
        {"End PgDn", "off"},
        {"End Space", "off"},
        {"End Up Space", "off"},
        // Find and Scan switch it off whatever it was.
        {"F Esc", "off"},
        {"S Esc", "off"},
        {"Alt-P", " on"},
        {"Alt-P F1 x", " on"},
        {"Alt-P Alt-P", "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("keys: " + c.keys);
        const SimResult run = viewFiles(dir, {path}, c.keys);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        EXPECT_EQ(testing_support::rowText(run.last(), 0), "QEL " + path.substr(0, 73) + c.lastThree);
    }
}

TEST(ViewerEcho, AltLThenAltPTogglesTheEcho) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(40);
    dir.write("f.txt", joined(lines));
    const EchoRun echo = viewWithPrinter(dir, "f.txt", "Alt-L Alt-P snap Down");
    ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
    EXPECT_EQ(echoState(echo.run.dumps[0]), " on");
    EXPECT_EQ(echo.printer, printed(lines, 1, 24));
    EXPECT_EQ(echo.run.last().status, "waiting");
}

TEST(ViewerEcho, EveryFileStartsWithTheEchoOff) {
    TempDir dir;
    const std::vector<std::string> first = shortLines(40, "first ");
    dir.write("a.txt", joined(first));
    dir.write("b.txt", joined(shortLines(40, "second ")));
    const std::string printerPath = (dir.path() / "printer.out").string();
    const SimResult run = viewFiles(dir, {"a.txt", "b.txt"}, "Alt-P snap Esc snap Down", {"--printer", printerPath});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 3u);
    EXPECT_EQ(echoState(run.dumps[0]), " on");
    EXPECT_EQ(testing_support::rowText(run.dumps[1], 1), "second 1");
    EXPECT_EQ(echoState(run.dumps[1]), "off");
    EXPECT_EQ(echoState(run.last()), "off");
    EXPECT_EQ(readFile(printerPath), printed(first, 1, 23));
}

// --- a printer that fails ---

TEST(ViewerEcho, APrinterFailingDuringDownTurnsTheEchoOff) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(40);
    dir.write("f.txt", joined(lines));
    const std::size_t page = printed(lines, 1, 23).size();
    const std::string all = printed(lines, 1, 26);
    // The printer fails at the first byte of line 24, inside it, at its CR, at its LF,
    // or just after it, which the next Down then meets.
    for (const std::size_t limit : {page, page + 3, page + 7, page + 8, page + 9}) {
        SCOPED_TRACE("fails after " + std::to_string(limit));
        const bool lineWhole = limit == page + 9;
        const EchoRun echo = viewWithPrinter(dir, "f.txt", "Alt-P snap Down snap Down snap Down",
                                             {"--printer-fails-after", std::to_string(limit)});
        ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
        ASSERT_EQ(echo.run.dumps.size(), 4u);
        EXPECT_EQ(echoState(echo.run.dumps[0]), " on");
        EXPECT_EQ(echo.run.dumps[0].printerBytes, page);
        EXPECT_EQ(echoState(echo.run.dumps[1]), lineWhole ? " on" : "off");
        EXPECT_EQ(echoState(echo.run.dumps[2]), "off");
        // The lines still scroll in; only the printing stops.
        EXPECT_EQ(textArea(echo.run.dumps[1]), pageFrom(lines, 2));
        EXPECT_EQ(textArea(echo.run.dumps[2]), pageFrom(lines, 3));
        EXPECT_EQ(textArea(echo.run.last()), pageFrom(lines, 4));
        EXPECT_EQ(echo.run.last().printerBytes, limit);
        EXPECT_EQ(echo.printer, all.substr(0, limit));
    }
}

TEST(ViewerEcho, APrinterFailingDuringAltPStillTurnsTheEchoOnInALongFile) {
    TempDir dir;
    const std::vector<std::string> lines = shortLines(40);
    dir.write("long.txt", joined(lines));
    dir.write("short.txt", joined(shortLines(10)));
    struct Case {
        std::string file;
        std::size_t limit;
        std::string state;
    };
    for (const Case& c : std::vector<Case>{{"long.txt", 10, " on"}, {"long.txt", 0, " on"}, {"short.txt", 10, "off"}}) {
        SCOPED_TRACE(c.file + " fails after " + std::to_string(c.limit));
        const EchoRun echo =
            viewWithPrinter(dir, c.file, "Alt-P snap Down", {"--printer-fails-after", std::to_string(c.limit)});
        ASSERT_EQ(echo.run.exitStatus, 0) << echo.run.errorOutput;
        ASSERT_EQ(echo.run.dumps.size(), 2u);
        EXPECT_EQ(echoState(echo.run.dumps[0]), c.state);
        EXPECT_EQ(echo.run.dumps[0].printerBytes, c.limit);
        // The next Down tries again, fails at once and turns the echo off.
        EXPECT_EQ(echoState(echo.run.last()), "off");
        EXPECT_EQ(echo.run.last().printerBytes, c.limit);
        EXPECT_EQ(echo.printer, printed(lines, 1, 2).substr(0, c.limit));
    }
}

}  // namespace
