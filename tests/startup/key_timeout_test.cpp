// QEL_TIMEOUT as both front ends read it: the values taken, those refused, and a
// default that is no item of the menu.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/key_timeout.h"
#include "startup/key_timeout.h"

namespace {

using platform::KeyTimeout;

// Each row gives the whole expected result: the wait in milliseconds and the item after the colon.
// For example, "0.3:12" is 300 ms with item 12, and "2.25" is 2250 ms with no item.
TEST(KeyTimeout, ValuesTakenAndRefused) {
    // An absent default is distinct from item 0: "5" expects this empty value, while "1.5:0"
    // expects a present 0.
    const std::optional<std::uint8_t> none;
    const struct {
        // A std::string with its own length, because the last row holds a NUL. Cut at that NUL,
        // the text would read as "5", which is accepted.
        std::string text;
        // Two levels of optional: an empty outer one is a refusal, an empty inner one a wait
        // without a default.
        std::optional<KeyTimeout> read;
    } cases[] = {
        {"5", KeyTimeout{5000, none}},
        {"5:3", KeyTimeout{5000, 3}},
        {"0.3", KeyTimeout{300, none}},
        {"0.3:12", KeyTimeout{300, 12}},
        {"2.25", KeyTimeout{2250, none}},
        {"1.5:0", KeyTimeout{1500, 0}},
        {"0", KeyTimeout{0, none}},
        {"0:4", KeyTimeout{0, 4}},
        {"007:007", KeyTimeout{7000, 7}},
        // Finer than a millisecond rounds up, so that no wait asked for is none.
        {"0.0001", KeyTimeout{1, none}},
        {"0.3009", KeyTimeout{301, none}},
        {"0.3000000", KeyTimeout{300, none}},
        {"0." + std::string(200, '0') + "1", KeyTimeout{1, none}},
        {"1000000", KeyTimeout{1'000'000'000, none}},
        {"1000000.000:255", KeyTimeout{1'000'000'000, 255}},
        {std::string(300, '0') + "1", KeyTimeout{1000, none}},
        // Refused: past the longest wait or a byte, and overflowing any integer.
        {"1000000.001", std::nullopt},
        {"1000001", std::nullopt},
        {"4294967296", std::nullopt},
        {std::string(40, '9'), std::nullopt},
        {"5:256", std::nullopt},
        {"5:" + std::string(30, '9'), std::nullopt},
        // Refused: not of the form.
        {"5:", std::nullopt},
        {":3", std::nullopt},
        {":", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"5:-1", std::nullopt},
        {"5:+1", std::nullopt},
        {"5:1.0", std::nullopt},
        {"5:3:1", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"5..0", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0,5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5s", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"five", std::nullopt},
        {std::string("5\0:3", 4), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing the optionals keeps a refusal apart from a zero wait: "0" must give a present
        // value of 0 ms, "-1" no value.
        EXPECT_EQ(startup::parseKeyTimeout(c.text), c.read);
    }
}

// The parser refuses "" in the table above, yet here an empty value is valid and means no timeout,
// just like a null pointer. The two functions therefore differ on this one text.
TEST(KeyTimeout, UnsetOrEmptyIsNoTimeout) {
    // The cast gives both elements the type const char*; with a bare nullptr the list's type could
    // not be deduced.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        const startup::KeyTimeoutSetting setting = startup::keyTimeoutOf(value);
        EXPECT_TRUE(setting.valid);
        EXPECT_FALSE(setting.timeout);
    }
    // A malformed value must be reported through valid, or it would look the same as an unset one.
    EXPECT_FALSE(startup::keyTimeoutOf("soon").valid);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(startup::keyTimeoutOf("2:1").timeout, (KeyTimeout{2000, 1}));
}

// The tail's last number is the item count the default is held against: with "*5 2 10 3", item 3
// passes and item 4 is refused. Tails that give no count, such as "*5 2" or a file name, refuse
// nothing. The one-item row also fixes the singular "item" in the message.
TEST(KeyTimeout, ADefaultPastTheMenusItemsIsRefused) {
    const struct {
        const char* name;
        std::optional<KeyTimeout> timeout;
        const char* tail;
        std::string says;  // empty: taken
    } cases[] = {
        {"the last item", KeyTimeout{1000, 3}, "*5 2 10 3", ""},
        {"one past the last", KeyTimeout{1000, 4}, "*5 2 10 3",
         "QEL_TIMEOUT's default is item 4, and the menu has 3 items"},
        {"one item", KeyTimeout{1000, 2}, "*5 2 10 1", "QEL_TIMEOUT's default is item 2, and the menu has 1 item"},
        {"0 cancels any menu", KeyTimeout{1000, 0}, "*5 2 10 3", ""},
        {"no default", KeyTimeout{1000, std::nullopt}, "*5 2 10 3", ""},
        {"no timeout", std::nullopt, "*5 2 10 3", ""},
        {"the function-key wait takes any code", KeyTimeout{1000, 200}, "*F", ""},
        {"a malformed menu has no items to choose", KeyTimeout{1000, 9}, "*5 2", ""},
        {"a view", KeyTimeout{1000, 9}, "notes.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startup::keyTimeoutMenuProblem(c.timeout, c.tail), c.says);
    }
}

}  // namespace
