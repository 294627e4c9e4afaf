// The extras beyond the PC program (QEL_EXTRAS), as qel-sim shows them: each word's keys
// against the keys they stand for, the view with the status word, a search stopped,
// and the program as it was while the variable is unset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/sim_runner.h"
#include "support/viewer_support.h"

namespace {

using testing_support::SimResult;
using testing_support::TempDir;
using testing_support::viewFiles;

// QEL_EXTRAS for the runs of one test, unset again after it.
class ExtrasAsked {
public:
    explicit ExtrasAsked(const char* words) { ::setenv("QEL_EXTRAS", words, 1); }
    ~ExtrasAsked() { ::unsetenv("QEL_EXTRAS"); }
    ExtrasAsked(const ExtrasAsked&) = delete;
    ExtrasAsked& operator=(const ExtrasAsked&) = delete;
};

// The dump qel-sim writes for the keys on a file of 100 numbered lines, with QEL_EXTRAS
// as given (nullptr: unset).
std::string dumpOf(const TempDir& folder, const char* extras, const std::string& keys) {
    if (extras != nullptr) ::setenv("QEL_EXTRAS", extras, 1);
    const SimResult sim = viewFiles(folder, {"notes.txt"}, keys);
    ::unsetenv("QEL_EXTRAS");
    EXPECT_EQ(sim.exitStatus, 0) << keys << sim.errorOutput;
    return sim.dumpText;
}

TEST(ViewerExtras, LessKeysStandForTheViewersOwn) {
    TempDir folder;
    folder.write("notes.txt", testing_support::numberedLines(100));
    const struct {
        const char* less;
        const char* own;
    } cases[] = {
        {"q", "Esc"},
        {"Q", "Esc"},
        {"G", "End"},
        {">", "End"},
        {"End g", "End Home"},
        {"End <", "End Home"},
        {"j Enter Ctrl-N Ctrl-E", "Down Down Down Down"},
        {"PgDn k Ctrl-P Ctrl-Y", "PgDn Up Up Up"},
        {"PgDn PgDn b", "PgDn PgDn PgUp"},
        {"/ 'line 5' Enter n n", "S 'line 5' Enter A A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.less);
        EXPECT_EQ(dumpOf(folder, "keys", c.less), dumpOf(folder, "keys", c.own));
    }
    // Unset, every one of them is ignored as it always was, after a search and a move that
    // each of them would undo or repeat.
    const std::string before = "S 'line 3' Enter PgDn";
    for (const char* key :
         {"q", "Q", "G", ">", "g", "<", "j", "Enter", "Ctrl-N", "Ctrl-E", "k", "Ctrl-P", "Ctrl-Y", "b", "/", "n"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(dumpOf(folder, nullptr, before + " " + key), dumpOf(folder, nullptr, before));
    }
    // The keys the viewer acts on keep their meaning with the word, in either case.
    EXPECT_EQ(dumpOf(folder, "keys", "f 'LINE 7' Enter a PgDn s 'line 9' Enter"),
              dumpOf(folder, nullptr, "f 'LINE 7' Enter a PgDn s 'line 9' Enter"));
}

// The command row as the status word leaves it: the prompt, the key help or a notice
// over it, and the place at the row's end.
std::string statusRow(const std::string& over, unsigned share) {
    std::string row = "Command:" + std::string(41, ' ') + over;
    row.resize(75, ' ');
    const std::string place = std::to_string(share) + "%";
    return row + std::string(4 - place.size(), ' ') + place;
}

TEST(ViewerExtras, StatusShowsThePlaceAReadableSizeAndAFailedSearch) {
    TempDir folder;
    const std::string text = testing_support::numberedLines(100);
    folder.write("notes.txt", text);
    // The share of the file up to the end of the numbered line.
    const auto shareAfter = [&](int line) {
        const std::size_t end = text.find("line " + std::to_string(line + 1) + "\r\n");
        return static_cast<unsigned>(end * 100 / text.size());
    };
    const ExtrasAsked asked("status");
    const SimResult sim = viewFiles(folder, {"notes.txt"}, "snap PgDn snap End snap F 'zzz' Enter snap Up");
    ASSERT_EQ(sim.dumps.size(), 5u) << sim.errorOutput;
    const char* help = "PgUp/Dn,End,F=find,S=scan";
    EXPECT_EQ(testing_support::rowText(sim.dumps[0], 24), statusRow(help, shareAfter(23)));
    EXPECT_EQ(testing_support::rowText(sim.dumps[1], 24), statusRow(help, shareAfter(46)));
    EXPECT_EQ(testing_support::rowText(sim.dumps[2], 24), statusRow(help, 100));
    // A search that finds nothing says so until the next key, and ends on the last page.
    EXPECT_EQ(testing_support::rowText(sim.dumps[3], 24), statusRow("Pattern not found", 100));
    EXPECT_EQ(testing_support::textArea(sim.dumps[3]), testing_support::numberedPage(78, 100));
    EXPECT_EQ(testing_support::rowText(sim.dumps[4], 24), statusRow(help, shareAfter(99)));
    // The prompt's cursor is where it always is, in the command field.
    EXPECT_EQ(sim.dumps[1].cursorColumn, 8u);
    EXPECT_EQ(sim.dumps[1].cursorRow, 24u);

    // Sizes the PC shows as LOTS, in the header's size field.
    for (const auto& [size, field] : {std::pair<std::uintmax_t, const char*>{20u << 20, "  20M"},
                                      std::pair<std::uintmax_t, const char*>{std::uintmax_t{37} << 30, "  37G"}}) {
        std::filesystem::resize_file(folder.write("big.txt", "x\r\n"), size);
        const std::string header = testing_support::rowText(viewFiles(folder, {"big.txt"}, "").last(), 0);
        EXPECT_EQ(header.substr(48, 5), field) << header;
    }
}

TEST(ViewerExtras, StopEndsASearchOnThePageBeforeIt) {
    TempDir folder;
    // Long enough that the search reads well past the store, where it looks for a key.
    folder.write("notes.txt", testing_support::numberedLines(40000));
    for (const char* stopKey : {"Esc", "Ctrl-C"}) {
        SCOPED_TRACE(stopKey);
        const ExtrasAsked asked("stop");
        const SimResult stopped = viewFiles(folder, {"notes.txt"}, std::string("PgDn F 'zzz' Enter snap ") + stopKey);
        const SimResult before = viewFiles(folder, {"notes.txt"}, "PgDn");
        ASSERT_EQ(stopped.dumps.size(), 2u) << stopped.errorOutput;
        // While it walks, the command row says how far it has come.
        const std::string walking = testing_support::rowText(stopped.dumps[0], 24);
        EXPECT_EQ(walking.rfind("!!Wait!!ZZZ", 0), 0u) << walking;
        EXPECT_NE(walking.find("Searched "), std::string::npos) << walking;
        EXPECT_EQ(walking.back(), '%') << walking;
        // Stopped, it shows the page before the search, and says so until the next key.
        const testing_support::Dump& after = stopped.last();
        EXPECT_EQ(after.status, "waiting");
        EXPECT_EQ(testing_support::textArea(after), testing_support::textArea(before.last()));
        EXPECT_EQ(testing_support::rowText(after, 24), "Command:" + std::string(41, ' ') + "Search stopped");
        // Every move after it goes on from that page as if no search had been.
        EXPECT_EQ(
            viewFiles(folder, {"notes.txt"}, std::string("PgDn F 'zzz' Enter ") + stopKey + " Down End Up").dumpText,
            viewFiles(folder, {"notes.txt"}, "PgDn Down End Up").dumpText);
    }
    // Without the word the search runs to the end, and Esc then leaves the file as ever.
    const SimResult unstopped = viewFiles(folder, {"notes.txt"}, "PgDn F 'zzz' Enter snap Esc");
    ASSERT_EQ(unstopped.dumps.size(), 2u);
    EXPECT_EQ(testing_support::textArea(unstopped.dumps[0]), testing_support::numberedPage(39978, 40000));
    EXPECT_EQ(unstopped.last().status, "exit 0");
}

TEST(ViewerExtras, TheWheelMovesThreeLinesAndTheMenusBarOneItem) {
    TempDir folder;
    folder.write("notes.txt", testing_support::numberedLines(100));
    EXPECT_EQ(dumpOf(folder, "wheel", "WheelDown"), dumpOf(folder, "wheel", "Down Down Down"));
    EXPECT_EQ(dumpOf(folder, "wheel", "PgDn WheelUp WheelUp"), dumpOf(folder, "wheel", "PgDn Up Up Up Up Up Up"));
    EXPECT_EQ(dumpOf(folder, nullptr, "PgDn WheelUp WheelDown"), dumpOf(folder, nullptr, "PgDn"));

    const std::string screen =
        folder.write("screen", testing_support::screenFile({"", "  Backup", "  Restore", "  Quit"}));
    const auto menu = [&](const char* extras, const std::string& keys) {
        if (extras != nullptr) ::setenv("QEL_EXTRAS", extras, 1);
        const SimResult sim = testing_support::runSim({"--tail", "*2 1 10 3", "--screen", screen, "--keys", keys});
        ::unsetenv("QEL_EXTRAS");
        return sim.dumpText;
    };
    EXPECT_EQ(menu("wheel", "WheelDown WheelDown"), menu("wheel", "Down Down"));
    EXPECT_EQ(menu("wheel", "WheelUp Enter"), menu("wheel", "Up Enter"));
    EXPECT_EQ(menu(nullptr, "WheelDown WheelUp WheelUp"), menu(nullptr, ""));
    EXPECT_NE(menu(nullptr, "Down"), menu(nullptr, ""));
}

TEST(ViewerExtras, AWordThatNamesNothingIsRefusedInOneLine) {
    TempDir folder;
    folder.write("notes.txt", testing_support::numberedLines(40));
    const ExtrasAsked asked("keys, mouse\x1b[2J");
    const SimResult sim = viewFiles(folder, {"notes.txt"}, "Esc");
    EXPECT_EQ(sim.exitStatus, 255);
    EXPECT_EQ(sim.errorOutput,
              "qel-sim: QEL_EXTRAS has no word \"mouse\\x1B[2J\"; its words are keys, wheel, follow, stop, status or "
              "all\n");
    EXPECT_TRUE(sim.dumps.empty());
    // qel refuses it the same way, before it looks for a terminal.
    std::string errors;
    EXPECT_EQ(testing_support::runProgram(QEL_TERMINAL_PATH, {"notes.txt"}, &errors, folder.path()), 255);
    EXPECT_EQ(
        errors,
        "qel: QEL_EXTRAS has no word \"mouse\\x1B[2J\"; its words are keys, wheel, follow, stop, status or all\n");
}

}  // namespace
