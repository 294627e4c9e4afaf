// The speaker's timeline and its choice of output, and the PCM it synthesises.
#include "frontends/terminal/sound.h"

#include "frontends/terminal/sound_outputs.h"

#include <algorithm>

namespace terminal {

namespace {

// A write this late, or this far ahead, belongs to a new pattern.
constexpr auto lateness = std::chrono::milliseconds(50);
constexpr auto farAhead = std::chrono::milliseconds(100);

}  // namespace

// ---- PCM ----

namespace {
// Counting in units x rate keeps the arithmetic in whole numbers. At 48,000 Hz a sample lasts
// 20.83 units, but one unit is 48,000 ticks and a sample exactly 1,000,000, so no rounding error
// builds up over a long tone.
constexpr std::uint64_t ticksPerSample = 1000000;  // ticks are units x rate, and a unit is 1 us
static_assert(waitUnit == std::chrono::microseconds(1));
}  // namespace

// The start time is where the first sample begins; later times are measured from it.
PcmSynthesiser::PcmSynthesiser(std::uint64_t startTime, unsigned sampleRate) : origin(startTime), rate(sampleRate) {}

// Extends the output to the given time at the level held so far, so a caller must advance first
// and set the new level afterwards. A sample not yet complete stays in cursor and onInSample, and
// the next call carries on with it.
void PcmSynthesiser::advance(std::uint64_t time, std::vector<std::int16_t>& samples) {
    // Keeps the unsigned subtraction below from wrapping round.
    if (time < origin) return;
    const std::uint64_t target = (time - origin) * rate;
    while (cursor < target) {
        // The end of the sample the cursor is in. On a boundary it is the next one, 2,000,000 for
        // a cursor at 1,000,000, so the step is never zero and the loop always moves on.
        const std::uint64_t sampleEnd = (cursor / ticksPerSample + 1) * ticksPerSample;
        const std::uint64_t step = std::min(target, sampleEnd) - cursor;
        if (level) onInSample += step;
        cursor += step;
        if (cursor == sampleEnd) {
            // The value is the share of the sample's time that the speaker was on, scaled to the
            // amplitude and rounded: on for 250,000 of 1,000,000 ticks gives a quarter of
            // pcmAmplitude. Averaging this way keeps edges that fall between samples.
            samples.push_back(static_cast<std::int16_t>(
                (static_cast<std::int64_t>(pcmAmplitude) * static_cast<std::int64_t>(onInSample) +
                 static_cast<std::int64_t>(ticksPerSample / 2)) /
                static_cast<std::int64_t>(ticksPerSample)));
            onInSample = 0;
        }
    }
}

// The writes must be in time order. The result ends at the last write, whose level has no duration
// here, and a sample left incomplete there is not returned.
std::vector<std::int16_t> synthesisePcm(std::span<const SpeakerWrite> writes, unsigned sampleRate) {
    std::vector<std::int16_t> samples;
    if (writes.empty()) return samples;
    PcmSynthesiser synthesiser(writes.front().time, sampleRate);
    for (const SpeakerWrite& write : writes) {
        synthesiser.advance(write.time, samples);
        synthesiser.setLevel(speakerIsOn(write.value));
    }
    return samples;
}

// A half period of 500 units is a full one of 1,000 us, so 1000 Hz. Results outside 20 to 20,000
// Hz become 0, which callers take as no tone: a half period of 10 would be 50,000 Hz and is
// silent.
unsigned toneOfHalfPeriod(std::uint64_t halfPeriod) {
    if (halfPeriod == 0) return 0;
    const std::uint64_t hz = 1000000 / (2 * halfPeriod * static_cast<std::uint64_t>(waitUnit.count()));
    return hz >= 20 && hz <= 20000 ? static_cast<unsigned>(hz) : 0;
}

// ---- the speaker ----

SoundSpeaker::SoundSpeaker(Clock& clock, std::span<const SoundOutput> order, int terminal, const char* speakerDevices)
    : clock(clock), order(order.begin(), order.end()), line(std::make_unique<TerminalLine>(terminal)) {
    for (const SoundOutput kind : this->order) outputs.push_back(makeSpeakerOutput(kind, clock, *line, speakerDevices));
}

SoundSpeaker::~SoundSpeaker() { finish(); }

bool SoundSpeaker::pace(std::uint64_t time) {
    if (!anchored || time < anchorTime) return true;
    const Clock::time_point due = anchorReal + (time - anchorTime) * waitUnit;
    const Clock::time_point now = clock.now();
    if (due > now + farAhead || due < now - lateness) return true;
    if (due > now) clock.sleepUntil(due);
    return false;
}

// The player output keeps its place while it has players left, so that a player that
// dies gives way to the next player before the next output.
bool SoundSpeaker::openNext() {
    while (nextOutput < outputs.size()) {
        if (outputs[nextOutput]->open()) {
            current = nextOutput;
            if (!outputs[nextOutput]->hasAlternatives()) ++nextOutput;
            return true;
        }
        ++nextOutput;
    }
    current.reset();
    return false;
}

void SoundSpeaker::beginPattern(std::uint64_t time) {
    if (!started) {
        started = true;
        openNext();
    }
    if (current) outputs[*current]->beginPattern(time, time);
    anchored = true;
    anchorReal = clock.now();
    anchorTime = time;
}

void SoundSpeaker::fallBack(std::uint64_t time) {
    outputs[*current]->close(clock.now());
    if (openNext()) outputs[*current]->beginPattern(anchorTime, time);
}

void SoundSpeaker::portWritten(std::uint64_t time, std::uint8_t value) {
    if (pace(time)) beginPattern(time);
    const bool on = speakerIsOn(value);
    while (current && !outputs[*current]->write(time, on)) fallBack(time);
}

void SoundSpeaker::bell() { line->ring(); }

void SoundSpeaker::finish() {
    // What was handed on has still to play; the output says for how long at most.
    if (current) {
        SpeakerOutput& output = *outputs[*current];
        output.close(output.playOutDeadline(clock.now()));
        current.reset();
    }
    anchored = false;
}

SoundOutput SoundSpeaker::output() const { return current ? order[*current] : SoundOutput::none; }

}  // namespace terminal
