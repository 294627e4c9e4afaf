// Waiting for the helper programs and ending them, on a clock the test moves: how a
// child's end is told, and the moments at which one that will not end is asked to and
// then made to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "frontends/terminal/child_process.h"
#include "manual_clock.h"

namespace {

using namespace std::chrono_literals;
using terminal::ChildExit;

// A shell running script, with its standard output on our end of the pipe.
terminal::Child startShell(const std::string& script) {
    const std::optional<terminal::Child> child =
        terminal::startChild({"/bin/sh", "-c", script}, terminal::ChildPipe::fromOutput);
    EXPECT_TRUE(child.has_value());
    return child.value_or(terminal::Child{});
}

// Reads what the child says first: it has got that far.
void awaitWord(const terminal::Child& child) {
    char word[16];
    ASSERT_GT(::read(child.pipe, word, sizeof word), 0);
}

TEST(ChildProcess, TheEndOfAChildIsToldByItsStatus) {
    const struct {
        const char* script;
        ChildExit exit;
    } cases[] = {{"exit 0", ChildExit::succeeded}, {"exit 3", ChildExit::failed}, {"kill -9 $$", ChildExit::failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        testing_support::ManualClock clock;
        const terminal::Child child = startShell(c.script);
        EXPECT_EQ(terminal::awaitChild(child.pid, clock, clock.now() + 10s), c.exit);
        // Reaped: there is nothing more to wait for.
        EXPECT_EQ(terminal::checkChild(child.pid), ChildExit::failed);
        ::close(child.pipe);
    }
}

TEST(ChildProcess, AChildThatDoesNotEndIsAskedToThenMadeTo) {
    const struct {
        const char* name;
        const char* script;
        std::chrono::milliseconds termGrace, took;
    } cases[] = {
        {"ends when asked", "echo up; exec /bin/sleep 30", 200ms, 100ms},
        {"ignores the request", "trap '' TERM; echo up; exec /bin/sleep 30", 200ms, 300ms},
        {"no request at all", "trap '' TERM; echo up; exec /bin/sleep 30", 0ms, 100ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ManualClock clock;
        const terminal::Child child = startShell(c.script);
        awaitWord(child);
        const auto start = clock.now();
        EXPECT_EQ(terminal::endChild(child.pid, clock, start + 100ms, c.termGrace), ChildExit::failed);
        // Asked at the deadline; ended on the spot, or when the grace ran out.
        EXPECT_GE(clock.now() - start, c.took);
        EXPECT_LT(clock.now() - start, c.took + 150ms);
        EXPECT_EQ(terminal::checkChild(child.pid), ChildExit::failed);
        ::close(child.pipe);
    }
}

TEST(ChildProcess, AProgramThatCannotBeStartedIsNone) {
    EXPECT_FALSE(terminal::startChild({"qel-no-such-program"}, terminal::ChildPipe::toInput));
    EXPECT_FALSE(terminal::startChild({}, terminal::ChildPipe::toInput));
}

}  // namespace
