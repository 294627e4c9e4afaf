// The menu picker through qel-sim: a screen as a script left it, the keys a user
// types, and what the script gets back (the exit code) and sees (the marked item).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sim_runner.h"

namespace {

using testing_support::runSim;
using testing_support::SimResult;
using Grid = std::array<std::array<std::uint8_t, 80>, 25>;

// Five items in columns 10 to 29 on rows 2, 4, 6, 8 and 10 (the menu "*10 2 20 5 2"),
// in colours of their own, with text around them that belongs to no item.
struct MenuScreen {
    Grid characters{}, attributes{};

    MenuScreen() {
        for (auto& row : characters) row.fill(0x20);
        for (auto& row : attributes) row.fill(0x07);
        put(0, 0, "Pick one:");
        put(2, 5, "Z");         // left of the items' columns
        put(2, 10, "  Alpha");  // hotkey a
        put(3, 10, "between");  // a row between two items
        // A control character, line drawing and 7Fh only: no hotkey. The q just past
        // the item's last column does not count.
        put(4, 10, "\x01 \xC9\xCD\xCD\x7F\xB3\xCD\xBB");
        put(4, 30, "q");
        put(6, 10, " apple");     // a again, so it cannot be typed
        put(8, 10, "  8 Eight");  // a digit hotkey, the keypad's Up with Num Lock on
        put(10, 10, "  Beta");    // hotkey b, a capital on the screen
        for (int column = 10; column < 30; ++column) {
            attributes[2][column] = static_cast<std::uint8_t>(0x1E ^ (column & 3));  // mixed colours in one item
            attributes[4][column] = 0x70;
            attributes[6][column] = 0x4F;
            attributes[8][column] = 0x8A;  // blinking already
        }
    }
    void put(int row, int column, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) characters[row][column + i] = static_cast<std::uint8_t>(text[i]);
    }
    // This screen with the attributes of one row's item columns XORed with mask.
    [[nodiscard]] Grid attributesWith(int row, std::uint8_t mask) const {
        Grid result = attributes;
        if (row >= 0)
            for (int column = 10; column < 30; ++column) result[row][column] ^= mask;
        return result;
    }
};

constexpr const char* fiveItems = "*10 2 20 5 2";
constexpr int noRow = -1;

SimResult runMenu(const std::string& tail, const std::string& keys, const std::vector<std::string>& extra = {}) {
    testing_support::TempDir folder;
    const MenuScreen screen;
    const auto fixture =
        folder.write("screen", testing_support::screenFileOfCells(screen.characters, screen.attributes));
    std::vector<std::string> arguments{"--tail", tail,       "--screen", fixture.string(), "--keys",
                                       keys,     "--cursor", "33,17",    "--shape",        "0D0E"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runSim(arguments);
}

// Every character as the script wrote it, and every attribute too except the one row.
void expectScreen(const testing_support::Dump& dump, int row, std::uint8_t mask) {
    const MenuScreen screen;
    EXPECT_EQ(dump.characters, screen.characters);
    EXPECT_EQ(dump.attributes, screen.attributesWith(row, mask));
}

void expectEnded(const SimResult& result, int exitCode) {
    ASSERT_FALSE(result.dumps.empty()) << result.errorOutput;
    EXPECT_EQ(result.last().status, "exit " + std::to_string(exitCode));
    EXPECT_EQ(result.exitStatus, exitCode);
    // The cursor and its shape are back as the script had them.
    EXPECT_EQ(result.last().cursorColumn, 33u);
    EXPECT_EQ(result.last().cursorRow, 17u);
    EXPECT_EQ(result.last().shape, 0x0D0Eu);
}

TEST(BatchMenuScenario, SelectionMarksTheChosenItemOnly) {
    const struct {
        const char* name;
        const char* tail;
        const char* keys;
        std::vector<std::string> extra;
        int item;  // from 1, as the exit code
        int row;   // where the chosen item stands
    } cases[] = {
        {"hotkey typed small, a capital on the screen", fiveItems, "b", {}, 5, 10},
        {"hotkey typed as a capital", fiveItems, "B", {}, 5, 10},
        {"two items share a: the first wins", fiveItems, "a", {}, 1, 2},
        {"the same typed as a capital", fiveItems, "A", {}, 1, 2},
        {"the first wins even from the second", fiveItems, "Down Down a", {}, 1, 2},
        {"a digit hotkey", fiveItems, "8", {}, 4, 8},
        {"keypad 8 types a hotkey before it moves", fiveItems, "KP8", {}, 4, 8},
        {"Enter takes the first item", fiveItems, "Enter", {}, 1, 2},
        {"Space and keys of no item do nothing", fiveItems, "Space q Z Left Tab Enter", {}, 1, 2},
        {"characters outside 21h-7Eh are no hotkeys", fiveItems, "Ctrl-A key:00C9 key:0E7F Enter", {}, 1, 2},
        {"Down reaches the item with no hotkey", fiveItems, "Down Enter", {}, 2, 4},
        {"Up from the first item wraps to the last", fiveItems, "Up Enter", {}, 5, 10},
        {"Down from the last item wraps to the first", fiveItems, "Up Down Enter", {}, 1, 2},
        {"keypad 2 moves down", fiveItems, "KP2 KP2 Enter", {}, 3, 6},
        {"keypad 8 moves up where 8 is no hotkey", "*10 2 20 3 2", "KP8 Enter", {}, 3, 6},
        {"one item: the arrows change nothing", "*10 2 20 1", "Up Down Down Enter", {}, 1, 2},
        {"four numbers: items on every row", "*10 2 20 3", "Down Down Enter", {}, 3, 4},
        {"four numbers: the row between is an item", "*10 2 20 3", "b", {}, 2, 3},
        {"on the monochrome adapter", fiveItems, "Down Enter", {"--mode", "7"}, 2, 4},
        {"on display page 1", fiveItems, "Up Up Enter", {"--page", "1"}, 4, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult result = runMenu(c.tail, c.keys, c.extra);
        expectEnded(result, c.item);
        expectScreen(result.last(), c.row, 0x88);
    }
}

TEST(BatchMenuScenario, CancelLeavesTheScreenAsItWas) {
    for (const char* keys : {"Esc", "Ctrl-C", "Down Down Up Esc", "Up Ctrl-C"}) {
        SCOPED_TRACE(keys);
        const SimResult result = runMenu(fiveItems, keys);
        expectEnded(result, 0);
        expectScreen(result.last(), noRow, 0);
    }
}

TEST(BatchMenuScenario, OneItemHighlightedWhileWaiting) {
    const struct {
        const char* name;
        const char* keys;
        std::vector<std::string> extra;
        int row;
        std::uint8_t mask;
    } cases[] = {
        {"the first item to begin with", "", {}, 2, 0x18},
        {"after Down", "Down", {}, 4, 0x18},
        {"after Up wraps round", "Up", {}, 10, 0x18},
        {"after Down and Up", "Down Up", {}, 2, 0x18},
        {"keys of no item move nothing", "Space q Right", {}, 2, 0x18},
        {"the monochrome adapter's mask", "Down", {"--mode", "7"}, 4, 0x7F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult result = runMenu(fiveItems, c.keys, c.extra);
        ASSERT_FALSE(result.dumps.empty()) << result.errorOutput;
        EXPECT_EQ(result.last().status, "waiting");
        // The cursor stays hidden while the menu is up.
        EXPECT_EQ(result.last().shape, 0x3030u);
        expectScreen(result.last(), c.row, c.mask);
    }
}

}  // namespace
