// The PC speaker on a Linux machine. The program toggles port 61h between busy waits
// that cost no real time on the emulated PC, so the speaker keeps the pattern's own
// timeline: each write is held back until its moment has come (one wait unit is one
// microsecond, and the sweep lasts about 1.44 s), and then heard through the first
// output this machine has: the PC-speaker input device, the console's tone generator,
// PCM through ALSA (loaded at run time) or through a player program, or, failing all,
// the terminal's bell once per pattern (the outputs are in sound_outputs.*). Nothing is
// linked in; nothing waits unbounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frontends/terminal/clock.h"
#include "platform/devices.h"

namespace terminal {

// Real time of one unit of Pc::wait.
inline constexpr std::chrono::microseconds waitUnit{1};

// The speaker cone follows bit 1 of port 61h (speaker data; with the timer gate off
// the timer's output stays high, and the sweep keeps the gate on).
[[nodiscard]] constexpr bool speakerIsOn(std::uint8_t portValue) { return (portValue & 0x02) != 0; }

inline constexpr unsigned pcmSampleRate = 48000;
inline constexpr std::int16_t pcmAmplitude = 10000;

struct SpeakerWrite {
    std::uint64_t time = 0;  // in wait units
    std::uint8_t value = 0;
};

// Samples of the speaker's position from one write on: each sample is the share of its
// interval during which the speaker was on, times the amplitude. That is what a cone
// does with toggling faster than it can follow: the sweep's shortest cycles come out
// as a level, not as aliased noise.
class PcmSynthesiser {
public:
    PcmSynthesiser(std::uint64_t startTime, unsigned sampleRate = pcmSampleRate);
    // The samples from where the last call ended up to time, at the level in force.
    void advance(std::uint64_t time, std::vector<std::int16_t>& samples);
    void setLevel(bool on) { level = on; }

private:
    std::uint64_t origin;
    unsigned rate;
    bool level = false;
    std::uint64_t cursor = 0;      // ticks (units x rate) done
    std::uint64_t onInSample = 0;  // ticks of the current sample with the speaker on
};

// The whole pattern of writes as PCM, from the first write to the last.
[[nodiscard]] std::vector<std::int16_t> synthesisePcm(std::span<const SpeakerWrite> writes,
                                                      unsigned sampleRate = pcmSampleRate);

// The tone (Hz) a tone generator plays for a cycle whose speaker was on for halfPeriod
// units: 0 where a generator cannot or an ear would not follow.
[[nodiscard]] unsigned toneOfHalfPeriod(std::uint64_t halfPeriod);

enum class SoundOutput { speakerDevice, consoleTone, alsa, player, bell, none };

inline constexpr SoundOutput defaultSoundOrder[] = {SoundOutput::speakerDevice, SoundOutput::consoleTone,
                                                    SoundOutput::alsa, SoundOutput::player, SoundOutput::bell};

class SpeakerOutput;
class TerminalLine;

class SoundSpeaker final : public platform::Speaker {
public:
    // clock: the real time the pattern is paced in. order: the outputs to try, first to
    // last. terminal: the controlling terminal for the console tone and the bell; -1
    // opens /dev/tty when it is needed. speakerDevices: where the PC-speaker input
    // device is looked for (a glob). The outputs are opened at the first sound, so a run
    // that plays none costs nothing.
    explicit SoundSpeaker(Clock&, std::span<const SoundOutput> order = defaultSoundOrder, int terminal = -1,
                          const char* speakerDevices = "/dev/input/by-path/*-event-spkr");
    ~SoundSpeaker() override;
    SoundSpeaker(const SoundSpeaker&) = delete;
    SoundSpeaker& operator=(const SoundSpeaker&) = delete;

    void portWritten(std::uint64_t time, std::uint8_t value) override;
    void bell() override;
    // At a normal exit: lets what is already queued play out (at most a fraction of a
    // second), then silences and closes everything.
    void finish();
    // The output in use; none before the first sound.
    [[nodiscard]] SoundOutput output() const;

private:
    // Holds the write back until its moment; true when it starts a new pattern.
    bool pace(std::uint64_t time);
    void beginPattern(std::uint64_t time);
    // Moves on to the next output that opens; false when none is left.
    bool openNext();
    // The output in use failed at time: the next one carries on with the pattern.
    void fallBack(std::uint64_t time);

    Clock& clock;
    std::vector<SoundOutput> order;
    std::unique_ptr<TerminalLine> line;  // before the outputs, which use it
    std::vector<std::unique_ptr<SpeakerOutput>> outputs;
    std::size_t nextOutput = 0;
    std::optional<std::size_t> current;
    bool started = false;

    // The pattern's clock: virtual time anchorTime fell at real time anchorReal.
    bool anchored = false;
    Clock::time_point anchorReal{};
    std::uint64_t anchorTime = 0;
};

// Stops every sound at once: the tone devices are switched off and a player program is
// ended. Uses only write, ioctl and kill, so a signal handler may call it.
void silenceSpeaker() noexcept;

}  // namespace terminal
