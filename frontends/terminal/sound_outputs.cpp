// The speaker's outputs. Tone generators play one tone per cycle and are switched off
// by a watchdog thread when the writes stop; the PCM outputs synthesise the speaker's
// position and hand it on without ever waiting for room; the bell rings once a pattern.
// What a signal handler must reach to silence them is kept in plain variables here.
#include "frontends/terminal/sound_outputs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "frontends/terminal/child_process.h"

namespace terminal {

namespace {

// What silenceSpeaker reaches from a signal handler: plain descriptors and a process.
volatile sig_atomic_t toneEventDescriptor = -1;
volatile sig_atomic_t toneConsoleDescriptor = -1;
volatile sig_atomic_t playerProcess = 0;

// The PC's timer runs at 1,193,180 Hz; the console's tone generator takes its divisor.
constexpr unsigned timerFrequency = 1193180;
// A tone left on when the writes stop is switched off this long after the last one.
constexpr auto toneHold = std::chrono::milliseconds(20);
constexpr unsigned alsaLatencyUs = 100000;
// A player that took its last samples is given this long to play them and end.
constexpr auto playerPlayOut = std::chrono::milliseconds(1500);
// A player asked to end is killed when it has not ended after this.
constexpr auto playerTermGrace = std::chrono::milliseconds(200);
// ALSA is given its queue, its latency and a little more, but never more than this.
constexpr auto alsaPlayOutLimit = std::chrono::milliseconds(300);

void writeToneEvent(int descriptor, unsigned hz) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = static_cast<int>(hz);
    [[maybe_unused]] const ssize_t wrote = ::write(descriptor, &event, sizeof event);
}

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
    const int error = errno;
    if (wrote < 0 && error == EPIPE) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return wrote;
}

// ---- tone generators ----

// The PC-speaker input device (pcspkr), found by a glob.
class SpeakerDeviceTone {
public:
    explicit SpeakerDeviceTone(const std::string& devices) : devices(devices) {}

    bool open() {
        glob_t found{};
        if (::glob(devices.c_str(), 0, nullptr, &found) == 0) {
            for (std::size_t k = 0; k < found.gl_pathc && device < 0; ++k)
                device = ::open(found.gl_pathv[k], O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        }
        globfree(&found);
        if (device < 0) return false;
        toneEventDescriptor = device;
        return true;
    }
    void sound(unsigned hz) { writeToneEvent(device, hz); }
    void close() {
        toneEventDescriptor = -1;
        if (device >= 0) ::close(device);
        device = -1;
    }

private:
    std::string devices;
    int device = -1;
};

// The Linux console's tone generator, on the terminal.
class ConsoleTone {
public:
    explicit ConsoleTone(TerminalLine& line) : line(line) {}

    bool open() {
        const int descriptor = line.descriptor();
        if (descriptor < 0 || ::ioctl(descriptor, KIOCSOUND, 0) != 0) return false;
        console = descriptor;
        toneConsoleDescriptor = descriptor;
        return true;
    }
    void sound(unsigned hz) { setConsoleTone(console, hz); }
    void close() {
        toneConsoleDescriptor = -1;
        console = -1;
    }

private:
    TerminalLine& line;
    int console = -1;
};

// A tone generator as an output: each cycle's half period becomes a tone, held until
// the next cycle differs or the writes stop.
template <typename Generator>
class ToneOutput final : public SpeakerOutput {
public:
    ToneOutput(Clock& clock, Generator generator) : clock(clock), generator(std::move(generator)) {}
    ~ToneOutput() override { stop(); }

    bool open() override {
        if (!generator.open()) return false;
        stopping = false;
        // The watchdog takes no signal: the handlers run on the program's own thread.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        watchdog = std::thread([this] { watch(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return true;
    }

    void beginPattern(std::uint64_t, std::uint64_t) override { level = false; }

    bool write(std::uint64_t time, bool on) override {
        std::lock_guard<std::mutex> lock(toneLock);
        lastWrite = clock.now();
        if (on && !level) onSince = time;
        if (!on && level) {
            const unsigned hz = toneOfHalfPeriod(time - onSince);
            if (hz != tone) apply(hz);
            toneChanged.notify_all();
        }
        level = on;
        return true;
    }

    void close(Clock::time_point) override { stop(); }

private:
    void apply(unsigned hz) {
        generator.sound(hz);
        tone = hz;
    }

    void watch() {
        std::unique_lock<std::mutex> lock(toneLock);
        while (!stopping) {
            if (tone == 0) {
                toneChanged.wait(lock);
                continue;
            }
            clock.waitUntil(toneChanged, lock, lastWrite + toneHold);
            if (tone != 0 && clock.now() >= lastWrite + toneHold) apply(0);
        }
    }

    void stop() {
        if (!watchdog.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(toneLock);
            stopping = true;
            apply(0);
        }
        toneChanged.notify_all();
        watchdog.join();
        generator.close();
    }

    Clock& clock;
    Generator generator;
    bool level = false;
    std::uint64_t onSince = 0;
    std::mutex toneLock;
    std::condition_variable toneChanged;
    unsigned tone = 0;
    Clock::time_point lastWrite{};
    bool stopping = false;
    std::thread watchdog;
};

// ---- PCM ----

// What the PCM outputs share: the pattern as samples, handed on as they are made.
class PcmOutput : public SpeakerOutput {
public:
    explicit PcmOutput(Clock& clock) : clock(clock) {}

    void beginPattern(std::uint64_t start, std::uint64_t from) override {
        synthesiser.emplace(start);
        // Taking over a pattern in play, this output starts where the last one stopped.
        synthesiser->advance(from, samples);
        samples.clear();
    }

    bool write(std::uint64_t time, bool on) override {
        if (!synthesiser) return true;
        synthesiser->advance(time, samples);
        synthesiser->setLevel(on);
        if (samples.empty()) return true;
        const bool played = play(samples);
        const auto length = std::chrono::microseconds(samples.size() * 1000000 / pcmSampleRate);
        soundEnds = std::max(soundEnds, clock.now()) + length;
        samples.clear();
        return played;
    }

protected:
    // Hands the samples on without waiting; false when the output cannot take any more.
    [[nodiscard]] virtual bool play(const std::vector<std::int16_t>&) = 0;

    Clock& clock;
    Clock::time_point soundEnds{};  // when what has been handed on will have played

private:
    std::optional<PcmSynthesiser> synthesiser;
    std::vector<std::int16_t> samples;
};

// ALSA's library, found at run time: the program has no build dependency on it.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public PcmOutput {
public:
    using PcmOutput::PcmOutput;
    ~AlsaOutput() override { release(std::chrono::milliseconds(0)); }

    bool open() override {
        if (start()) return true;
        release(std::chrono::milliseconds(0));
        return false;
    }

    Clock::time_point playOutDeadline(Clock::time_point now) const override {
        const Clock::time_point queued =
            std::max(soundEnds, now) + std::chrono::microseconds(alsaLatencyUs) + std::chrono::milliseconds(50);
        return std::min(queued, now + alsaPlayOutLimit);
    }

    void close(Clock::time_point deadline) override {
        const Clock::time_point now = clock.now();
        release(deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                               : std::chrono::milliseconds(0));
    }

private:
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    static constexpr int playback = 0, nonBlocking = 1, s16le = 2, interleaved = 3, draining = 5;

    template <typename F>
    bool find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(library, name));
        return function != nullptr;
    }

    bool start() {
        library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        if (!find(openPcm, "snd_pcm_open") || !find(setParams, "snd_pcm_set_params") ||
            !find(writei, "snd_pcm_writei") || !find(recover, "snd_pcm_recover") || !find(drain, "snd_pcm_drain") ||
            !find(drop, "snd_pcm_drop") || !find(closePcm, "snd_pcm_close") || !find(state, "snd_pcm_state") ||
            !find(setErrorHandler, "snd_lib_error_set_handler"))
            return false;
        find(freeConfiguration, "snd_config_update_free_global");
        // The library reports its troubles on standard error, over the screen.
        setErrorHandler(quietAlsa);
        if (openPcm(&pcm, "default", playback, nonBlocking) < 0) {
            pcm = nullptr;
            return false;
        }
        return setParams(pcm, s16le, interleaved, 1, pcmSampleRate, 1, alsaLatencyUs) >= 0;
    }

    bool play(const std::vector<std::int16_t>& samples) override {
        std::size_t done = 0;
        int tries = 0;
        while (done < samples.size() && tries < 4) {
            const long wrote = writei(pcm, samples.data() + done, samples.size() - done);
            if (wrote >= 0) {
                done += static_cast<std::size_t>(wrote);
                continue;
            }
            if (wrote == -EAGAIN) return true;  // behind: the rest is dropped, not waited for
            ++tries;
            if (recover(pcm, static_cast<int>(wrote), 1) < 0) return false;
        }
        return true;
    }

    // Lets the queue play out for at most the given time, then closes the device and
    // lets go of the library.
    void release(std::chrono::milliseconds allowance) {
        if (pcm != nullptr) {
            if (allowance.count() > 0) {
                drain(pcm);  // without blocking: the drain goes on while this waits
                const Clock::time_point deadline = clock.now() + allowance;
                while (state(pcm) == draining && clock.now() < deadline) clock.sleepFor(std::chrono::milliseconds(5));
            }
            drop(pcm);
            closePcm(pcm);
            pcm = nullptr;
        }
        if (freeConfiguration != nullptr) freeConfiguration();
        freeConfiguration = nullptr;
        if (library != nullptr) dlclose(library);
        library = nullptr;
    }

    void* library = nullptr;
    void* pcm = nullptr;
    int (*openPcm)(void**, const char*, int, int) = nullptr;
    int (*setParams)(void*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    long (*writei)(void*, const void*, unsigned long) = nullptr;
    int (*recover)(void*, int, int) = nullptr;
    int (*drain)(void*) = nullptr;
    int (*drop)(void*) = nullptr;
    int (*closePcm)(void*) = nullptr;
    int (*state)(void*) = nullptr;
    int (*setErrorHandler)(ErrorHandler) = nullptr;
    int (*freeConfiguration)() = nullptr;
};

// A player program that reads raw PCM on its standard input: the first of them that
// starts, and the next when one dies.
class PlayerOutput final : public PcmOutput {
public:
    explicit PlayerOutput(Clock& clock)
        : PcmOutput(clock),
          players{
              {"aplay", "-q", "-t", "raw", "-f", "S16_LE", "-r", std::to_string(pcmSampleRate), "-c", "1", "-"},
              {"paplay", "--raw", "--format=s16le", "--rate=" + std::to_string(pcmSampleRate), "--channels=1"},
              {"pw-play", "--format=s16", "--rate=" + std::to_string(pcmSampleRate), "--channels=1", "-"},
          } {}
    ~PlayerOutput() override { close(clock.now()); }

    bool open() override {
        while (nextPlayer < players.size()) {
            const std::optional<Child> started = startChild(players[nextPlayer++], ChildPipe::toInput);
            if (!started) continue;
            player = started->pid;
            input = started->pipe;
            playerProcess = player;
            return true;
        }
        return false;
    }

    Clock::time_point playOutDeadline(Clock::time_point now) const override { return now + playerPlayOut; }

    void close(Clock::time_point deadline) override {
        if (player < 0) return;
        ::close(input);
        input = -1;
        endChild(player, clock, deadline, playerTermGrace);
        playerProcess = 0;
        player = -1;
    }

    bool hasAlternatives() const override { return nextPlayer < players.size(); }

private:
    bool play(const std::vector<std::int16_t>& samples) override {
        std::string bytes;
        bytes.reserve(samples.size() * 2);
        for (const std::int16_t sample : samples) {
            const auto value = static_cast<std::uint16_t>(sample);
            bytes.push_back(static_cast<char>(value & 0xFF));
            bytes.push_back(static_cast<char>(value >> 8));
        }
        const ssize_t wrote = writeWithoutSigpipe(input, bytes.data(), bytes.size());
        // A full pipe means the player is behind: those samples are dropped.
        return wrote >= 0 || errno == EAGAIN;
    }

    std::vector<std::vector<std::string>> players;
    std::size_t nextPlayer = 0;
    pid_t player = -1;
    int input = -1;
};

// ---- the rest ----

// The terminal's bell, once for each pattern.
class BellOutput final : public SpeakerOutput {
public:
    explicit BellOutput(TerminalLine& line) : line(line) {}
    bool open() override { return line.descriptor() >= 0; }
    void beginPattern(std::uint64_t, std::uint64_t) override { line.ring(); }
    bool write(std::uint64_t, bool) override { return true; }
    void close(Clock::time_point) override {}

private:
    TerminalLine& line;
};

// No sound at all, as an output that is always there.
class SilentOutput final : public SpeakerOutput {
public:
    bool open() override { return true; }
    void beginPattern(std::uint64_t, std::uint64_t) override {}
    bool write(std::uint64_t, bool) override { return true; }
    void close(Clock::time_point) override {}
};

}  // namespace

TerminalLine::~TerminalLine() {
    if (own) ::close(terminal);
}

int TerminalLine::descriptor() {
    if (terminal < 0) {
        terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        own = terminal >= 0;
    }
    return terminal;
}

void TerminalLine::ring() {
    const int line = descriptor();
    if (line < 0) return;
    [[maybe_unused]] const ssize_t wrote = ::write(line, "\a", 1);
}

std::unique_ptr<SpeakerOutput> makeSpeakerOutput(SoundOutput kind, Clock& clock, TerminalLine& line,
                                                 const std::string& speakerDevices) {
    switch (kind) {
    case SoundOutput::speakerDevice:
        return std::make_unique<ToneOutput<SpeakerDeviceTone>>(clock, SpeakerDeviceTone(speakerDevices));
    case SoundOutput::consoleTone: return std::make_unique<ToneOutput<ConsoleTone>>(clock, ConsoleTone(line));
    case SoundOutput::alsa: return std::make_unique<AlsaOutput>(clock);
    case SoundOutput::player: return std::make_unique<PlayerOutput>(clock);
    case SoundOutput::bell: return std::make_unique<BellOutput>(line);
    case SoundOutput::none: break;
    }
    return std::make_unique<SilentOutput>();
}

void silenceSpeaker() noexcept {
    const int device = toneEventDescriptor;
    if (device >= 0) writeToneEvent(device, 0);
    const int console = toneConsoleDescriptor;
    if (console >= 0) setConsoleTone(console, 0);
    const pid_t player = playerProcess;
    if (player > 0) ::kill(player, SIGTERM);
}

}  // namespace terminal
