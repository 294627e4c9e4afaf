// QEL_TIMEOUT through qel-sim: the function-key wait and the menu picker ended by the
// simulator's clock, which only the script's pauses move, so nothing here waits.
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

// Three items in columns 5 to 14 of rows 2 to 4, on attribute 1Eh: "*5 2 10 3".
const std::vector<std::string> menuRows{"Pick one:", "", "     Backup", "     Restore", "     Quit"};
// Every cell starts with this value, so a mark shows as a change from it: XORed with 18h it
// becomes 06h, with 88h it becomes 96h.
constexpr std::uint8_t itemAttribute = 0x1E;
// Items count from 1, which leaves 0 free to mean that no row is marked.
constexpr int noItem = 0;

// Runs one tail with QEL_TIMEOUT set to timeout; an empty string still sets the variable, with an
// empty value. The cursor starts at column 0, row 6, below the items, and the tests expect it back
// there.
SimResult runTimed(const std::string& timeout, const std::string& tail, const std::string& keys) {
    testing_support::TempDir folder;
    const auto screen = folder.write("screen", testing_support::screenFile(menuRows, itemAttribute));
    return runSim({"--tail", tail, "--screen", screen.string(), "--keys", keys, "--cursor", "0,6"}, {},
                  {"QEL_TIMEOUT=" + timeout});
}

// The screen as the script wrote it, with the item's attributes XORed with mask.
Grid attributesWith(int item, std::uint8_t mask) {
    Grid attributes{};
    for (auto& row : attributes) row.fill(itemAttribute);
    // Item 1 stands on row 2, so item 3 gives row 4. With noItem the loop is skipped and every
    // cell keeps 1Eh.
    if (item > 0)
        for (int column = 5; column < 15; ++column) attributes[1 + item][column] ^= mask;
    return attributes;
}

// The limit runs from the last key, not from the start: with "5:3", pauses of 4, 4 and 4.9 seconds
// add up to 12.9, yet F4 is still taken because no single gap reaches 5. A pause of exactly 5 is
// already too long.
TEST(BatchTimeoutScenario, WaitsEndWithTheirDefaultOnceNoKeyCame) {
    const struct {
        const char* name;
        // Seconds, then optionally a colon and the exit code to give when time runs out; without
        // the colon part the code is 0.
        const char* timeout;
        const char* tail;
        // When the script runs out of keys the limit counts as reached, so an empty script ends
        // with the default.
        const char* keys;
        int exitCode;
        int markedItem;  // the menu's item marked as chosen; noItem: the screen as it was
    } cases[] = {
        {"*F: the default", "5:3", "*F", "", 3, noItem},
        {"*F: no default gives 0", "5", "*F", "", 0, noItem},
        {"*F: any byte is a default", "1:255", "*F", "", 255, noItem},
        {"*F: a key just inside the limit", "5:3", "*F", "pause:4.999 F2", 2, noItem},
        {"*F: no key for the whole limit", "5:3", "*F", "pause:5 F2", 3, noItem},
        {"*F: every key starts the wait again", "5:3", "*F", "pause:4 a pause:4 Enter pause:4.9 F4", 4, noItem},
        {"*F: keys that are no F key, then none", "5:3", "*F", "a b Esc", 3, noItem},
        {"*F: a fraction of a second", "0.3:7", "*F", "pause:0.299 F10", 10, noItem},
        {"*F: no wait at all takes keys typed ahead", "0:9", "*F", "F1", 1, noItem},
        {"*F: no wait at all", "0:9", "*F", "pause:0.001 F1", 9, noItem},
        {"menu: the default item is chosen", "5:2", "*5 2 10 3", "", 2, 2},
        {"menu: the default from another item", "5:2", "*5 2 10 3", "Down Down", 2, 2},
        {"menu: the last item", "5:3", "*5 2 10 3", "", 3, 3},
        {"menu: no default cancels", "5", "*5 2 10 3", "Down", 0, noItem},
        {"menu: default 0 cancels", "5:0", "*5 2 10 3", "Down", 0, noItem},
        {"menu: a key inside the limit is taken", "5:3", "*5 2 10 3", "pause:4 Down pause:4 Enter", 2, 2},
        {"menu: a key of no item starts the wait again", "5:1", "*5 2 10 3", "pause:4 x pause:4 z Enter", 1, 1},
        {"menu: Esc before the limit", "5:3", "*5 2 10 3", "pause:1 Esc", 0, noItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimResult result = runTimed(c.timeout, c.tail, c.keys);
        // No script in this table has a snap, so the only dump is the one at the exit. ASSERT
        // stops here because last() needs a dump to read.
        ASSERT_EQ(result.dumps.size(), 1u) << result.errorOutput;
        EXPECT_EQ(result.last().status, "exit " + std::to_string(c.exitCode));
        EXPECT_EQ(result.exitStatus, c.exitCode);
        // The function-key rows and the cancelled menus pass noItem, so for them the mask plays no
        // part and the screen must be unchanged.
        EXPECT_EQ(result.last().attributes, attributesWith(c.markedItem, 0x88));
        // The cursor is back where the script left it.
        EXPECT_EQ(result.last().cursorColumn, 0u);
        EXPECT_EQ(result.last().cursorRow, 6u);
        EXPECT_EQ(result.last().shape, 0x0607u);
    }
}

TEST(BatchTimeoutScenario, TheMenuWaitsUntilTheLimit) {
    // Snaps within the wait: the bar on the first item, then on the second, and at the
    // limit the second chosen.
    const SimResult result = runTimed("5:2", "*5 2 10 3", "snap pause:4.5 snap Down pause:4.9 snap");
    // Three snaps and the exit. Neither 4.5 nor 4.9 seconds reaches the limit of 5, since Down
    // starts the wait again; only the end of the script lets it pass.
    ASSERT_EQ(result.dumps.size(), 4u) << result.errorOutput;
    EXPECT_EQ(result.dumps[0].status, "snap");
    EXPECT_EQ(result.dumps[0].attributes, attributesWith(1, 0x18));
    EXPECT_EQ(result.dumps[1].attributes, attributesWith(1, 0x18));
    EXPECT_EQ(result.dumps[2].attributes, attributesWith(2, 0x18));
    EXPECT_EQ(result.last().status, "exit 2");
    // The same item as in the last snap, but with the chosen mark 88h in place of the bar's 18h.
    EXPECT_EQ(result.last().attributes, attributesWith(2, 0x88));
}

TEST(BatchTimeoutScenario, UnsetOrEmptyWaitsAsEver) {
    for (const char* tail : {"*F", "*5 2 10 3"}) {
        SCOPED_TRACE(tail);
        // A pause far beyond the limits used above, so a limit taken from the empty value would
        // show up as an exit instead of "waiting".
        const SimResult result = runTimed("", tail, "pause:100000");
        ASSERT_EQ(result.dumps.size(), 1u) << result.errorOutput;
        EXPECT_EQ(result.last().status, "waiting");
    }
}

// A refused value ends the run with 255 before any dump, even for a tail that names a file. "5:4"
// has a valid form and fails only against the menu's three items. The escape byte must come back
// spelled out as \x1B, not raw.
TEST(BatchTimeoutScenario, ValuesOfAnotherFormAreRefusedWithOneLine) {
    const struct {
        const char* timeout;
        const char* tail;
        std::string says;
    } cases[] = {
        {"5:", "*F", "not \"5:\""},
        {":3", "*F", "not \":3\""},
        {"-1", "*5 2 10 3", "not \"-1\""},
        {"1e9", "notes.txt", "not \"1e9\""},
        {"5:\x1b[2J", "*F", "not \"5:\\x1B[2J\""},
        {"5:4", "*5 2 10 3", "QEL_TIMEOUT's default is item 4, and the menu has 3 items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        const SimResult result = runTimed(c.timeout, c.tail, "");
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_TRUE(result.dumps.empty());
        EXPECT_NE(result.errorOutput.find(c.says), std::string::npos) << result.errorOutput;
        // The first line feed must also be the last character, which makes the message exactly one
        // line. Empty output would pass this comparison too, as both sides would be npos, so the
        // check above has to find the text.
        EXPECT_EQ(result.errorOutput.find('\n'), result.errorOutput.size() - 1) << result.errorOutput;
    }
}

}  // namespace
