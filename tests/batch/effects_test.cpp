// The sweep and the dissolve against a PC built directly, where the interrupt flag and
// the number of dissolve passes can be seen; and the error signal of a malformed menu
// command, whose order the simulator's final dump cannot show.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/batch_tools.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "startup/startup.h"

namespace {

class NoKeys final : public platform::KeySource {
public:
    std::uint16_t waitForKey() override { throw std::runtime_error("no key was expected"); }
};

// Records each port write, and lets a test look at the PC at that moment.
class WatchingSpeaker final : public platform::Speaker {
public:
    struct Write {
        std::uint64_t time;
        std::uint8_t value;
    };
    void portWritten(std::uint64_t time, std::uint8_t value) override {
        writes.push_back({time, value});
        if (onWrite) onWrite();
    }
    std::vector<Write> writes;
    std::function<void()> onWrite;
};

class NoPrinter final : public platform::Printer {
public:
    [[nodiscard]] bool sendByte(std::uint8_t) override { return false; }
};

class NoConsole final : public platform::Console {
public:
    void print(std::string_view) override {}
};

struct Machine {
    NoKeys keys;
    platform::Display display;
    WatchingSpeaker speaker;
    platform::Pc pc{keys, display, speaker};

    void fill(std::uint8_t page, platform::Cell cell) {
        for (std::uint8_t row = 0; row < 25; ++row)
            for (std::uint8_t column = 0; column < 80; ++column) pc.putCellAt(page, {column, row}, cell);
    }
    [[nodiscard]] bool pageIs(std::uint8_t page, platform::Cell cell) const {
        for (std::uint8_t row = 0; row < 25; ++row)
            for (std::uint8_t column = 0; column < 80; ++column)
                if (pc.cellAt(page, {column, row}) != cell) return false;
        return true;
    }
};

constexpr platform::Cell greyBlank{0x20, 0x07};

TEST(SweepOnPc, InterruptsOffThroughoutAndThePortPutBack) {
    Machine m;
    m.pc.writeSpeakerPort(0xB0);  // a port value other than the power-on one
    m.speaker.writes.clear();
    bool interruptsSeenOn = false;
    m.speaker.onWrite = [&] { interruptsSeenOn |= m.pc.interruptsAreEnabled(); };

    batch::soundSweep(m.pc);

    EXPECT_FALSE(interruptsSeenOn);
    EXPECT_TRUE(m.pc.interruptsAreEnabled());
    EXPECT_EQ(m.pc.readSpeakerPort(), 0xB0);
    EXPECT_EQ(m.pc.virtualTime(), 1'438'080u);
    ASSERT_EQ(m.speaker.writes.size(), 2u * 2080u);
    for (std::size_t i = 0; i < m.speaker.writes.size(); ++i) {
        SCOPED_TRACE("write " + std::to_string(i));
        ASSERT_EQ(m.speaker.writes[i].value, i % 2 == 0 ? 0x4F : 0xB0);
    }
}

TEST(DissolveOnPc, PassesForOneCellOnAGreyScreen) {
    const struct {
        const char* name;
        platform::Cell cell;
        std::uint16_t changingPasses;
    } cases[] = {
        {"a grey blank screen", greyBlank, 0},
        {"21h", {0x21, 0x07}, 1},
        {"7Fh counts down", {0x7F, 0x07}, 95},
        {"00h counts up", {0x00, 0x07}, 32},
        {"1Fh", {0x1F, 0x07}, 1},
        {"80h is negative and goes round through FFh", {0x80, 0x07}, 160},
        {"FFh wraps to 00h", {0xFF, 0x07}, 33},
        {"a coloured blank", {0x20, 0x1E}, 2},
        {"a coloured 80h", {0x80, 0x4F}, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.pc.putCellAt(0, {41, 13}, c.cell);
        EXPECT_EQ(batch::dissolveScreen(m.pc), c.changingPasses + 1);
        EXPECT_TRUE(m.pageIs(0, greyBlank));
    }
}

TEST(DissolveOnPc, EachPassIsShownOneStepFurther) {
    // The display is given every changing pass; it keeps three cells each time.
    struct Recorder final : platform::Display {
        void show(const platform::Pc& pc) override {
            shown.push_back({pc.cellAt(0, {0, 0}), pc.cellAt(0, {1, 0}), pc.cellAt(0, {79, 24})});
        }
        std::vector<std::array<platform::Cell, 3>> shown;
    } recorder;
    NoKeys keys;
    WatchingSpeaker speaker;
    platform::Pc pc(keys, recorder, speaker);
    pc.putCellAt(0, {0, 0}, {0x20, 0x1E});    // a coloured blank
    pc.putCellAt(0, {1, 0}, {'A', 0x07});     // a letter, grey already
    pc.putCellAt(0, {79, 24}, {0x80, 0x70});  // the last cell of the page
    recorder.shown.clear();

    EXPECT_EQ(batch::dissolveScreen(pc), 161);

    ASSERT_EQ(recorder.shown.size(), 160u);
    const auto& first = recorder.shown[0];
    EXPECT_EQ(first[0], (platform::Cell{0x1F, 0x07}));
    EXPECT_EQ(first[1], (platform::Cell{'@', 0x07}));
    EXPECT_EQ(first[2], (platform::Cell{0x81, 0x07}));
    EXPECT_EQ(recorder.shown[1][0], greyBlank);
    EXPECT_EQ(recorder.shown[1][1], (platform::Cell{'?', 0x07}));
    for (std::size_t pass = 0; pass < 160; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass + 1));
        // 80h counts up through FFh and round to the blank.
        ASSERT_EQ(recorder.shown[pass][2].character, static_cast<std::uint8_t>(0x81 + pass));
    }
}

TEST(DissolveOnPc, FirstPageWhateverPageIsActive) {
    Machine m;
    m.fill(0, {'x', 0x1E});
    m.fill(1, {'y', 0x2F});
    m.pc.setActivePage(1);
    m.pc.setCursorPosition(1, {12, 7});

    EXPECT_EQ(batch::dissolveScreen(m.pc), 'x' - 0x20 + 1);

    EXPECT_TRUE(m.pageIs(0, greyBlank));
    EXPECT_TRUE(m.pageIs(1, (platform::Cell{'y', 0x2F})));
    EXPECT_EQ(m.pc.getCursorPosition(1), (platform::CursorPosition{12, 7}));
}

TEST(DissolveOnPc, MonochromeAdapter) {
    Machine m;
    m.pc.setVideoMode(7);
    m.fill(0, {0xDB, 0x70});
    EXPECT_EQ(batch::dissolveScreen(m.pc), 0x20 - 0xDB + 256 + 1);
    EXPECT_TRUE(m.pageIs(0, greyBlank));
    EXPECT_EQ(m.pc.textMemory.at(platform::monochromeSegment, 0), 0x20);
}

TEST(DissolveOnPc, FortyColumnModeHasAThousandCells) {
    Machine m;
    m.pc.setVideoMode(1);
    for (std::uint16_t offset = 0; offset < 4000; offset += 2) {
        m.pc.textMemory.at(platform::colourSegment, offset) = 'k';
        m.pc.textMemory.at(platform::colourSegment, static_cast<std::uint16_t>(offset + 1)) = 0x07;
    }
    batch::dissolveScreen(m.pc);
    EXPECT_EQ(m.pc.textMemory.at(platform::colourSegment, 1998), 0x20);
    EXPECT_EQ(m.pc.textMemory.at(platform::colourSegment, 2000), 'k');
}

TEST(DissolveOnPc, GraphicsModeIsLeftAlone) {
    Machine m;
    m.fill(0, {'Q', 0x1E});
    m.pc.setVideoMode(4);  // leaves the colour adapter's text memory as it was
    ASSERT_EQ(m.pc.textMemory.at(platform::colourSegment, 0), 'Q');
    EXPECT_EQ(batch::dissolveScreen(m.pc), 0);
    EXPECT_EQ(m.pc.textMemory.at(platform::colourSegment, 0), 'Q');
    EXPECT_EQ(m.pc.textMemory.at(platform::colourSegment, 1), 0x1E);
}

TEST(MenuErrorSignalOnPc, SweepFirstWithTheScreenUntouchedThenDissolve) {
    // Given a screen a script has written, with the cursor where its output left it,
    Machine m;
    m.fill(0, {'M', 0x1E});
    m.pc.setCursorPosition(0, {5, 6});
    m.pc.setCursorShape(0x0D0E);
    NoPrinter printer;
    NoConsole console;
    platform::Dos dos(printer, console, "*79 0 2 1");
    // the sweep plays while every cell still holds what the script wrote,
    bool screenTouchedDuringSweep = false;
    bool cursorMovedDuringSweep = false;
    m.speaker.onWrite = [&] {
        screenTouchedDuringSweep |= !m.pageIs(0, {'M', 0x1E});
        cursorMovedDuringSweep |= m.pc.getCursorPosition(0) != platform::CursorPosition{5, 6};
    };

    // when the menu is one column too wide,
    int exitCode = -1;
    try {
        startup::runProgram(m.pc, dos);
    } catch (const platform::ProcessEnded& ended) {
        exitCode = ended.exitCode;
    }

    // then the sweep came first, the dissolve after it, and the run ended with 0.
    EXPECT_EQ(m.speaker.writes.size(), 2u * 2080u);
    EXPECT_FALSE(screenTouchedDuringSweep);
    EXPECT_FALSE(cursorMovedDuringSweep);
    EXPECT_TRUE(m.pageIs(0, greyBlank));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(m.pc.getCursorPosition(0), (platform::CursorPosition{5, 6}));
    EXPECT_EQ(m.pc.getCursorShape(), 0x0D0E);
}

}  // namespace
