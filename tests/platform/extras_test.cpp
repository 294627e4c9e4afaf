// The words of QEL_EXTRAS: separators, case, "all", and the word refused.
#include <gtest/gtest.h>

#include "platform/extras.h"

namespace {

using platform::Extras;

// These tests check how a list of words becomes a set of switches. The tables give each list
// beside the switches it should turn on, or beside the one word that spoils it. This helper builds
// the expected value from five flags in the order keys, wheel, follow, stop, status, so every
// extra not named is plainly off.
Extras only(bool keys, bool wheel, bool follow, bool stop, bool status) {
    return Extras{keys, wheel, follow, stop, status};
}

TEST(Extras, ReadsTheWordsListed) {
    struct Case {
        const char* words;
        Extras extras;
    } const cases[] = {
        {"", Extras{}},
        {" , ,\t", Extras{}},
        {"keys", only(true, false, false, false, false)},
        {"wheel", only(false, true, false, false, false)},
        {"follow", only(false, false, true, false, false)},
        {"stop", only(false, false, false, true, false)},
        {"status", only(false, false, false, false, true)},
        {"keys,stop", only(true, false, false, true, false)},
        {"  status\twheel ,,keys ", only(true, true, false, false, true)},
        {"KEYS,Status", only(true, false, false, false, true)},
        {"all", only(true, true, true, true, true)},
        {"ALL, keys", only(true, true, true, true, true)},
    };
    for (const Case& c : cases) {
        const platform::ExtrasAsked asked = platform::extrasOf(c.words);
        EXPECT_FALSE(asked.refused()) << c.words;
        EXPECT_EQ(asked.extras, c.extras) << c.words;
    }
    // The cast picks the type for a bare null. A null list counts as an empty one and turns
    // nothing on.
    EXPECT_EQ(platform::extrasOf(static_cast<const char*>(nullptr)).extras, Extras{});
}

TEST(Extras, RefusesTheFirstWordThatNamesNothing) {
    struct Case {
        const char* words;
        const char* refused;
    } const cases[] = {
        {"mouse", "mouse"},
        {"keys,kees,wheel", "kees"},
        {"key", "key"},
        {"keyss", "keyss"},
        {"all;", "all;"},
        {"stop\nstatus", "stop\nstatus"},  // a line feed separates nothing
        {"keys \x1b[2J", "\x1b[2J"},
    };
    // Words match whole, so "key" and "keyss" are both refused, and the word comes back exactly as
    // written, control bytes included.
    for (const Case& c : cases) {
        const platform::ExtrasAsked asked = platform::extrasOf(c.words);
        EXPECT_EQ(asked.refusedWord, c.refused) << c.words;
        // Nothing is switched on by a list that is refused.
        EXPECT_EQ(asked.extras, Extras{}) << c.words;
    }
}

}  // namespace
