// The speaker sweep, the dissolve and the function-key wait through qel-sim, and the
// sweep-and-dissolve answer to a malformed menu command.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/sim_runner.h"

namespace {

using testing_support::runSim;
using testing_support::SimResult;
using testing_support::TempDir;
using Grid = std::array<std::array<std::uint8_t, 80>, 25>;

struct PortWrite {
    std::uint64_t time = 0;
    unsigned value = 0;
};

std::vector<PortWrite> readTrace(const std::filesystem::path& path) {
    std::vector<PortWrite> trace;
    std::ifstream in(path);
    PortWrite write;
    while (in >> write.time >> std::hex >> write.value >> std::dec) trace.push_back(write);
    return trace;
}

// The sweep as the speaker port sees it: 250 bursts of square-wave cycles, each cycle
// on for as long as it is off. A burst's first half period is 1000 units, then 4 less
// for every burst; within a burst it shrinks by 64 until it is 64 or less. Between
// the cycles the port holds restValue, the value it had before.
void expectSweepTrace(const std::vector<PortWrite>& trace, unsigned restValue) {
    ASSERT_EQ(trace.size(), 2u * 2080u);
    std::vector<std::uint64_t> halfPeriods;
    for (std::size_t i = 0; i < trace.size(); i += 2) {
        ASSERT_EQ(trace[i].value, 0x4Fu) << "write " << i;
        ASSERT_EQ(trace[i + 1].value, restValue) << "write " << i + 1;
        const std::uint64_t on = trace[i + 1].time - trace[i].time;
        if (i + 2 < trace.size()) {
            ASSERT_EQ(trace[i + 2].time - trace[i + 1].time, on) << "cycle " << i / 2;
        }
        halfPeriods.push_back(on);
    }
    std::vector<std::uint64_t> burstStarts;
    for (std::size_t i = 0; i < halfPeriods.size(); ++i) {
        if (i == 0 || halfPeriods[i - 1] <= 64) burstStarts.push_back(halfPeriods[i]);
        else ASSERT_EQ(halfPeriods[i], halfPeriods[i - 1] - 64) << "cycle " << i;
    }
    ASSERT_EQ(burstStarts.size(), 250u);
    for (std::size_t k = 0; k < burstStarts.size(); ++k) ASSERT_EQ(burstStarts[k], 1000 - 4 * k) << "burst " << k;
    EXPECT_EQ(halfPeriods.back(), 4u);
    // The clock starts at 0, and the last off phase ends the sweep.
    EXPECT_EQ(trace.front().time, 0u);
    EXPECT_EQ(trace.back().time + halfPeriods.back(), 1'438'080u);
}

// Every character code and a spread of colours, 80h and FFh among them.
struct BusyScreen {
    Grid characters{}, attributes{};
    BusyScreen() {
        for (int i = 0; i < 2000; ++i) {
            characters[i / 80][i % 80] = static_cast<std::uint8_t>(i);
            attributes[i / 80][i % 80] = static_cast<std::uint8_t>(i * 7 + 3);
        }
    }
    [[nodiscard]] std::string file() const { return testing_support::screenFileOfCells(characters, attributes); }
};

void expectGreyBlanks(const testing_support::Dump& dump) {
    Grid blanks{}, grey{};
    for (auto& row : blanks) row.fill(0x20);
    for (auto& row : grey) row.fill(0x07);
    EXPECT_EQ(dump.characters, blanks);
    EXPECT_EQ(dump.attributes, grey);
}

TEST(BatchSweepScenario, TraceOfTheSweep) {
    TempDir folder;
    const auto trace = folder.path() / "speaker";
    const SimResult result = runSim({"--tail", "*Z", "--speaker", trace.string()});
    ASSERT_FALSE(result.dumps.empty()) << result.errorOutput;
    EXPECT_EQ(result.last().status, "exit 0");
    // The power-on value of the port is what every off phase puts back.
    expectSweepTrace(readTrace(trace), 0x30);
}

TEST(BatchDissolveScenario, EveryCellEndsAsAGreyBlank) {
    const struct {
        const char* name;
        const char* tail;
        std::vector<std::string> extra;
    } cases[] = {
        {"colour adapter", "*D", {}},
        {"monochrome adapter", "*d", {"--mode", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const auto screen = folder.write("screen", BusyScreen().file());
        std::vector<std::string> arguments{"--tail",   c.tail, "--screen", screen.string(),
                                           "--cursor", "7,9",  "--shape",  "0B0C"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const SimResult result = runSim(arguments);
        ASSERT_FALSE(result.dumps.empty()) << result.errorOutput;
        EXPECT_EQ(result.last().status, "exit 0");
        expectGreyBlanks(result.last());
        // The dissolve never moves the cursor; the exit puts the shape back.
        EXPECT_EQ(result.last().cursorColumn, 7u);
        EXPECT_EQ(result.last().cursorRow, 9u);
        EXPECT_EQ(result.last().shape, 0x0B0Cu);
    }
}

TEST(BatchDissolveScenario, ActivePageOneIsNotTheOneDissolved) {
    TempDir folder;
    const BusyScreen busy;
    const auto screen = folder.write("screen", busy.file());
    const SimResult result = runSim({"--tail", "*D", "--page", "1", "--screen", screen.string()});
    ASSERT_FALSE(result.dumps.empty()) << result.errorOutput;
    EXPECT_EQ(result.last().page, 1u);
    EXPECT_EQ(result.last().characters, busy.characters);
    EXPECT_EQ(result.last().attributes, busy.attributes);
}

TEST(BatchFunctionKeyScenario, OnlyF1ToF10Count) {
    const struct {
        const char* keys;
        int result;  // 0: still waiting when the keys run out
    } cases[] = {
        {"F1", 1},
        {"F10", 10},
        {"a Enter Esc Shift-F1 Ctrl-F2 Alt-F3 F11 F12 Up F7", 7},
        {"a Enter Esc Shift-F1 F11", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const SimResult result = runSim({"--tail", "*F", "--keys", c.keys, "--cursor", "12,3", "--shape", "0B0C"});
        ASSERT_FALSE(result.dumps.empty()) << result.errorOutput;
        if (c.result == 0) {
            EXPECT_EQ(result.last().status, "waiting");
            continue;
        }
        EXPECT_EQ(result.last().status, "exit " + std::to_string(c.result));
        EXPECT_EQ(result.exitStatus, c.result);
        EXPECT_EQ(result.last().cursorColumn, 12u);
        EXPECT_EQ(result.last().cursorRow, 3u);
        EXPECT_EQ(result.last().shape, 0x0B0Cu);
    }
}

TEST(BatchMenuErrorScenario, SweepThenDissolveThenExitZero) {
    for (const char* tail : {"*A.TXT", "*79 0 2 1", "*10 2 20 5 2 ", "*1 2 3", "*0 0 1 4 86"}) {
        SCOPED_TRACE(tail);
        TempDir folder;
        const auto screen = folder.write("screen", BusyScreen().file());
        const auto trace = folder.path() / "speaker";
        const SimResult result = runSim({"--tail", tail, "--screen", screen.string(), "--speaker", trace.string(),
                                         "--keys", "Enter a", "--cursor", "3,4", "--shape", "0D0E"});
        ASSERT_FALSE(result.dumps.empty()) << result.errorOutput;
        EXPECT_EQ(result.last().status, "exit 0");
        EXPECT_EQ(result.exitStatus, 0);
        expectSweepTrace(readTrace(trace), 0x30);
        expectGreyBlanks(result.last());
        // No menu was read off the screen, so the cursor never left where it was.
        EXPECT_EQ(result.last().cursorColumn, 3u);
        EXPECT_EQ(result.last().cursorRow, 4u);
        EXPECT_EQ(result.last().shape, 0x0D0Eu);
    }
}

}  // namespace
