// What the viewer's screen shows around the text: the header with the path, size,
// date and time, the command row, the about screen, and the files a run goes through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/viewer_support.h"

namespace {

using namespace testing_support;

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

std::string columns(const Dump& dump, int row, int first, int last) {
    std::string text;
    for (int c = first; c <= last; ++c) text.push_back(static_cast<char>(dump.characters[row][c]));
    return text;
}

// Gives the file the local time given, so the header's date and time are known.
void setModified(const std::filesystem::path& path, int year, int month, int day, int hour, int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    const utimbuf times{std::mktime(&local), std::mktime(&local)};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(ViewerScreen, HeaderCommandRowAndColours) {
    TempDir dir;
    const auto file = dir.write("notes.txt", numberedLines(30));
    setModified(file, 2026, 3, 7, 9, 5);
    const SimResult run = viewFiles(dir, {"notes.txt"}, "");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const Dump& dump = run.last();
    EXPECT_EQ(dump.status, "waiting");
    EXPECT_EQ(dump.screen[0], padded("QEL notes.txt").substr(0, 48) + "   0k 07-03-26 09:05 printer:off");
    EXPECT_EQ(dump.screen[24], padded("Command:" + std::string(41, ' ') + "PgUp/Dn,Home,End,F=find,S=scan"));
    EXPECT_EQ(textArea(dump), numberedPage(1, 30));
    EXPECT_TRUE(rowHasColour(dump, 0, frameColour));
    for (int row = 1; row <= 23; ++row) EXPECT_TRUE(rowHasColour(dump, row, textColour)) << row;
    for (int c = 0; c < 80; ++c)
        EXPECT_EQ(dump.attributes[24][c], c >= 8 && c <= 47 ? fieldColour : frameColour) << "column " << c;
    EXPECT_EQ(dump.cursorColumn, 8u);
    EXPECT_EQ(dump.cursorRow, 24u);
}

TEST(ViewerScreen, SizeInKilobytesRoundedAtHalfAKilobyte) {
    const struct {
        std::uint64_t size;
        const char* shown;
    } cases[] = {
        {0, "   0k"},
        {511, "   0k"},
        {512, "   1k"},
        {1023, "   1k"},
        {1535, "   1k"},
        {1536, "   2k"},
        {10239487, "9999k"},
        {10239488, "LOTSk"},
        {16777215, "LOTSk"},
        {16777216, "LOTSk"},
        {(std::uint64_t{4} << 30) + 700, "LOTSk"},
    };
    TempDir dir;
    std::vector<std::string> names;
    std::string keys;
    for (const auto& c : cases) {
        const std::string name = "size" + std::to_string(c.size);
        const auto path = dir.write(name, "");
        std::filesystem::resize_file(path, c.size);
        names.push_back(name);
        keys += "snap Esc ";
    }
    // One run through them all, so each file shows its own digits after a "LOTS".
    const SimResult run = viewFiles(dir, names, keys);
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(columns(run.dumps[i], 0, 48, 52), cases[i].shown) << cases[i].size;
}

TEST(ViewerScreen, DateAndTimeAsTwoDigitFields) {
    const struct {
        int year, month, day, hour, minute;
        const char* shown;
    } cases[] = {
        {1980, 1, 1, 0, 0, "01-01-80 00:00"},
        {2000, 12, 31, 23, 59, "31-12-00 23:59"},
        {2107, 6, 5, 0, 5, "05-06-07 00:05"},
    };
    TempDir dir;
    std::vector<std::string> names;
    std::string keys;
    for (const auto& c : cases) {
        const std::string name = "dated" + std::to_string(c.year);
        setModified(dir.write(name, "x\n"), c.year, c.month, c.day, c.hour, c.minute);
        names.push_back(name);
        keys += "snap Esc ";
    }
    const SimResult run = viewFiles(dir, names, keys);
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(columns(run.dumps[i], 0, 54, 67), cases[i].shown) << cases[i].year;
}

TEST(ViewerScreen, LongPathsCoverTheStatusAndGoOnToRowOne) {
    TempDir dir;
    const std::string name45(45, 'n');
    dir.write(name45, "");
    const std::string name100 = std::string(90, 'm') + "0123456789";
    dir.write(name100, "");
    const SimResult run = viewFiles(dir, {name45, name100}, "snap Esc");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    // 45 characters from column 4 reach column 48, the size field's first place.
    EXPECT_EQ(columns(run.dumps[0], 0, 4, 48), name45);
    EXPECT_EQ(columns(run.dumps[0], 0, 49, 52), "  0k");
    // An empty file's text area is not redrawn, so the rest of the path stays on row 1
    // in the frame colour.
    EXPECT_EQ(run.last().screen[0], "QEL " + name100.substr(0, 76));
    EXPECT_EQ(run.last().screen[1], padded(name100.substr(76)));
    EXPECT_TRUE(rowHasColour(run.last(), 1, frameColour));
}

TEST(ViewerScreen, PathOfControlBytesShowsGlyphsAndNeverScrolls) {
    TempDir dir;
    // Nested folders make a 4,000-byte path with a line feed, a backspace, a carriage
    // return and a bell in it.
    std::string relative;
    for (int level = 0; level < 15; ++level) relative += std::string(250, static_cast<char>('a' + level)) + "/";
    relative += "x\n\b\r\a" + std::string(240, 'z');
    ASSERT_GT(relative.size(), 4000u);
    dir.write(relative, numberedLines(40));
    const SimResult run = viewFiles(dir, {relative}, "", {"--speaker", (dir.path() / "speaker").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const Dump& dump = run.last();
    EXPECT_EQ(columns(dump, 0, 0, 3), "QEL ");
    EXPECT_EQ(columns(dump, 0, 4, 79), relative.substr(0, 76));
    // Rows 1 to 23 are the file's, drawn after the path; nothing moved up.
    EXPECT_EQ(textArea(dump), numberedPage(1, 40));
    EXPECT_EQ(dump.screen[24], padded("Command:" + std::string(41, ' ') + "PgUp/Dn,Home,End,F=find,S=scan"));
    EXPECT_EQ(readFile(dir.path() / "speaker"), "");

    // The control bytes themselves, seen where the path's tail lies on row 1 of an
    // empty file: a line feed, a backspace, a carriage return and a bell.
    const std::string shortPath = std::string(75, 'p') + "/\n\b\r\a.txt";
    dir.write(shortPath, "");
    const SimResult empty = viewFiles(dir, {shortPath}, "");
    ASSERT_EQ(empty.exitStatus, 0) << empty.errorOutput;
    EXPECT_EQ(columns(empty.last(), 1, 0, 8), "\n\b\r\a.txt ");
    EXPECT_EQ(rowText(empty.last(), 1), "\xE2\x97\x99\xE2\x97\x98\xE2\x99\xAA\xE2\x80\xA2.txt");
}

TEST(ViewerScreen, AboutScreenAndItsRedraw) {
    TempDir dir;
    dir.write("a.txt", numberedLines(50));
    const SimResult run = viewFiles(dir, {"a.txt"}, "Down Alt-P F1 snap Esc");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    const Dump& about = run.dumps[0];
    EXPECT_EQ(rowText(about, 2).substr(0, 5), " QEL ");
    EXPECT_EQ(columns(about, 2, 73, 77), "v0.92");
    EXPECT_EQ(rowText(about, 16), " <ALT><P> toggles printer");
    for (int row = 1; row <= 23; ++row) EXPECT_TRUE(rowHasColour(about, row, textColour)) << row;
    // Any key, Esc included, gives the page back as it was, with the echo still on.
    const Dump& after = run.last();
    EXPECT_EQ(after.status, "waiting");
    EXPECT_EQ(textArea(after), numberedPage(2, 50));
    EXPECT_EQ(columns(after, 0, 77, 79), " on");
    EXPECT_EQ(after.cursorColumn, 8u);
    EXPECT_EQ(after.cursorRow, 24u);
}

TEST(ViewerScreen, EmptyFileLeavesTheTextAreaInTheFrameColour) {
    TempDir dir;
    dir.write("empty", "");
    const SimResult run = viewFiles(dir, {"empty"}, "Down PgDn snap Home");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    for (int row = 1; row <= 23; ++row) {
        EXPECT_TRUE(rowHasColour(run.dumps[0], row, frameColour)) << row;
        EXPECT_TRUE(rowHasColour(run.last(), row, textColour)) << row;
        EXPECT_EQ(rowText(run.last(), row), "");
    }
}

// Iteration over the files a run names.

std::string headerPath(const Dump& dump) {
    const std::string row = rowText(dump, 0);
    return row.substr(4, row.find(' ', 4) - 4);
}

TEST(ViewerFiles, EachMatchInFindOrderThenTheRunEnds) {
    TempDir dir;
    for (const char* name : {"b.txt", "a.txt", "c.txt", ".hidden.txt", "skip.log"}) dir.write(name, name);
    std::filesystem::create_directory(dir.path() / "folder.txt");
    const SimResult run = viewFiles(dir, {"*.txt"}, "snap Esc snap Esc snap Esc snap Esc");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 5u);
    const char* expected[] = {".hidden.txt", "a.txt", "b.txt", "c.txt"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(headerPath(run.dumps[i]), expected[i]);
        EXPECT_EQ(rowText(run.dumps[i], 1), expected[i]);
    }
    // The last screen stays, with the cursor in the command field and the shape put back.
    EXPECT_EQ(run.last().status, "exit 0");
    EXPECT_EQ(headerPath(run.last()), "c.txt");
    EXPECT_EQ(run.last().cursorColumn, 8u);
    EXPECT_EQ(run.last().cursorRow, 24u);
    EXPECT_EQ(run.last().console, "");
}

TEST(ViewerFiles, QuitAllInTheFirstFileEndsTheRun) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write(name, name);
    const SimResult run = viewFiles(dir, {"*.txt", "a.txt"}, "Alt-L Alt-M");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.last().status, "exit 0");
    EXPECT_EQ(headerPath(run.last()), "a.txt");
}

TEST(ViewerFiles, TailSplitAtBlanksWithPrefixesAsTyped) {
    TempDir dir;
    dir.write("sub/one.txt", "1");
    dir.write("two.txt", "2");
    dir.write("back\\slash.txt", "3");
    // Several blanks are one separator, a blank at the end adds nothing, a name given
    // twice is viewed twice, and a backslash is part of a Linux name.
    const SimResult run = runSim({"--tail", "  sub/*.txt   two.txt nothing*  back\\*.txt two.txt ", "--keys",
                                  "snap Esc snap Esc snap Esc snap Esc"},
                                 dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 5u);
    const char* expected[] = {"sub/one.txt", "two.txt", "back\\slash.txt", "two.txt"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(headerPath(run.dumps[i]), expected[i]);
    EXPECT_EQ(run.last().console, "");
}

TEST(ViewerFiles, NoFilesMatchOnceWithoutALineEnd) {
    TempDir dir;
    const std::string screen = dir.write("screen", screenFile({"left as it was"})).string();
    const SimResult run = viewFiles(dir, {"none*", "missing/dir/*"}, "", {"--screen", screen, "--cursor", "3,5"});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.last().console, "No files match!");
    EXPECT_EQ(rowText(run.last(), 0), "left as it was");
    EXPECT_EQ(run.last().cursorColumn, 3u);
    EXPECT_EQ(run.last().cursorRow, 5u);
}

// A file that cannot be opened is shown as an empty one and left with Esc; the run
// goes on with the next.
TEST(ViewerFiles, UnopenableFileBetweenTwoReadableOnes) {
    TempDir dir;
    dir.write("a.txt", "first\n");
    dir.write("c.txt", "third\n");
    if (::geteuid() != 0) {
        const auto locked = dir.write("b.txt", "second\n");
        std::filesystem::permissions(locked, std::filesystem::perms::none);
    } else if (std::filesystem::exists("/sys/bus/pci/rescan")) {
        // Root reads any file; a write-only kernel attribute refuses a read-only open
        // even to root.
        std::filesystem::create_symlink("/sys/bus/pci/rescan", dir.path() / "b.txt");
    } else {
        GTEST_SKIP() << "no file here refuses to open";
    }
    const SimResult run = viewFiles(dir, {"*.txt"}, "snap Esc snap Down PgDn End F x Enter snap Esc snap Esc");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    ASSERT_EQ(run.dumps.size(), 5u);
    EXPECT_EQ(rowText(run.dumps[0], 1), "first");
    const Dump& refused = run.dumps[1];
    EXPECT_EQ(headerPath(refused), "b.txt");
    for (int row = 1; row <= 23; ++row) EXPECT_TRUE(rowHasColour(refused, row, frameColour)) << row;
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(rowText(run.dumps[2], row), "") << row;
    EXPECT_EQ(rowText(run.dumps[3], 1), "third");
}

// Started on another display page, the view is drawn and shown on that page.
TEST(ViewerFiles, ViewOnTheStartPage) {
    TempDir dir;
    dir.write("a.txt", numberedLines(30));
    const SimResult run = viewFiles(dir, {"a.txt"}, "Down", {"--page", "1"});
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.last().page, 1u);
    EXPECT_EQ(headerPath(run.last()), "a.txt");
    EXPECT_EQ(textArea(run.last()), numberedPage(2, 30));
}

}  // namespace
