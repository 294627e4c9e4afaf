// The keys bench/key_latency.cpp sends: what a stock xterm sends in the modes the
// program has set, read from the program's output (testing/xterm_keys.h), and proof
// that less and qel really move on them in a tmux pane, so that no timing measures a
// key the program refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"
#include "testing/xterm_keys.h"

namespace {

using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;
using testing_support::XtermKey;
using testing_support::XtermModes;

TEST(XtermKeys, ModesFollowTheOutputInPiecesOfAnySize) {
    struct Case {
        const char* output;
        bool cursorKeys, keypad;
    } cases[] = {
        {"", false, false},
        {"\x1b[?1h\x1b=", true, true},  // terminfo's keypad_xmit for xterm
        {"\x1b[?1h\x1b=text\x1b[?1l\x1b>", false, false},
        {"\x1b[?1049;1h", true, false},  // among other private modes
        {"\x1b[?12h\x1b[?1000h\x1b[1h", false, false},
        {"\x1b[?1h\x1b"
         "c",
         false, false},  // a reset
        {"\x1b\x1b[?1h", true, false},
        {"\x1b[?1\x1b[?2h", false, false},  // cut short by another sequence
    };
    for (const Case& c : cases) {
        const std::string output = c.output;
        XtermModes whole, byteByByte;
        whole.noteOutput(output);
        for (const char byte : output) byteByByte.noteOutput(std::string(1, byte));
        for (const XtermModes* modes : {&whole, &byteByByte}) {
            EXPECT_EQ(modes->applicationCursorKeys(), c.cursorKeys) << testing::PrintToString(output);
            EXPECT_EQ(modes->applicationKeypad(), c.keypad) << testing::PrintToString(output);
        }
    }
    XtermModes modes;
    EXPECT_EQ(modes.keyBytes(XtermKey::down), "\x1b[B");
    EXPECT_EQ(modes.keyBytes(XtermKey::home), "\x1b[H");
    modes.noteOutput("\x1b[?1h");
    EXPECT_EQ(modes.keyBytes(XtermKey::down), "\x1bOB");
    EXPECT_EQ(modes.keyBytes(XtermKey::end), "\x1bOF");
    EXPECT_EQ(modes.keyBytes(XtermKey::pageDown), "\x1b[6~");
}

struct Press {
    XtermKey key;
    const char* override;  // the program's own key where it binds nothing to the xterm key
    int row;               // after it the pane's row starts with the line number
    const char* line;
};

// Runs the program on 1,000 numbered lines, presses each key as xterm sends it in the
// modes the program set, and checks that the view moved as the key asks.
// firstRow: the pane's row of the first line of text.
void checkMoves(const std::string& command, int firstRow, bool cursorKeys, const std::vector<Press>& presses) {
    TempDir folder;
    std::string lines;
    for (int n = 1; n <= 1000; ++n) lines += std::to_string(n) + " line\n";
    folder.write("numbers.txt", lines);
    const auto output = folder.path() / "output";
    // The program starts once its output is being recorded, so that the modes it sets
    // as it starts are in the recording.
    TmuxPane pane(80, 25, "while [ ! -e go ]; do sleep 0.01; done; " + command + " numbers.txt; exec sleep 600",
                  folder.path(), {{"TERM", "xterm"}, {"LESS", ""}});
    pane.recordOutput(output);
    folder.write("go", "");
    const auto startsWith = [](const PaneScreen& screen, int row, const std::string& line) {
        return screen.rowText(row).rfind(line + " ", 0) == 0;
    };
    PaneScreen now = pane.waitFor([&](const PaneScreen& screen) { return startsWith(screen, firstRow + 22, "23"); });
    ASSERT_TRUE(startsWith(now, firstRow + 22, "23")) << paneText(now);
    const auto written = terminal_tests::waitForFile(output);
    ASSERT_TRUE(written.has_value());
    XtermModes modes;
    modes.noteOutput(*written);
    ASSERT_EQ(modes.applicationCursorKeys(), cursorKeys) << testing::PrintToString(*written);
    for (const Press& press : presses) {
        const std::string bytes = press.override != nullptr ? press.override : modes.keyBytes(press.key);
        pane.sendBytes(bytes);
        now = pane.waitFor([&](const PaneScreen& screen) { return startsWith(screen, press.row, press.line); });
        EXPECT_TRUE(startsWith(now, press.row, press.line))
            << testing::PrintToString(bytes) << " should show line " << press.line << " on row " << press.row << "\n"
            << paneText(now);
    }
}

TEST(XtermKeys, LessScrollsOnTheKeysTheBenchmarkSends) {
    SKIP_WITHOUT_TMUX();
    // less switches on application cursor keys; its window is 24 lines.
    checkMoves("less -S -n", 0, true,
               {{XtermKey::down, nullptr, 0, "2"},
                {XtermKey::pageDown, nullptr, 0, "26"},
                {XtermKey::up, nullptr, 0, "25"},
                {XtermKey::pageUp, nullptr, 0, "1"},
                {XtermKey::end, "G", 23, "1000"},
                {XtermKey::home, "g", 0, "1"}});
}

TEST(XtermKeys, QelMovesOnTheKeysTheBenchmarkSends) {
    SKIP_WITHOUT_TMUX();
    // qel sets no key modes; its 23 text rows start on the pane's row 1.
    checkMoves(QEL_TERMINAL_PATH, 1, false,
               {{XtermKey::down, nullptr, 1, "2"},
                {XtermKey::pageDown, nullptr, 1, "25"},
                {XtermKey::up, nullptr, 1, "24"},
                {XtermKey::pageUp, nullptr, 1, "1"},
                {XtermKey::end, nullptr, 23, "1000"},
                {XtermKey::home, nullptr, 1, "1"}});
}

}  // namespace
