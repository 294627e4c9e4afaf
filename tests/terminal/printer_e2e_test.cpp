// QEL_PRINTER on a real terminal: the echo given to a shell command, a command that
// fails, and the terminal's clipboard through OSC 52, in tmux panes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;

// Thirty numbered lines, longer than a page, so Alt-P leaves the echo on.
std::string thirtyLines(const std::string& fifth) {
    std::string text;
    for (int line = 1; line <= 30; ++line) text += (line == 5 ? fifth : "line " + std::to_string(line)) + "\n";
    return text;
}

// Text only: colours and the cursor are not compared. The dump must hold at least 25 rows, since
// each is indexed unchecked.
bool sameRows(const PaneScreen& pane, const testing_support::Dump& dump) {
    for (int row = 0; row < 25; ++row)
        if (pane.rowText(row) != dump.screen[static_cast<std::size_t>(row)]) return false;
    return true;
}

// Each character adds 6 bits to group and a byte is taken once 8 are waiting. For "TQ==", T is 19
// and Q is 16, so group is 1232 with 12 bits; shifting right by 4 gives 77, "M". The 4 bits left
// over are dropped.
std::string decodeBase64(const std::string& text) {
    std::string out;
    unsigned group = 0;
    int bits = 0;
    for (const char c : text) {
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::size_t value = digits.find(c);
        // The padding "=" is not among the digits, so it is skipped here, as is any other stray
        // character.
        if (value == std::string::npos) continue;
        group = (group << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

// The text of each OSC 52 the pane's program wrote, in order.
std::vector<std::string> clipboardsIn(const std::string& output) {
    std::vector<std::string> texts;
    for (std::size_t at = output.find("\x1b]52;c;"); at != std::string::npos; at = output.find("\x1b]52;c;", at + 1)) {
        // The 7 added to at below is the length of the introducer, from the escape byte to the
        // second semicolon; the text runs from there up to the BEL.
        const std::size_t end = output.find('\x07', at);
        // A sequence with no BEL after it ends the scan; the texts already decoded are still
        // returned.
        if (end == std::string::npos) break;
        texts.push_back(decodeBase64(output.substr(at + 7, end - at - 7)));
    }
    return texts;
}

// The simulator's printer file for the same keys is the reference. The command appends with >>, so
// echoed gathers the bursts in order even if each one starts the command anew.
TEST(TerminalPrinter, ACommandGetsEachBurstOnItsInputAndItsErrorsStayOffTheScreen) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", thirtyLines("line 5 \xC9\xCD\xBB"));
    const testing_support::SimResult sim = testing_support::runSim(
        {"notes.txt", "--keys", "Alt-P Down Down Esc", "--printer", (folder.path() / "expected").string()},
        folder.path());
    ASSERT_EQ(sim.exitStatus, 0) << sim.errorOutput;
    // The status is written once qel has ended, and the sleep then keeps the pane open.
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " notes.txt; echo $? > status; exec sleep 600",
                  folder.path(),
                  {{"QEL_CHARSET", "cp437"}, {"QEL_PRINTER", "echo NOISE-ON-STDERR >&2; cat >> echoed"}});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(1).find("line 1") != std::string::npos; });
    pane.sendKeys({"M-p"});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).find(" on") != std::string::npos; });
    pane.sendKeys({"Down"});
    pane.sendKeys({"Down"});
    const PaneScreen last =
        pane.waitFor([](const PaneScreen& screen) { return screen.rowText(23).find("line 25") != std::string::npos; });
    EXPECT_EQ(paneText(last).find("NOISE"), std::string::npos) << paneText(last);
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
    EXPECT_EQ(testing_support::readFile(folder.path() / "echoed"),
              testing_support::readFile(folder.path() / "expected"));
}

TEST(TerminalPrinter, ACommandThatFailsSwitchesTheEchoOffAsAPrinterThatDoesNotAnswer) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("notes.txt", thirtyLines("line 5"));
    // With no snap among the keys, the run leaves a single dump, the screen after a printer that
    // fails from the start.
    const testing_support::SimResult sim =
        testing_support::runSim({"notes.txt", "--keys", "Alt-P Down", "--printer", (folder.path() / "none").string(),
                                 "--printer-fails-after", "0"},
                                folder.path());
    ASSERT_EQ(sim.dumps.size(), 1u) << sim.errorOutput;
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " notes.txt; echo $? > status; exec sleep 600",
                  folder.path(), {{"QEL_CHARSET", "cp437"}, {"QEL_PRINTER", "echo NOISE-ON-STDERR >&2; exit 3"}});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(1).find("line 1") != std::string::npos; });
    // No wait for " on" here: the command exits at once, so that header may be gone before a
    // capture sees it.
    pane.sendKeys({"M-p"});
    pane.sendKeys({"Down"});
    const PaneScreen shown = pane.waitFor([&](const PaneScreen& screen) { return sameRows(screen, sim.last()); });
    EXPECT_TRUE(sameRows(shown, sim.last())) << paneText(shown);
    EXPECT_EQ(paneText(shown).find("NOISE"), std::string::npos);
}

TEST(TerminalPrinter, Osc52PutsTheBurstOnTheClipboardAsTheTextShown) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // UTF-8 text, and a line of Latin-1 that the screen shows in CP437.
    folder.write("notes.txt", thirtyLines("caf\xE9 \xE2\x86\x92 na\xC3\xAFve"));
    // The expected text is the glyph of each byte in CP437: E9 is U+0398, and the arrow's E2 86 92
    // become three glyphs, not one arrow.
    std::string page;
    for (int line = 1; line <= 23; ++line)
        page += (line == 5 ? std::string("caf\u0398 \u0393\u00E5\u00C6 na\u251C\u00BBve")
                           : "line " + std::to_string(line)) +
                "\n";
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " notes.txt; echo $? > status; exec sleep 600",
                  folder.path(), {{"QEL_CHARSET", "utf-8"}, {"QEL_PRINTER", "osc52"}});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(1).find("line 1") != std::string::npos; });
    // Recording has to begin before Alt-P, or the first burst would be missed.
    pane.recordOutput(folder.path() / "output");
    pane.sendKeys({"M-p"});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(0).find(" on") != std::string::npos; });
    pane.sendKeys({"Down"});
    pane.waitFor([](const PaneScreen& screen) { return screen.rowText(23).find("line 24") != std::string::npos; });
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
    const std::vector<std::string> clipboards = clipboardsIn(testing_support::readFile(folder.path() / "output"));
    // Setting the clipboard replaces what it held, so a burst that grows must send the page again
    // with the new line.
    ASSERT_EQ(clipboards.size(), 2u);
    EXPECT_EQ(clipboards[0], page);
    // The Down's line joins the burst, or, after a pause, begins one of its own.
    EXPECT_TRUE(clipboards[1] == page + "line 24\n" || clipboards[1] == "line 24\n") << clipboards[1];
}

}  // namespace
