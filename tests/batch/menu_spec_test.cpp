// The menu geometry parser on its own: what a script may type after the asterisk.
#include "batch/menu_spec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expected {
    int column, row, width, count, step;
};

// The tail as DOS hands it over: the typed text and a closing carriage return.
bool parse(const std::string& typed, batch::MenuSpec& menu) {
    const std::string tail = typed + '\r';
    return batch::parseMenuSpec(reinterpret_cast<const std::uint8_t*>(tail.c_str()), menu);
}

TEST(MenuSpecParser, AcceptsAndRefuses) {
    constexpr Expected refused{-1, -1, -1, -1, -1};
    const struct {
        const char* typed;
        Expected expected;
    } cases[] = {
        // Syntax: four or five numbers of one or two digits, blanks between them.
        {"10 2 20 5", {10, 2, 20, 5, 1}},  // four numbers give step 1
        {"10 2 20 5 2", {10, 2, 20, 5, 2}},
        {"10 2 20 5 ", {10, 2, 20, 5, 1}},    // a blank after the fourth
        {"10  2   20 5", {10, 2, 20, 5, 1}},  // runs of blanks
        {"01 02 03 04 05", {1, 2, 3, 4, 5}},  // two digits with a leading zero
        {"10 2 20 5 2 ", refused},            // a blank after the fifth, as the last byte
        {"10 2 20 5 2 3", refused},           // a sixth number
        {"", refused},
        {"10", refused},
        {"10 2", refused},
        {"10 2 20", refused},
        {"10 2 20 ", refused},
        {"100 2 20 5", refused},     // three digits
        {"10 2 20 5 002", refused},  // three digits, leading zeros count
        {"10 2 20 005", refused},    // three digits just before the end
        {"10\t2 20 5", refused},
        {"10,2,20,5", refused},
        {"10 2 20 5 -2", refused},
        {"10 2 20 5a", refused},
        {"A.TXT", refused},
        // Bounds.
        {"0 0 0 1", refused},            // width 0
        {"0 0 1 0", refused},            // count 0
        {"0 0 1 1 0", refused},          // step 0
        {"79 0 1 1", {79, 0, 1, 1, 1}},  // the last column, one wide
        {"79 0 2 1", refused},           // one column past the edge
        {"80 0 1 1", refused},
        {"0 0 80 1", {0, 0, 80, 1, 1}},
        {"0 24 1 1", {0, 24, 1, 1, 1}},
        {"0 25 1 1", refused},
        {"0 0 1 25", {0, 0, 1, 25, 1}},  // rows 0 to 24
        {"0 0 1 26", refused},
        {"0 20 1 3 2", {0, 20, 1, 3, 2}},  // last item on row 24
        {"0 20 1 3 3", refused},           // row 26
        {"0 1 1 13 2", refused},           // row 25
        {"0 0 1 4 86", refused},           // row 258, which would be 2 in a byte
        {"0 0 1 1 99", {0, 0, 1, 1, 99}},  // one item: the step is never used
        {"0 0 1 99", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        batch::MenuSpec menu;
        const bool accepted = parse(c.typed, menu);
        ASSERT_EQ(accepted, c.expected.column >= 0);
        if (!accepted) continue;
        EXPECT_EQ(menu.column, c.expected.column);
        EXPECT_EQ(menu.row, c.expected.row);
        EXPECT_EQ(menu.width, c.expected.width);
        EXPECT_EQ(menu.count, c.expected.count);
        EXPECT_EQ(menu.step, c.expected.step);
    }
}

TEST(MenuSpecParser, StopsAtTheFirstCarriageReturn) {
    // What follows the carriage return is never looked at: the menu is the four numbers.
    const std::uint8_t tail[] = {'1', ' ', '2', ' ', '3', ' ', '4', '\r', 'x', ' ', '9', '9', '9'};
    batch::MenuSpec menu;
    ASSERT_TRUE(batch::parseMenuSpec(tail, menu));
    EXPECT_EQ(menu.count, 4);
    EXPECT_EQ(menu.step, 1);
}

}  // namespace
