// The speaker on a real machine, without real audio: the sweep's length in real time,
// its PCM, the tones for tone generators, the pacing, and the outputs that can be
// stood in for (a player program on PATH, the bell on a pipe). The speaker runs on a
// clock the test moves, so the moments it keeps are checked exactly.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_tools.h"
#include "frontends/terminal/sound.h"
#include "manual_clock.h"
#include "platform/pc.h"
#include "support/fake_devices.h"
#include "support/sim_runner.h"

namespace {

using terminal::SoundOutput;
using terminal::SpeakerWrite;
using namespace std::chrono_literals;

class RecordingSpeaker final : public platform::Speaker {
public:
    void portWritten(std::uint64_t time, std::uint8_t value) override { writes.push_back({time, value}); }
    std::vector<SpeakerWrite> writes;
};

std::vector<SpeakerWrite> sweepWrites() {
    testing_support::ListedKeys keys;
    testing_support::SilentDisplay display;
    RecordingSpeaker speaker;
    platform::Pc pc(keys, display, speaker);
    batch::soundSweep(pc);
    return speaker.writes;
}

// Square cycles of the given half period in units, from time 0, as the sweep writes them.
std::vector<SpeakerWrite> cycles(int count, std::uint64_t half, std::uint64_t from = 0) {
    std::vector<SpeakerWrite> writes;
    for (int k = 0; k < count; ++k) {
        writes.push_back({from + 2 * half * static_cast<std::uint64_t>(k), 0x4F});
        writes.push_back({from + 2 * half * static_cast<std::uint64_t>(k) + half, 0x30});
    }
    return writes;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(SoundSweep, LastsAboutOneAndAHalfSeconds) {
    testing_support::ListedKeys keys;
    testing_support::SilentDisplay display;
    RecordingSpeaker speaker;
    platform::Pc pc(keys, display, speaker);
    batch::soundSweep(pc);
    const double length = seconds(pc.virtualTime() * terminal::waitUnit);
    EXPECT_GT(length, 1.3);
    EXPECT_LT(length, 1.7);
    EXPECT_TRUE(terminal::speakerIsOn(0x4F));
    EXPECT_FALSE(terminal::speakerIsOn(0x30));
}

TEST(SoundPcm, TheSweepAsSamples) {
    const std::vector<SpeakerWrite> writes = sweepWrites();
    ASSERT_FALSE(writes.empty());
    const std::vector<std::int16_t> pcm = terminal::synthesisePcm(writes);
    // One sample per 1/48000 s from the first write to the last.
    EXPECT_EQ(pcm.size(), (writes.back().time - writes.front().time) * 48000 / 1000000);

    // The first cycle is 1000 units on and 1000 off: 48 samples each at 48 kHz. The
    // second is on for 936: 44 whole samples and a part of the 45th.
    const std::int16_t a = terminal::pcmAmplitude;
    for (int k = 0; k < 48; ++k) ASSERT_EQ(pcm[static_cast<std::size_t>(k)], a) << k;
    for (int k = 48; k < 96; ++k) ASSERT_EQ(pcm[static_cast<std::size_t>(k)], 0) << k;
    for (int k = 96; k < 140; ++k) ASSERT_EQ(pcm[static_cast<std::size_t>(k)], a) << k;
    EXPECT_EQ(pcm[140], a * 928 / 1000);
    EXPECT_EQ(pcm[141], 0);

    // On for half of all the time; cycles shorter than a sample come out as a level
    // between the two, never beyond them.
    double sum = 0;
    int between = 0;
    for (const std::int16_t sample : pcm) {
        ASSERT_GE(sample, 0);
        ASSERT_LE(sample, a);
        sum += sample;
        if (sample > 0 && sample < a) ++between;
    }
    EXPECT_NEAR(sum / static_cast<double>(pcm.size()), a / 2.0, a * 0.02);
    EXPECT_GT(between, 1000);
}

TEST(SoundPcm, IncrementalSynthesisMatchesTheWhole) {
    const std::vector<SpeakerWrite> writes = cycles(7, 333, 5000);
    terminal::PcmSynthesiser synthesiser(writes.front().time);
    std::vector<std::int16_t> pieces;
    for (const SpeakerWrite& write : writes) {
        // Advancing twice to the same time, or to a time before the start, adds nothing.
        synthesiser.advance(write.time, pieces);
        synthesiser.advance(write.time, pieces);
        synthesiser.advance(0, pieces);
        synthesiser.setLevel(terminal::speakerIsOn(write.value));
    }
    EXPECT_EQ(pieces, terminal::synthesisePcm(writes));
    EXPECT_TRUE(terminal::synthesisePcm({}).empty());
}

TEST(SoundTone, HalfPeriodsGiveAudibleTonesOnly) {
    const struct {
        std::uint64_t half;
        unsigned hz;
    } cases[] = {{1000, 500}, {936, 534}, {64, 7812}, {25, 20000}, {24, 0}, {4, 0}, {0, 0}, {25000, 20}, {25001, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.half);
        EXPECT_EQ(terminal::toneOfHalfPeriod(c.half), c.hz);
    }
}

TEST(SoundSpeaker, WritesAreHeldBackToTheirMomentAndPatternsStartAfresh) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const SoundOutput bell[] = {SoundOutput::bell};
    testing_support::ManualClock clock;
    {
        terminal::SoundSpeaker speaker(clock, bell, ends[1]);
        EXPECT_EQ(speaker.output(), SoundOutput::none);  // nothing opened before a sound

        // Each write waits for its moment: the last of these comes 0.25 s after the first.
        for (const SpeakerWrite& write : cycles(3, 50000, 1000)) speaker.portWritten(write.time, write.value);
        EXPECT_EQ(clock.elapsed(), 250ms);
        EXPECT_EQ(speaker.output(), SoundOutput::bell);

        // A write far ahead of the pattern, or long after its moment, begins a new one
        // and is not waited for.
        speaker.portWritten(60'000'000, 0x4F);
        EXPECT_EQ(clock.elapsed(), 250ms);
        clock.advance(150ms);
        speaker.portWritten(60'000'010, 0x30);
        EXPECT_EQ(clock.elapsed(), 400ms);

        speaker.bell();
        speaker.finish();
    }
    ::close(ends[1]);
    char rung[16] = {};
    const ssize_t got = ::read(ends[0], rung, sizeof rung);
    ::close(ends[0]);
    // Once for each of the three patterns, once for the bell itself.
    EXPECT_EQ(std::string(rung, got > 0 ? static_cast<std::size_t>(got) : 0), "\a\a\a\a");
}

// A folder on PATH with stand-in players.
class StandInPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        // Only the stand-ins: a real player of this machine is never found.
        ::setenv("PATH", folder.path().string().c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

    void player(const std::string& name, const std::string& body) {
        const std::filesystem::path file = folder.write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
    }
    [[nodiscard]] std::string recorded(const std::string& name) const {
        const std::filesystem::path file = folder.path() / name;
        return std::filesystem::exists(file) ? testing_support::readFile(file) : std::string();
    }

    testing_support::TempDir folder;
    std::string savedPath;
    testing_support::ManualClock clock;
};

std::string littleEndian(const std::vector<std::int16_t>& samples) {
    std::string bytes;
    for (const std::int16_t sample : samples) {
        bytes.push_back(static_cast<char>(static_cast<std::uint16_t>(sample) & 0xFF));
        bytes.push_back(static_cast<char>(static_cast<std::uint16_t>(sample) >> 8));
    }
    return bytes;
}

void play(terminal::SoundSpeaker& speaker, const std::vector<SpeakerWrite>& writes) {
    for (const SpeakerWrite& write : writes) speaker.portWritten(write.time, write.value);
}

TEST_F(StandInPlayers, ThePlayerGetsThePatternAsRawPcm) {
    const std::string folderPath = folder.path().string();
    player("aplay", "printf '%s\\n' \"$@\" > '" + folderPath + "/arguments'; exec /bin/cat > '" + folderPath + "/pcm'");
    const std::vector<SpeakerWrite> writes = cycles(10, 1000);
    const SoundOutput order[] = {SoundOutput::player};
    terminal::SoundSpeaker speaker(clock, order);
    play(speaker, writes);
    EXPECT_EQ(speaker.output(), SoundOutput::player);
    speaker.finish();
    EXPECT_EQ(recorded("pcm"), littleEndian(terminal::synthesisePcm(writes)));
    EXPECT_EQ(recorded("arguments"), "-q\n-t\nraw\n-f\nS16_LE\n-r\n48000\n-c\n1\n-\n");
}

TEST_F(StandInPlayers, APlayerThatDiesGivesWayToTheNext) {
    const std::string folderPath = folder.path().string();
    player("aplay", "exit 1");
    player("paplay", "exec /bin/cat > '" + folderPath + "/pcm'");
    const std::vector<SpeakerWrite> writes = cycles(100, 1000);  // 0.2 s
    const SoundOutput order[] = {SoundOutput::player, SoundOutput::bell};
    terminal::SoundSpeaker speaker(clock, order, -1);
    play(speaker, writes);
    EXPECT_EQ(speaker.output(), SoundOutput::player);
    speaker.finish();
    // What the first player never took is lost; the rest reaches the second whole.
    const std::string all = littleEndian(terminal::synthesisePcm(writes));
    const std::string second = recorded("pcm");
    EXPECT_FALSE(second.empty());
    EXPECT_LT(second.size(), all.size());
    EXPECT_TRUE(all.ends_with(second));
}

TEST_F(StandInPlayers, SilenceEndsThePlayerAndFinishNeverWaitsLong) {
    // A player that takes nothing and never ends.
    player("aplay", "exec /bin/sleep 30");
    const SoundOutput order[] = {SoundOutput::player};
    {
        // Silenced, the player is gone before its time to play out is up.
        terminal::SoundSpeaker speaker(clock, order);
        play(speaker, cycles(5, 1000));
        terminal::silenceSpeaker();
        const auto start = clock.now();
        speaker.finish();
        EXPECT_LT(clock.now() - start, 1500ms);
    }
    {
        // Not silenced, it is given its time and then asked to end, briefly.
        terminal::SoundSpeaker speaker(clock, order);
        play(speaker, cycles(5, 1000));
        const auto start = clock.now();
        speaker.finish();
        EXPECT_GE(clock.now() - start, 1500ms);
        EXPECT_LE(clock.now() - start, 1500ms + 200ms + 2ms);
    }
}

TEST_F(StandInPlayers, WithNoOutputLeftTheSpeakerIsSilentButKeepsTime) {
    // No players at all: the player output is passed over, and so is ALSA's without a
    // sound card; the pattern still takes its time.
    const SoundOutput order[] = {SoundOutput::player};
    terminal::SoundSpeaker speaker(clock, order);
    play(speaker, cycles(50, 1000));
    EXPECT_EQ(speaker.output(), SoundOutput::none);
    EXPECT_EQ(clock.elapsed(), 99ms);
}

// The PC-speaker input device stood in for by a file that keeps the events written to it.
TEST(SoundToneDevice, CyclesBecomeTonesAndTheToneStopsWithTheWrites) {
    testing_support::TempDir folder;
    const std::filesystem::path device = folder.write("platform-pcspkr-event-spkr", "");
    const std::string pattern = (folder.path() / "*-event-spkr").string();
    const SoundOutput order[] = {SoundOutput::speakerDevice};
    testing_support::ManualClock clock;
    terminal::SoundSpeaker speaker(clock, order, -1, pattern.c_str());
    // Twenty cycles at 500 Hz, then ten at 534 Hz; then nothing for a while.
    play(speaker, cycles(20, 1000));
    play(speaker, cycles(10, 936, 40000));
    EXPECT_EQ(speaker.output(), SoundOutput::speakerDevice);
    // The watchdog stops the tone once the writes have stopped for a moment, and in
    // its own thread: the file is looked at until it has.
    clock.advance(20ms);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (testing_support::readFile(device).size() < 3 * sizeof(input_event) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);

    const std::string written = testing_support::readFile(device);
    ASSERT_EQ(written.size() % sizeof(input_event), 0u);
    std::vector<int> tones;
    for (std::size_t at = 0; at < written.size(); at += sizeof(input_event)) {
        input_event event{};
        std::memcpy(&event, written.data() + at, sizeof event);
        EXPECT_EQ(event.type, EV_SND);
        EXPECT_EQ(event.code, SND_TONE);
        tones.push_back(event.value);
    }
    // A tone is written when it changes; the watchdog stops it once the writes stop.
    EXPECT_EQ(tones, (std::vector<int>{500, 534, 0}));
    speaker.finish();
}

// Puts an environment variable back as it was when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name(name) {
        const char* value = std::getenv(name);
        if (value != nullptr) saved = value;
    }
    ~SavedVariable() {
        if (saved) ::setenv(name, saved->c_str(), 1);
        else ::unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

// ALSA's library with a configuration of the test's own, whose default device writes what
// it is given to a file: the real library's path without a sound card.
TEST(SoundAlsa, TheLibraryGetsThePatternAsPcm) {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) GTEST_SKIP() << "ALSA's library (libasound2) is not installed";
    dlclose(library);
    testing_support::TempDir home;
    const std::filesystem::path output = home.path() / "out.raw";
    home.write(".asoundrc", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + output.string() +
                                "\"\n  format \"raw\"\n}\n");
    const SavedVariable savedHome("HOME"), savedConfig("XDG_CONFIG_HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);

    const std::vector<SpeakerWrite> writes = cycles(20, 1000);
    const SoundOutput order[] = {SoundOutput::alsa};
    {
        testing_support::ManualClock clock;
        terminal::SoundSpeaker speaker(clock, order);
        play(speaker, writes);
        EXPECT_EQ(speaker.output(), SoundOutput::alsa);
        speaker.finish();
    }
    EXPECT_EQ(testing_support::readFile(output), littleEndian(terminal::synthesisePcm(writes)));
}

}  // namespace
