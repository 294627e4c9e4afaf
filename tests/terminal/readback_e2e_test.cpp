// What the menu picker and the dissolve leave of a screen they read back, layer by layer,
// each in a tmux pane of 80 x 25: tmux itself, qel-host inside the pane, and GNU screen
// inside it. Items of characters the PC's set has not got (a check mark, an en dash, CJK)
// and items coloured on the terminal's default background, in 256 colours and in RGB,
// come back as the script drew them once the bar has passed them, the chosen one keeps
// its colours with its mark added, no cell gets a black background the script did not
// draw, and the script's next output lands on the row after its items.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using terminal_tests::PaneCell;
using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;

constexpr int firstItemRow = 2, itemCount = 5, nextRow = firstItemRow + itemCount;
constexpr int itemColumn = 5, itemWidth = 14;

// The items, one a row from row 2, then a wait for the test's "go" (so that the screen
// as drawn can be taken first), the command, and the line the script writes next.
std::string scriptFor(const std::string& command) {
    return "#!/bin/sh\nclear\nprintf '\\n\\n"
           "     \\342\\234\\223 V\\303\\251rifier\\n"  // ✓ Vérifier
           "     A \\342\\200\\223 dash\\n"             // A – dash
           "     \\346\\227\\245\\346\\234\\254\\350\\252\\236\\343\\201\\256\\351\\240\\205\\347\\233\\256\\n"  // 日本語の項目
           "     \\033[32mBackup\\033[m\\n"
           "     \\033[38;5;208mOrange\\033[m \\033[48;2;10;20;30mrgb\\033[m\\n'\n"
           "while [ ! -e go ]; do sleep 0.05; done\n\"$QEL\" '" +
           command + "'\ns=$?\necho \"next $s\"\necho $s > status\nexec sleep 60\n";
}

struct Layer {
    const char* name;
    const char* command;  // runs ./run.sh in the pane; GNU screen's is given its session
    // Whether the layer gives back the characters and the colours it shows: GNU screen
    // gives text alone, and of a character only the low byte of its code point.
    bool characters, colours;
};

std::vector<Layer> layers() {
    std::vector<Layer> all = {{"tmux", "./run.sh", true, true},
                              {"qel-host", "exec \"$QEL_HOST\" ./run.sh", true, true}};
    if (std::system("command -v screen >/dev/null 2>&1") == 0)
        all.push_back({"GNU screen", "exec screen -c /dev/null -U -S ", false, false});
    else
        std::fputs("GNU screen is not installed (scripts/ensure-tools.sh installs it): its layer is left out\n",
                   stderr);
    return all;
}

// A pane running the layer's command, with a GNU screen session of its own that is
// ended with it.
class LayerPane {
public:
    LayerPane(const Layer& layer, const TempDir& folder) : session(sessionName()) {
        std::string command = layer.command;
        if (command.find("screen") != std::string::npos) command += session + " ./run.sh";
        else session.clear();
        pane = std::make_unique<TmuxPane>(
            80, 25, command, folder.path(),
            std::vector<std::pair<std::string, std::string>>{{"QEL", QEL_TERMINAL_PATH}, {"QEL_HOST", QEL_HOST_PATH}});
    }
    ~LayerPane() {
        if (!session.empty()) std::system(("screen -S " + session + " -X quit >/dev/null 2>&1").c_str());
    }
    LayerPane(const LayerPane&) = delete;
    LayerPane& operator=(const LayerPane&) = delete;
    TmuxPane& operator*() { return *pane; }

private:
    static std::string sessionName() {
        static int count = 0;
        return "qel-readback-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    }
    std::string session;
    std::unique_ptr<TmuxPane> pane;
};

const PaneCell& cellAt(const PaneScreen& screen, int row, int column) {
    return screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// The highlight flips bits 3 and 4 of the attribute read: every item here has a black
// (or default) background, so the bar's is blue.
bool barOn(const PaneScreen& screen, int row) {
    return (terminal::attributeOf(cellAt(screen, row, itemColumn).style) & 0x70) == 0x10;
}

bool explicitBlack(const terminal::TerminalColour& colour) {
    return (colour.kind != terminal::TerminalColour::Kind::direct && colour.index == 0) ||
           (colour.kind == terminal::TerminalColour::Kind::direct && colour.rgb == terminal::Rgb{});
}

// The rows of the items, but the one skipped, show what the script drew, as far as the
// layer gives it back; no cell of the screen has a black background.
void expectAsDrawn(const PaneScreen& now, const PaneScreen& drawn, const Layer& layer, int skipped) {
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const PaneCell& cell = cellAt(now, row, column);
            EXPECT_FALSE(cell.reported && explicitBlack(cell.style.background))
                << "black at " << row << "," << column << "\n"
                << paneText(now);
        }
    for (int row = firstItemRow; row < nextRow; ++row) {
        if (row == skipped) continue;
        for (int column = itemColumn; column < itemColumn + itemWidth; ++column) {
            const PaneCell &cell = cellAt(now, row, column), &was = cellAt(drawn, row, column);
            if (layer.characters) {
                EXPECT_EQ(cell.glyph, was.glyph) << row << "," << column << "\n" << paneText(now);
            }
            if (layer.colours && cell.reported && was.reported) {
                EXPECT_EQ(cell.style, was.style) << row << "," << column;
            }
        }
    }
}

TEST(ReadBackLayers, ItemsComeBackAsDrawnAndTheChoiceKeepsItsColours) {
    SKIP_WITHOUT_TMUX();
    struct Case {
        const char* name;
        std::vector<std::string> moves;  // each moves the bar to the next row below
        int chosenRow;
    };
    const Case cases[] = {
        // The bar passes every item, then comes back up to the green one.
        {"bar over all, green chosen", {"Down", "Down", "Down", "Down"}, firstItemRow + 3},
        {"check mark chosen", {}, firstItemRow},
    };
    for (const Layer& layer : layers()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layer.name) + ": " + c.name);
            TempDir folder;
            const std::filesystem::path script =
                folder.write("run.sh", scriptFor("*" + std::to_string(itemColumn) + " " + std::to_string(firstItemRow) +
                                                 " " + std::to_string(itemWidth) + " " + std::to_string(itemCount)));
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            LayerPane running(layer, folder);
            TmuxPane& pane = *running;
            const PaneScreen drawn = pane.waitFor([](const PaneScreen& screen) {
                return screen.rowText(firstItemRow + 4).find("rgb") != std::string::npos;
            });
            ASSERT_NE(drawn.rowText(firstItemRow + 4).find("rgb"), std::string::npos) << paneText(drawn);
            folder.write("go", "");
            int bar = firstItemRow;
            PaneScreen now = pane.waitFor([&](const PaneScreen& screen) { return barOn(screen, bar); });
            ASSERT_TRUE(barOn(now, bar)) << paneText(now);
            expectAsDrawn(now, drawn, layer, bar);
            for (const std::string& move : c.moves) {
                pane.sendKeys({move});
                ++bar;
                now = pane.waitFor([&](const PaneScreen& screen) { return barOn(screen, bar); });
                ASSERT_TRUE(barOn(now, bar)) << paneText(now);
                expectAsDrawn(now, drawn, layer, bar);
            }
            while (bar > c.chosenRow) {
                pane.sendKeys({"Up"});
                --bar;
                now = pane.waitFor([&](const PaneScreen& screen) { return barOn(screen, bar); });
                ASSERT_TRUE(barOn(now, bar)) << paneText(now);
            }
            pane.sendKeys({"Enter"});
            EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), std::to_string(c.chosenRow - firstItemRow + 1)));
            now = pane.waitFor([](const PaneScreen& screen) { return screen.rowText(nextRow).rfind("next", 0) == 0; });
            EXPECT_EQ(now.rowText(nextRow).rfind("next", 0), 0u) << paneText(now);
            expectAsDrawn(now, drawn, layer, c.chosenRow);
            // The chosen item: its characters and its colours as drawn, blinking.
            for (int column = itemColumn; column < itemColumn + itemWidth; ++column) {
                const PaneCell &cell = cellAt(now, c.chosenRow, column), &was = cellAt(drawn, c.chosenRow, column);
                if (layer.characters) {
                    EXPECT_EQ(cell.glyph, was.glyph) << column << "\n" << paneText(now);
                }
                if (!cell.reported) continue;
                EXPECT_TRUE(cell.style.blink) << column;
                if (layer.colours && was.reported) {
                    EXPECT_EQ(cell.style.background, was.style.background) << column;
                }
            }
            // The text keeps its own colour, made bright: green becomes bright green.
            if (layer.colours && c.chosenRow == firstItemRow + 3) {
                EXPECT_EQ(cellAt(now, c.chosenRow, itemColumn).style.foreground,
                          (terminal::TerminalColour{terminal::TerminalColour::Kind::standard, 10, {}}));
            }
            if (layer.colours && c.chosenRow == firstItemRow) {
                EXPECT_TRUE(cellAt(now, c.chosenRow, itemColumn).style.bold);
            }
        }
    }
}

// After the dissolve the screen is grey blanks and the cursor is where the run started:
// the script's next line lands on the row after its items.
TEST(ReadBackLayers, TheDissolveEndsWithTheCursorWhereItStarted) {
    SKIP_WITHOUT_TMUX();
    for (const Layer& layer : layers()) {
        SCOPED_TRACE(layer.name);
        TempDir folder;
        const std::filesystem::path script = folder.write("run.sh", scriptFor("*D"));
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        LayerPane running(layer, folder);
        TmuxPane& pane = *running;
        pane.waitFor(
            [](const PaneScreen& screen) { return screen.rowText(firstItemRow + 4).find("rgb") != std::string::npos; });
        folder.write("go", "");
        const auto status = terminal_tests::waitForFile(folder.path() / "status", std::chrono::seconds(20));
        ASSERT_TRUE(status.has_value()) << paneText(pane.screen());
        const PaneScreen now =
            pane.waitFor([](const PaneScreen& screen) { return screen.rowText(nextRow).rfind("next 0", 0) == 0; });
        EXPECT_EQ(now.rowText(nextRow).rfind("next 0", 0), 0u) << paneText(now);
        for (int row = 0; row < nextRow; ++row)
            EXPECT_EQ(now.rowText(row).find_first_not_of(' '), std::string::npos) << row << "\n" << paneText(now);
    }
}

}  // namespace
