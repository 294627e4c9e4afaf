// The ways the speaker can be heard on a Linux machine, one class each behind
// SpeakerOutput: the PC-speaker input device and the console's tone generator (a tone
// for each cycle, stopped by a watchdog when the writes stop), PCM through ALSA's
// library or through a player program, and the terminal's bell. The speaker
// (sound.h) keeps the pattern's timeline and picks the output; an output knows nothing
// of the others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontends/terminal/clock.h"
#include "frontends/terminal/sound.h"

namespace terminal {

// The controlling terminal, for the console tone and the bell: the one given, or
// /dev/tty opened at first use and closed with this.
class TerminalLine {
public:
    explicit TerminalLine(int descriptor) : terminal(descriptor) {}
    ~TerminalLine();
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;

    // -1 when there is no terminal.
    [[nodiscard]] int descriptor();
    void ring();

private:
    int terminal;
    bool own = false;
};

class SpeakerOutput {
public:
    virtual ~SpeakerOutput() = default;

    // Makes the output ready; false when this machine does not have it.
    [[nodiscard]] virtual bool open() = 0;
    // A pattern that began at start is heard from the write at from on: from is later
    // than start when this output takes over from one that failed.
    virtual void beginPattern(std::uint64_t start, std::uint64_t from) = 0;
    // The speaker went on or off at time; false when the output failed and is no use.
    [[nodiscard]] virtual bool write(std::uint64_t time, bool on) = 0;
    // How long what was handed on may still play at a normal exit.
    [[nodiscard]] virtual Clock::time_point playOutDeadline(Clock::time_point now) const { return now; }
    // Silences and closes; what is queued may play until the deadline.
    virtual void close(Clock::time_point deadline) = 0;
    // After a failure in use this output has something else to try (another player).
    [[nodiscard]] virtual bool hasAlternatives() const { return false; }
};

// The output of a kind. speakerDevices: where the PC-speaker input device is looked for
// (a glob).
[[nodiscard]] std::unique_ptr<SpeakerOutput> makeSpeakerOutput(SoundOutput, Clock&, TerminalLine&,
                                                               const std::string& speakerDevices);

}  // namespace terminal
