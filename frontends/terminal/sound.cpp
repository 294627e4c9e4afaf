// The speaker's outputs, its pacing in real time, and the PCM it synthesises.
#include "frontends/terminal/sound.h"

#include "frontends/terminal/child_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>


namespace terminal {

namespace {

using Steady = std::chrono::steady_clock;

// What silenceSpeaker reaches from a signal handler: plain descriptors and a process.
volatile sig_atomic_t toneEventDescriptor = -1;
// Minus one here, as zero in playerProcess, means there is nothing to silence. Each is set once
// its output has opened and reset when that output closes.
volatile sig_atomic_t toneConsoleDescriptor = -1;
volatile sig_atomic_t playerProcess = 0;

// The PC's timer runs at 1,193,180 Hz; the console's tone generator takes its divisor.
constexpr unsigned timerFrequency = 1193180;
// A tone left on when the writes stop is switched off this long after the last one.
constexpr auto toneHold = std::chrono::milliseconds(20);
// A write this late, or this far ahead, belongs to a new pattern.
constexpr auto lateness = std::chrono::milliseconds(50);
constexpr auto farAhead = std::chrono::milliseconds(100);
// Asked of ALSA as its buffer length, and counted again by finish as sound that may still be
// queued.
constexpr unsigned alsaLatencyUs = 100000;

// The event's value is a frequency in hertz, and 0 stops the tone. It makes a single write and
// takes no lock, because silenceSpeaker calls it from a signal handler.
void writeToneEvent(int descriptor, unsigned hz) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = static_cast<int>(hz);
    [[maybe_unused]] const ssize_t wrote = ::write(descriptor, &event, sizeof event);
}

// The ioctl takes a divisor, so 1000 Hz becomes 1193180 / 1000 = 1193. Zero means off and must be
// passed as it is, as it would otherwise be divided by.
void setConsoleTone(int descriptor, unsigned hz) {
    ::ioctl(descriptor, KIOCSOUND, hz == 0 ? 0 : static_cast<int>(timerFrequency / hz));
}

// Writes with SIGPIPE held back, so that a reader that went away shows as EPIPE and
// never ends the process; a SIGPIPE this raised is taken off again.
ssize_t writeWithoutSigpipe(int descriptor, const void* bytes, std::size_t length) {
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    ssize_t wrote;
    do {
        wrote = ::write(descriptor, bytes, length);
    } while (wrote < 0 && errno == EINTR);
    // The calls below may change errno, and sendPcm reads it to tell a full pipe from a dead
    // player.
    const int error = errno;
    if (wrote < 0 && error == EPIPE) {
        const timespec none{0, 0};
        // With a zero timeout this takes a pending SIGPIPE without waiting. Left pending, it would
        // be delivered as soon as the old mask is back.
        while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return wrote;
}

// Waits for a child until the deadline, then ends it.
void reap(pid_t child, Steady::time_point deadline) {
    // There are three stages: polling until the deadline, SIGTERM with 200 ms more, then SIGKILL.
    // A deadline already past still gets one poll, so a child that has ended is collected without
    // a signal.
    int status = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(child, &status, WNOHANG);
        // An error other than EINTR means there is no such child left to wait for.
        if (reaped == child || (reaped < 0 && errno != EINTR)) return;
        if (Steady::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGTERM);
    const auto hardDeadline = Steady::now() + std::chrono::milliseconds(200);
    for (;;) {
        const pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child || (reaped < 0 && errno != EINTR)) return;
        if (Steady::now() >= hardDeadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block; it keeps the child from staying
    // behind as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Tried in this order by startPlayer. Each command has to read headerless signed 16-bit
// little-endian mono from its standard input, which is what sendPcm writes.
const std::vector<std::vector<std::string>>& players() {
    static const std::vector<std::vector<std::string>> list = {
        {"aplay", "-q", "-t", "raw", "-f", "S16_LE", "-r", std::to_string(pcmSampleRate), "-c", "1", "-"},
        {"paplay", "--raw", "--format=s16le", "--rate=" + std::to_string(pcmSampleRate), "--channels=1"},
        {"pw-play", "--format=s16", "--rate=" + std::to_string(pcmSampleRate), "--channels=1", "-"},
    };
    return list;
}

// ALSA's library, found at run time: the program has no build dependency on it.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The signatures are declared by hand and must match the library's, since dlsym checks no types.
// The calls go start, play as often as needed, then stop; stop also cleans up after a start that
// failed halfway.
struct Alsa {
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* library = nullptr;
    void* pcm = nullptr;
    int (*open)(void**, const char*, int, int) = nullptr;
    int (*setParams)(void*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    long (*writei)(void*, const void*, unsigned long) = nullptr;
    int (*recover)(void*, int, int) = nullptr;
    int (*drain)(void*) = nullptr;
    int (*drop)(void*) = nullptr;
    int (*close)(void*) = nullptr;
    int (*state)(void*) = nullptr;
    int (*setErrorHandler)(ErrorHandler) = nullptr;
    int (*freeConfiguration)() = nullptr;

    // ALSA's own enumeration values, repeated here because its header is not included.
    static constexpr int playback = 0, nonBlocking = 1, s16le = 2, interleaved = 3, draining = 5;

    template <typename F>
    bool find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(library, name));
        return function != nullptr;
    }

    // On failure the library may stay loaded and the device open; the caller must then call stop,
    // which tests what there is to release.
    bool start() {
        library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        if (!find(open, "snd_pcm_open") || !find(setParams, "snd_pcm_set_params") || !find(writei, "snd_pcm_writei") ||
            !find(recover, "snd_pcm_recover") || !find(drain, "snd_pcm_drain") || !find(drop, "snd_pcm_drop") ||
            !find(close, "snd_pcm_close") || !find(state, "snd_pcm_state") ||
            !find(setErrorHandler, "snd_lib_error_set_handler"))
            return false;
        // This one may be missing: the result is not looked at, and stop tests the pointer before
        // calling it.
        find(freeConfiguration, "snd_config_update_free_global");
        // The library reports its troubles on standard error, over the screen.
        setErrorHandler(quietAlsa);
        if (open(&pcm, "default", playback, nonBlocking) < 0) {
            // Keeps stop from dropping and closing a device that never opened.
            pcm = nullptr;
            return false;
        }
        // One channel at pcmSampleRate, with resampling by the library allowed, so that hardware
        // with another rate still works.
        if (setParams(pcm, s16le, interleaved, 1, pcmSampleRate, 1, alsaLatencyUs) < 0) return false;
        return true;
    }

    // False when the device cannot take samples any more.
    bool play(const std::vector<std::int16_t>& samples) {
        std::size_t done = 0;
        int tries = 0;
        while (done < samples.size() && tries < 4) {
            // The library counts in frames. With one channel a frame is one sample, so the count
            // returned can be added to done directly.
            const long wrote = writei(pcm, samples.data() + done, samples.size() - done);
            if (wrote >= 0) {
                done += static_cast<std::size_t>(wrote);
                continue;
            }
            if (wrote == -EAGAIN) return true;  // behind: the rest is dropped, not waited for
            // Failures are counted over the whole call, not per write. After the fourth the
            // remaining samples are given up, but the device still counts as usable.
            ++tries;
            // Recovery covers an underrun or a suspended device, after which the same samples are
            // offered again. If it fails, false makes sendPcm fall back to the next output.
            if (recover(pcm, static_cast<int>(wrote), 1) < 0) return false;
        }
        return true;
    }

    // Lets the queue play out for at most the given time, then closes.
    void stop(std::chrono::milliseconds allowance) {
        // The order matters: the device is closed before the library's configuration is freed, and
        // the library is unloaded last because every function called here lives in it.
        if (pcm != nullptr) {
            if (allowance.count() > 0) {
                drain(pcm);  // without blocking: the drain goes on while this waits
                const auto deadline = Steady::now() + allowance;
                while (state(pcm) == draining && Steady::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Discards whatever the allowance was too short for, or the whole queue when it was
            // zero.
            drop(pcm);
            close(pcm);
            pcm = nullptr;
        }
        if (freeConfiguration != nullptr) freeConfiguration();
        if (library != nullptr) dlclose(library);
        library = nullptr;
    }
};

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

struct SoundSpeaker::Outputs {
    std::vector<SoundOutput> order;
    // Only moves forward, so an output that failed is not tried again.
    std::size_t nextOutput = 0;
    SoundOutput current = SoundOutput::none;
    bool started = false;

    int terminal = -1;
    // Set only when the terminal was opened here; the destructor leaves a descriptor it was given
    // open.
    bool ownTerminal = false;
    std::string speakerDevices;

    // The pattern's clock: virtual time anchorTime fell at real time anchorReal.
    bool anchored = false;
    Steady::time_point anchorReal{};
    std::uint64_t anchorTime = 0;

    bool level = false;
    std::uint64_t onSince = 0;
    std::optional<PcmSynthesiser> synthesiser;
    std::vector<std::int16_t> samples;
    Steady::time_point soundEnds{};  // when what has been handed on will have played

    // Tone generators, switched off by a watchdog thread when the writes stop.
    int toneDevice = -1;
    bool consoleTone = false;
    // Guards tone, lastWrite and stopping, and the writes to the tone generator, between the
    // writing thread and the watchdog.
    std::mutex toneLock;
    std::condition_variable toneChanged;
    unsigned tone = 0;
    Steady::time_point lastWrite{};
    bool stopping = false;
    std::thread watchdog;

    Alsa alsa;
    bool alsaOpen = false;

    std::size_t nextPlayer = 0;
    pid_t player = -1;
    int playerInput = -1;

    // Without a descriptor from the constructor, the controlling terminal is opened at first need.
    // A failed open leaves -1, so the next call tries again.
    int terminalDescriptor() {
        if (terminal < 0) {
            terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            ownTerminal = terminal >= 0;
        }
        return terminal;
    }

    void ring() {
        const int descriptor = terminalDescriptor();
        if (descriptor < 0) return;
        [[maybe_unused]] const ssize_t wrote = ::write(descriptor, "\a", 1);
    }

    bool startPlayer() {
        while (nextPlayer < players().size()) {
            // The index moves on before the start is attempted, so neither a player that cannot be
            // started nor one that dies later is chosen twice.
            const std::optional<Child> started = startChild(players()[nextPlayer++], ChildPipe::toInput);
            if (!started) continue;
            player = started->pid;
            playerInput = started->pipe;
            playerProcess = player;
            return true;
        }
        return false;
    }

    // Closing the pipe comes first: it is the end of the player's input, after which it can play
    // what it has buffered and exit by itself. Waiting with the pipe open would use up the whole
    // deadline.
    void stopPlayer(Steady::time_point deadline) {
        if (player < 0) return;
        ::close(playerInput);
        playerInput = -1;
        reap(player, deadline);
        playerProcess = 0;
        player = -1;
    }

    bool startTone(bool device) {
        if (device) {
            glob_t found{};
            if (::glob(speakerDevices.c_str(), 0, nullptr, &found) == 0) {
                // The pattern may match several devices; the first that can be opened for writing
                // is taken.
                for (std::size_t k = 0; k < found.gl_pathc && toneDevice < 0; ++k)
                    toneDevice = ::open(found.gl_pathv[k], O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            }
            globfree(&found);
            if (toneDevice < 0) return false;
            toneEventDescriptor = toneDevice;
        } else {
            const int descriptor = terminalDescriptor();
            // Turning the tone off doubles as the test: the request fails on a terminal that is
            // not a Linux console.
            if (descriptor < 0 || ::ioctl(descriptor, KIOCSOUND, 0) != 0) return false;
            consoleTone = true;
            toneConsoleDescriptor = descriptor;
        }
        // The watchdog takes no signal: the handlers run on the program's own thread.
        sigset_t all, before;
        // A new thread inherits the signal mask of its creator, so everything is blocked before
        // the thread starts and the old mask put back afterwards.
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        watchdog = std::thread([this] { watch(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return true;
    }

    // Once the watchdog runs, the caller must hold toneLock.
    void applyTone(unsigned hz) {
        if (toneDevice >= 0) writeToneEvent(toneDevice, hz);
        if (consoleTone) setConsoleTone(terminal, hz);
        tone = hz;
    }

    void watch() {
        std::unique_lock<std::mutex> lock(toneLock);
        while (!stopping) {
            if (tone == 0) {
                // With no tone there is no deadline to keep, so it sleeps until write or stopTone
                // notifies it.
                toneChanged.wait(lock);
                continue;
            }
            const Steady::time_point deadline = lastWrite + toneHold;
            toneChanged.wait_until(lock, deadline);
            // The time is checked afresh because lastWrite may have moved during the wait. After a
            // write at 0 ms the deadline is 20 ms; another at 15 ms moves it to 35 ms, so waking
            // at 20 ms switches nothing off and the loop waits again.
            if (tone != 0 && Steady::now() >= lastWrite + toneHold) applyTone(0);
        }
    }

    void stopTone() {
        if (watchdog.joinable()) {
            {
                std::lock_guard<std::mutex> lock(toneLock);
                // Set under the lock, so that the watchdog cannot test it and then go to sleep
                // past the notification.
                stopping = true;
                applyTone(0);
            }
            toneChanged.notify_all();
            watchdog.join();
        }
        // The handler's copies are withdrawn before the descriptor is closed, so a signal in
        // between does not write to a closed or reused number.
        toneEventDescriptor = -1;
        toneConsoleDescriptor = -1;
        if (toneDevice >= 0) ::close(toneDevice);
        toneDevice = -1;
        consoleTone = false;
    }

    bool open(SoundOutput output) {
        switch (output) {
        case SoundOutput::speakerDevice: return startTone(true);
        case SoundOutput::consoleTone: return startTone(false);
        case SoundOutput::alsa:
            alsaOpen = alsa.start();
            // A failed start may have loaded the library or opened the device, and this releases
            // both.
            if (!alsaOpen) alsa.stop(std::chrono::milliseconds(0));
            return alsaOpen;
        case SoundOutput::player: return startPlayer();
        case SoundOutput::bell: return terminalDescriptor() >= 0;
        case SoundOutput::none: return true;
        }
        return false;
    }

    // The deadline matters to ALSA and the player, which hold queued sound; a tone is cut at once.
    void close(Steady::time_point deadline) {
        switch (current) {
        case SoundOutput::speakerDevice:
        case SoundOutput::consoleTone: stopTone(); break;
        case SoundOutput::alsa: {
            const auto now = Steady::now();
            const auto allowance = deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                                                  : std::chrono::milliseconds(0);
            alsa.stop(allowance);
            alsaOpen = false;
            break;
        }
        case SoundOutput::player: stopPlayer(deadline); break;
        case SoundOutput::bell:
        case SoundOutput::none: break;
        }
        current = SoundOutput::none;
    }

    // Moves on to the next output that opens; false when none is left. The player
    // output keeps its place while players are left, so that a player that dies gives
    // way to the next player before the next output.
    bool openNext() {
        while (nextOutput < order.size()) {
            const SoundOutput candidate = order[nextOutput];
            if (open(candidate)) {
                current = candidate;
                if (candidate != SoundOutput::player) ++nextOutput;
                return true;
            }
            ++nextOutput;
        }
        current = SoundOutput::none;
        return false;
    }

    // The current output failed while in use: the next one carries on with the pattern.
    void fallBack() {
        // A deadline of now means no time is given to sound still queued in the failed output.
        close(Steady::now());
        // The bell takes no samples or tones, so it is rung once here for the rest of the pattern.
        if (openNext() && current == SoundOutput::bell) ring();
    }

    void beginPattern(std::uint64_t time) {
        // Outputs are opened at the first write, so a run that makes no sound starts no player and
        // opens no device.
        if (!started) {
            started = true;
            openNext();
        }
        if (current == SoundOutput::bell) ring();
        // A fresh synthesiser starts its samples at this write, so the silence between two
        // patterns is not turned into samples.
        synthesiser.emplace(time);
        level = false;
    }

    bool usesPcm() const { return current == SoundOutput::alsa || current == SoundOutput::player; }

    void sendPcm() {
        if (samples.empty()) return;
        bool ok = true;
        if (current == SoundOutput::alsa) {
            ok = alsa.play(samples);
        } else if (current == SoundOutput::player) {
            std::string bytes;
            bytes.reserve(samples.size() * 2);
            for (const std::int16_t sample : samples) {
                // Low byte first whatever the machine's own order, as the players are told: 0x1234
                // goes out as 34 12.
                const auto value = static_cast<std::uint16_t>(sample);
                bytes.push_back(static_cast<char>(value & 0xFF));
                bytes.push_back(static_cast<char>(value >> 8));
            }
            const ssize_t wrote = writeWithoutSigpipe(playerInput, bytes.data(), bytes.size());
            // A full pipe means the player is behind: those samples are dropped.
            ok = wrote >= 0 || errno == EAGAIN;
        }
        const auto now = Steady::now();
        const auto length = std::chrono::microseconds(samples.size() * 1000000 / pcmSampleRate);
        // New samples play after those still queued, or from now if the queue has run dry. With 10
        // ms left and 5 ms added, the sound ends 15 ms from now.
        soundEnds = std::max(soundEnds, now) + length;
        samples.clear();
        // Comes after the clearing, so the next output starts with new samples and does not repeat
        // the failed ones.
        if (!ok) fallBack();
    }

    void write(std::uint64_t time, bool on) {
        if (usesPcm() && synthesiser) {
            // The time up to this write belongs to the old level, hence the advance before the new
            // level is set.
            synthesiser->advance(time, samples);
            synthesiser->setLevel(on);
            sendPcm();
        } else if (current == SoundOutput::speakerDevice || current == SoundOutput::consoleTone) {
            std::lock_guard<std::mutex> lock(toneLock);
            lastWrite = Steady::now();
            // A tone generator needs a frequency, so the time the speaker stays on is measured as
            // half a period. On at 1,000 and off at 1,500 gives 500 units, or 1000 Hz, applied at
            // the falling edge.
            if (on && !level) onSince = time;
            if (!on && level) {
                const unsigned hz = toneOfHalfPeriod(time - onSince);
                // A steady tone is not sent again at each period; lastWrite alone keeps it
                // sounding.
                if (hz != tone) applyTone(hz);
                // Needed when the tone was 0 until now, as the watchdog then waits without a time
                // limit.
                toneChanged.notify_all();
            }
        }
        level = on;
    }

    // Holds the write back until its moment; true when it starts a new pattern.
    bool pace(std::uint64_t time) {
        if (!anchored || time < anchorTime) return true;
        // Reckoned from the pattern's anchor and not from the previous write, so small oversleeps
        // do not add up.
        const auto due = anchorReal + (time - anchorTime) * waitUnit;
        const auto now = Steady::now();
        // A write due 30 ms ago is still in the pattern and goes out at once; one due 60 ms ago,
        // or 150 ms ahead, starts a new pattern instead of being hurried or waited for.
        if (due > now + farAhead || due < now - lateness) return true;
        if (due > now) std::this_thread::sleep_until(due);
        return false;
    }

    void anchor(std::uint64_t time) {
        anchored = true;
        anchorReal = Steady::now();
        anchorTime = time;
    }
};

SoundSpeaker::SoundSpeaker(std::span<const SoundOutput> order, int terminal, const char* speakerDevices)
    : outputs(std::make_unique<Outputs>()) {
    // Copied, because the span only refers to the caller's list.
    outputs->order.assign(order.begin(), order.end());
    outputs->terminal = terminal;
    outputs->speakerDevices = speakerDevices;
}

SoundSpeaker::~SoundSpeaker() {
    // Must come before the terminal is closed, since switching off a console tone goes through
    // that descriptor.
    finish();
    if (outputs->ownTerminal) ::close(outputs->terminal);
}

void SoundSpeaker::portWritten(std::uint64_t time, std::uint8_t value) {
    Outputs& o = *outputs;
    if (o.pace(time)) {
        o.beginPattern(time);
        // Anchored after beginPattern, so the time spent opening an output does not make the
        // following writes look late.
        o.anchor(time);
    }
    o.write(time, speakerIsOn(value));
}

void SoundSpeaker::bell() { outputs->ring(); }

void SoundSpeaker::finish() {
    Outputs& o = *outputs;
    // What was handed on has still to play: ALSA holds its latency's worth, and a player
    // keeps a buffer of its own besides. Either is given a bounded time for it.
    const auto now = Steady::now();
    // With nothing left to play this allows 100 + 50 = 150 ms. With 500 ms queued it would come to
    // 650 ms, which the cap below cuts to 300 ms; a player gets 1,500 ms either way.
    const auto queued = std::max(o.soundEnds, now) + std::chrono::microseconds(alsaLatencyUs) +
                        std::chrono::milliseconds(50);
    const auto deadline = o.current == SoundOutput::player ? now + std::chrono::milliseconds(1500)
                                                           : std::min(queued, now + std::chrono::milliseconds(300));
    o.close(deadline);
    // The next write then starts a new pattern instead of being timed against the old one.
    o.anchored = false;
}

SoundOutput SoundSpeaker::output() const { return outputs->current; }

void silenceSpeaker() noexcept {
    // Each value is copied once, so the test and the use see the same one. No lock is taken,
    // because the interrupted thread may be holding toneLock.
    const int device = toneEventDescriptor;
    if (device >= 0) writeToneEvent(device, 0);
    const int console = toneConsoleDescriptor;
    if (console >= 0) setConsoleTone(console, 0);
    const pid_t player = playerProcess;
    // Samples already in the player's buffer cannot be taken back, so the process itself is ended.
    if (player > 0) ::kill(player, SIGTERM);
}

}  // namespace terminal
