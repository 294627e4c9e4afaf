// The terminal's key-ready look, which a search that may be stopped makes between its
// reads: a key it finds is the next wait's, a sequence's start is not taken for Esc
// before the escape delay, and the terminal is looked at only every few milliseconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "frontends/manual_clock.h"
#include "frontends/terminal/terminal.h"
#include "platform/pc_keys.h"

namespace {

using namespace std::chrono_literals;

class KeyReady : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(typed, O_CLOEXEC | O_NONBLOCK), 0);
        screen = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(screen, 0);
    }
    void TearDown() override {
        ::close(typed[0]);
        ::close(typed[1]);
        ::close(screen);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(typed[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    int typed[2] = {-1, -1};
    int screen = -1;
    testing_support::ManualClock clock;
};

TEST_F(KeyReady, AKeyFoundIsTheNextWaitsAndASequencesStartWaitsForTheDelay) {
    terminal::TerminalDisplay display(screen, terminal::TerminalTraits{}, false, clock);
    terminal::TerminalKeys keys(typed[0], display, 50, clock);
    const std::uint16_t esc = *platform::namedKey("Esc"), up = *platform::namedKey("Up");
    EXPECT_FALSE(keys.keyReady().has_value());

    // An arrow's bytes come in two reads: its start is no Esc while the delay lasts.
    clock.advance(10ms);
    type("\x1b[");
    EXPECT_FALSE(keys.keyReady().has_value());
    clock.advance(10ms);
    type("A");
    EXPECT_EQ(keys.keyReady(), up);
    EXPECT_EQ(keys.keyReady(), up);  // looked at, not taken
    EXPECT_EQ(keys.waitForKey(), up);

    // A lone Esc is Esc once the delay is over, and the wait then gives it at once.
    clock.advance(10ms);
    type("\x1b");
    EXPECT_FALSE(keys.keyReady().has_value());
    clock.advance(30ms);
    EXPECT_FALSE(keys.keyReady().has_value());
    clock.advance(25ms);
    EXPECT_EQ(keys.keyReady(), esc);
    EXPECT_EQ(keys.waitForKey(), esc);

    // Within a few milliseconds of a look the terminal is not looked at again.
    clock.advance(10ms);
    EXPECT_FALSE(keys.keyReady().has_value());
    type("\x03");
    clock.advance(1ms);
    EXPECT_FALSE(keys.keyReady().has_value());
    clock.advance(10ms);
    EXPECT_EQ(keys.keyReady(), *platform::namedKey("Ctrl-C"));
}

}  // namespace
