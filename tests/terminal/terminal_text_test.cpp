// UTF-8 text on a real terminal: qel in a tmux pane of 80 x 25 (whose shell runs in a
// UTF-8 locale) shows UTF-8 rows as their characters (marks in their character's cell,
// controls of direction as stand-ins), keeps CP437 for every other row, takes typed
// characters as UTF-8 into a search, and follows QEL_CHARSET.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;

const char utf8Text[] =
    "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x94 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9\n"  // row 1
    "\xC9\xCD\xCD\xBB box art stays CP437\n"                                     // row 2
    "Latin-1 caf\xE9\n"                                                          // row 3
    "\xE4\xB8\xAD\xE6\x96\x87 ok\n"                                              // row 4
    "abc\xC3\xA9xyz\n"                                                           // row 5
    "find the d\xC3\xA9j\xC3\xA0 vu here\n"                                      // row 6
    "e\xCC\x81t\xC3\xA9 \xF0\x9F\x9A\x80 go \xE4\xB8\xAD\xCC\xA3!\n"             // row 7
    "abc\xE2\x80\xAE"
    "def\xE2\x81\xA6gh\xE2\x80\xA8ij\xE2\x80\x8Bk\n";  // row 8

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Waits until the pane's row begins with the text; fails with the screen when it does not.
PaneScreen expectRow(TmuxPane& pane, int row, const std::string& start) {
    const PaneScreen now =
        pane.waitFor([&](const PaneScreen& screen) { return startsWith(screen.rowText(row), start); });
    EXPECT_TRUE(startsWith(now.rowText(row), start)) << "row " << row << " should begin '" << start << "'\n"
                                                     << paneText(now);
    return now;
}

TEST(TerminalUtf8, RowsOfUtf8TextShowTheirCharactersAndOtherRowsStayCp437) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    folder.write("text.txt", utf8Text);
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " text.txt; echo $? > status; exec sleep 600",
                  folder.path());
    expectRow(pane, 1, "Café crème — naïve résumé ");
    expectRow(pane, 2, "╔══╗ box art stays CP437");
    expectRow(pane, 3, "Latin-1 cafΘ ");
    expectRow(pane, 4, "中文 ok ");
    expectRow(pane, 5, "abcéxyz ");
    // A mark is sent after its character, in its cell; an emoji takes two columns, so
    // what follows is where tmux, by the same table, puts it.
    expectRow(pane, 7, "e\u0301té 🚀 go 中\u0323! ");
    // Controls of direction and the line separator reach the terminal as stand-ins.
    PaneScreen now = expectRow(pane, 8, "abc\uFFFDdef\uFFFDgh\uFFFDij\uFFFDk ");
    EXPECT_EQ(now.rowText(8).find("\u202E"), std::string::npos);
    // The header keeps its colours over the name.
    EXPECT_EQ(terminal::attributeOf(now.cells[0][0].style), 0x41);
    // A pan cuts characters at the left edge: the cut one is a blank, the rest follows.
    pane.sendKeys({"Right"});
    expectRow(pane, 1, "  crème — naïve");
    expectRow(pane, 5, " xyz ");
    expectRow(pane, 2, " box art");
    pane.sendKeys({"Left"});
    expectRow(pane, 1, "Café crème");
    // A search for a typed é: the pattern holds its UTF-8 bytes and shows as typed, and
    // the line found is highlighted, still as text.
    pane.sendKeys({"F"});
    expectRow(pane, 24, "   Find:");
    pane.sendText("déjà");
    // Find folds the letters a to z to capitals as they are typed; the bytes of é stay.
    now = expectRow(pane, 24, "   Find:DéJà   ");
    EXPECT_NE(now.rowText(24).find("PgUp/Dn,Home,End,F=find,S=scan"), std::string::npos) << now.rowText(24);
    // Backspace takes back a whole character, all of its bytes.
    pane.sendKeys({"BSpace"});
    expectRow(pane, 24, "   Find:DéJ   ");
    pane.sendKeys({"BSpace", "BSpace"});
    expectRow(pane, 24, "   Find:D   ");
    pane.sendText("éjà");
    expectRow(pane, 24, "   Find:DéJà   ");
    pane.sendKeys({"Enter"});
    const auto highlighted = [](const PaneScreen& screen) {
        for (int row = 1; row < 24; ++row)
            if (terminal::attributeOf(screen.cells[static_cast<std::size_t>(row)][0].style) == 0x70) return row;
        return 0;
    };
    now = pane.waitFor([&](const PaneScreen& screen) { return highlighted(screen) != 0; });
    ASSERT_NE(highlighted(now), 0) << paneText(now);
    EXPECT_TRUE(startsWith(now.rowText(highlighted(now)), "find the déjà vu here ")) << paneText(now);
    pane.sendKeys({"Escape"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "0"));
}

TEST(TerminalUtf8, QelCharsetChoosesWhateverTheLocale) {
    SKIP_WITHOUT_TMUX();
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string firstRow;
    } cases[] = {
        {"cp437 in a UTF-8 locale", {{"QEL_CHARSET", "cp437"}}, "Caf├⌐ cr├¿me ΓÇö"},
        {"the C locale", {{"LC_ALL", "C"}}, "Caf├⌐ cr├¿me"},
        {"UTF8 in the C locale", {{"LC_ALL", "C"}, {"QEL_CHARSET", "UTF8"}}, "Café crème — naïve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        folder.write("text.txt", utf8Text);
        TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " text.txt; exec sleep 600", folder.path(),
                      c.environment);
        expectRow(pane, 1, c.firstRow);
        expectRow(pane, 2, "╔══╗");
    }
    // Any other value is refused in one line, before anything is drawn.
    TempDir folder;
    folder.write("text.txt", utf8Text);
    TmuxPane pane(80, 25, std::string(QEL_TERMINAL_PATH) + " text.txt 2> errors; echo $? > status; exec sleep 600",
                  folder.path(), {{"QEL_CHARSET", "latin1\x1b[2J"}});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "255"));
    // The value is shown without its control bytes acting.
    EXPECT_EQ(testing_support::readFile(folder.path() / "errors"),
              "qel: QEL_CHARSET must be cp437, utf-8 or utf8, not \"latin1\\x1B[2J\"\n");
}

}  // namespace

namespace {

// The menu picker reads its items back from the pane; where they hold characters the
// PC's set has not got, it writes them back as they were when the bar leaves them and
// when the choice is marked.
TEST(TerminalUtf8, MenuWritesReadBackItemsBackAsItFoundThem) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    const std::filesystem::path script = folder.write(
        "menu.sh",
        "#!/bin/sh\nclear\n"
        "printf '\\n\\n     Tea \\342\\224\\254\\342\\224\\220 \\342\\200\\224 pot\\n     \\344\\270\\255\\346\\226\\207 ite\\314\\201m\\n     Quit\\n'\n"
        "\"$QEL\" '*5 2 14 3'\necho $? > status\nexec sleep 600\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}});
    auto attributeAt = [](const PaneScreen& screen, int row, int column) {
        return terminal::attributeOf(
            screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].style);
    };
    PaneScreen now = pane.waitFor([&](const PaneScreen& screen) { return attributeAt(screen, 2, 5) == 0x1F; });
    ASSERT_EQ(attributeAt(now, 2, 5), 0x1F) << paneText(now);
    // ┬┐ read back are the PC's C2h BFh, which are never taken for the UTF-8 of ¿.
    EXPECT_TRUE(startsWith(now.rowText(2), "     Tea ┬┐ — pot ")) << paneText(now);
    pane.sendKeys({"Down"});
    now = pane.waitFor([&](const PaneScreen& screen) { return attributeAt(screen, 3, 5) == 0x1F; });
    ASSERT_EQ(attributeAt(now, 3, 5), 0x1F) << paneText(now);
    EXPECT_TRUE(startsWith(now.rowText(2), "     Tea ┬┐ — pot ")) << paneText(now);
    // The accent read back with its e goes out with it again, in its cell.
    EXPECT_TRUE(startsWith(now.rowText(3), "     中文 ite\u0301m ")) << paneText(now);
    pane.sendKeys({"Enter"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "2"));
    now = pane.screen();
    EXPECT_TRUE(startsWith(now.rowText(3), "     中文 ite\u0301m ")) << paneText(now);
    EXPECT_EQ(attributeAt(now, 3, 5) & 0x8F, 0x8F);
}

}  // namespace
