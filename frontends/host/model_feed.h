// The model kept in a process of its own, so that nothing the command writes can take
// the host down with it: should the terminal library crash or loop on some input, the
// host goes on passing the command's bytes through, and a new model is started.
//
// The pass-through never waits for the model. It gathers the command's output and hands
// it over in frames of up to 64 KiB (when that much has come, when the command pauses,
// and before a marker or a resize), with the markers and resizes that stand between
// them in the same order, through a pipe it writes without blocking; what the pipe
// cannot take at once waits in a fixed ring. Output that comes faster than the model reads it, once the ring is full,
// is left out, and the model told so. A model that has had work for a second and done
// none of it (taken no bytes, given no answer), or that ends, is given up: killed and
// started again, and markers that were waiting on it are refused at once. A model that
// missed output, or was started again, does not know what the screen holds, so until
// the command clears the screen it answers read-backs with a refusal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "frontends/common/host_protocol.h"

namespace host {

class ModelFeed {
public:
    using Clock = std::chrono::steady_clock;
    // A model with work that has done none of it for this long has stopped.
    static constexpr std::chrono::milliseconds stallLimit{1000};
    // Models that keep failing as soon as they start are started again at most this often.
    static constexpr std::chrono::milliseconds restartPause{250};
    // How often a model that gives no sign is looked at (whether it ended, how far it read).
    static constexpr std::chrono::milliseconds lookInterval{10};

    ModelFeed(int columns, int rows);
    ~ModelFeed();
    ModelFeed(const ModelFeed&) = delete;
    ModelFeed& operator=(const ModelFeed&) = delete;

    // The most output one frame carries, and the header before a frame's payload.
    static constexpr std::size_t outputFrameSize = 65536, frameHeader = 5;

    // The pass-through's side, in the order the bytes came. Output is gathered; handOn
    // frames what was gathered (the host calls it when the command has paused).
    void push(const char* bytes, std::size_t length);
    void handOn();
    [[nodiscard]] bool outputGathered() const { return gatheredLength > 0; }
    // False when there is no model to answer it just now (one is being started again).
    bool marker(host_protocol::Nonce);
    void resize(int columns, int rows);

    // The answer made when the model reached the marker of nonce, copied into out with
    // its length; false while there is none. The slot is freed.
    bool takeAnswer(host_protocol::Nonce, char (&out)[host_protocol::maxAnswerLength], std::size_t& length);

    // For the host's poll: the model's answers (POLLIN) and, while bytes wait for it, the
    // pipe to it (POLLOUT); -1 for none.
    [[nodiscard]] int answerDescriptor() const { return fromModel; }
    [[nodiscard]] int feedDescriptor() const { return held > 0 ? toModel : -1; }
    // How long the host may sleep before service is due again; -1 for as long as it likes.
    [[nodiscard]] int pollTimeoutMs() const;
    // Reads answers, hands on waiting bytes, and notices a model that ended or stopped.
    // answersMayWait: the answers' pipe was seen readable, or may have been.
    void service(bool answersMayWait = true);

    // How many models were given up.
    [[nodiscard]] unsigned failures() const { return givenUp; }

private:
    // With the pipe's 1 MiB, 2 MiB of output may wait for a model that is busy: a
    // screen's worth many times over, and the host's whole resident size stays near 3 MB
    // when it fills.
    static constexpr std::size_t ringSize = std::size_t{1} << 20;
    static constexpr std::size_t slotCount = 4;
    static constexpr std::size_t maxOutstanding = 16;
    struct Slot {
        bool ready = false;
        host_protocol::Nonce nonce = 0;
        std::uint64_t age = 0;
        std::size_t length = 0;
        char text[host_protocol::maxAnswerLength];
    };
    bool start(bool unsure);
    void giveUp();
    [[nodiscard]] bool restartDue() const;
    bool queue(char kind, const void* payload, std::size_t length);
    void putInRing(const char* bytes, std::size_t length);
    void flush();
    void readAnswers();
    void store(host_protocol::Nonce, const char* text, std::size_t length);
    [[nodiscard]] bool hasWork() const;
    void noteProgress() { lastProgress = Clock::now(); }

    int columns, rows;
    pid_t model = -1;
    int toModel = -1, fromModel = -1;
    int wakeModel = -1;  // a byte written here wakes the model for a marker
    Clock::time_point startedAt{}, lastProgress{}, givenUpAt{}, lastLook{};
    bool restartWanted = false;
    bool missed = false;    // output was left out since the last frame queued
    int quickFailures = 0;  // models in a row that failed within restartPause of starting
    unsigned givenUp = 0;
    // Output gathered for the next frame, with room for its header before it, so that
    // a frame goes to the pipe in one write.
    char gathered[frameHeader + outputFrameSize];
    std::size_t gatheredLength = 0;
    // Frames not yet taken by the pipe: only ever used, and so resident, while the
    // model falls behind by more than the pipe holds.
    char ring[ringSize];
    std::size_t first = 0, held = 0;
    std::uint64_t sentToPipe = 0, takenFromPipe = 0;
    // Markers sent whose answers have not come back.
    host_protocol::Nonce outstanding[maxOutstanding] = {};
    std::size_t outstandingCount = 0;
    // The answer being read from the model.
    char incoming[12 + host_protocol::maxAnswerLength];
    std::size_t incomingLength = 0;
    Slot slots[slotCount];
    std::uint64_t answersMade = 0;
};

// The model process's work: reads frames from in until it closes, answers markers on
// out; a byte on wake ends a rest. Runs in the process the feed starts; never returns.
[[noreturn]] void runModelProcess(int in, int out, int wake, int columns, int rows, bool unsure);

}  // namespace host
