// The model's process, the frames it is sent and the answers it sends back.
#include "frontends/host/model_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "frontends/common/descriptor_writes.h"
#include "frontends/host/screen_model.h"

namespace host {

namespace {

// A frame to the model: its kind, the payload's length (4 bytes, this machine's order)
// and the payload. An answer back: the nonce (8 bytes), the text's length (4) and the text.
constexpr char outputFrame = 'o', markerFrame = 'm', resizeFrame = 'r', missedFrame = 'g';
// Room in the ring that output never takes, for the markers and resizes after it.
constexpr std::size_t keptRoom = 4096;
constexpr std::size_t frameHeader = ModelFeed::frameHeader, answerHeader = 12;
// How long the model rests after taking all the output there was (a marker wakes it).
constexpr int restMs = 1;

// The model's process keeps nothing of the host's: no descriptor but its three pipes,
// no terminal, no signal handler, no core file.
void becomeModelProcess(int in, int out, int wake, pid_t host) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != host) _exit(0);
    prctl(PR_SET_NAME, "qel-host-model");
    ::setsid();
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    int kept[3] = {in, out, wake};
    std::sort(std::begin(kept), std::end(kept));
    int from = 0;
    for (const int descriptor : kept) {
        if (descriptor > from) ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(descriptor - 1), 0);
        from = descriptor + 1;
    }
    ::close_range(static_cast<unsigned>(from), ~0U, 0);
    for (int k = 0; k < 3; ++k) ::open("/dev/null", O_RDWR);
}

}  // namespace

void runModelProcess(int in, int out, int wake, int columns, int rows, bool unsure) {
    static ScreenModel model(columns, rows);
    if (unsure) model.startUnsure();
    static host_protocol::Screen scratch;
    static char answer[answerHeader + host_protocol::maxAnswerLength];
    // The pipe is read in as large pieces as it holds, not a frame at a time: a read of
    // a header and another of its payload for every frame were most of the model's own
    // cost. The output frames' payloads are joined where they stand, at the front of
    // what was read, so that the model passes over the lines that would scroll out
    // unseen in a joined stretch rather than frame by frame. Once it has taken all
    // there was, the model rests a moment before it looks again, waking only for a
    // marker (the host writes a byte to wake then): output that comes meanwhile waits
    // in the pipe to be joined, and the host's writes of it do not wake the model frame
    // by frame, which costs the host more than the writes themselves.
    //
    // [0, joined): output joined and not yet taken; [at, end): frames still to be read,
    // the last perhaps cut short. Room for two whole frames keeps one always whole.
    static char frames[2 * (frameHeader + ModelFeed::outputFrameSize)];
    std::size_t joined = 0, at = 0, end = 0;
    auto takeJoined = [&] {
        if (joined > 0) model.write(frames, joined);
        joined = 0;
    };
    for (;;) {
        if (joined > 0 && sizeof frames - (joined + end - at) < frameHeader + ModelFeed::outputFrameSize) takeJoined();
        std::memmove(frames + joined, frames + at, end - at);
        end = joined + end - at;
        at = joined;
        const std::size_t room = sizeof frames - end;
        const ssize_t got = ::read(in, frames + end, room);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) _exit(0);
        end += static_cast<std::size_t>(got);
        while (end - at >= frameHeader) {
            const char kind = frames[at];
            std::uint32_t length = 0;
            std::memcpy(&length, frames + at + 1, sizeof length);
            if (length > ModelFeed::outputFrameSize) _exit(1);
            if (end - at < frameHeader + length) break;
            const char* payload = frames + at + frameHeader;
            at += frameHeader + length;
            if (kind == outputFrame) {
                std::memmove(frames + joined, payload, length);
                joined += length;
                continue;
            }
            // Any other frame comes after what was joined.
            takeJoined();
            switch (kind) {
            case missedFrame: model.startUnsure(); break;
            case resizeFrame: {
                std::int32_t size[2] = {};
                if (length != sizeof size) _exit(1);
                std::memcpy(size, payload, sizeof size);
                model.resize(size[0], size[1]);
                break;
            }
            case markerFrame: {
                if (length != sizeof(host_protocol::Nonce)) _exit(1);
                auto& text = *reinterpret_cast<char(*)[host_protocol::maxAnswerLength]>(answer + answerHeader);
                const auto textLength = static_cast<std::uint32_t>(model.answer(scratch, text));
                std::memcpy(answer, payload, sizeof(host_protocol::Nonce));
                std::memcpy(answer + 8, &textLength, sizeof textLength);
                if (descriptor_writes::writeAll(out, answer, answerHeader + textLength) != 0) _exit(0);
                break;
            }
            default: _exit(1);
            }
        }
        // A read that did not fill the room took all the pipe held.
        if (static_cast<std::size_t>(got) < room && joined > 0) {
            takeJoined();
            pollfd woken{wake, POLLIN, 0};
            if (::poll(&woken, 1, restMs) == 1) {
                char bytes[64];
                if (::read(wake, bytes, sizeof bytes) == 0) _exit(0);
            }
        }
    }
}

ModelFeed::ModelFeed(int columns, int rows) : columns(columns), rows(rows) { start(false); }

ModelFeed::~ModelFeed() {
    if (model > 0) {
        ::kill(model, SIGKILL);
        int status = 0;
        while (::waitpid(model, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (toModel >= 0) ::close(toModel);
    if (fromModel >= 0) ::close(fromModel);
    if (wakeModel >= 0) ::close(wakeModel);
}

bool ModelFeed::start(bool unsure) {
    restartWanted = false;
    startedAt = lastProgress = Clock::now();
    int down[2], up[2], wake[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return false;
    if (::pipe2(up, O_CLOEXEC) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return false;
    }
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        for (const int descriptor : {down[0], down[1], up[0], up[1]}) ::close(descriptor);
        return false;
    }
    // Room in the pipe for a burst of output while the model is busy.
    fcntl(down[1], F_SETPIPE_SZ, 1 << 20);
    const pid_t host = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        becomeModelProcess(down[0], up[1], wake[0], host);
        runModelProcess(down[0], up[1], wake[0], columns, rows, unsure);
    }
    ::close(down[0]);
    ::close(up[1]);
    ::close(wake[0]);
    if (child < 0) {
        ::close(down[1]);
        ::close(up[0]);
        ::close(wake[1]);
        restartWanted = true;
        return false;
    }
    model = child;
    toModel = down[1];
    fromModel = up[0];
    wakeModel = wake[1];
    fcntl(toModel, F_SETFL, fcntl(toModel, F_GETFL) | O_NONBLOCK);
    fcntl(wakeModel, F_SETFL, fcntl(wakeModel, F_GETFL) | O_NONBLOCK);
    fcntl(fromModel, F_SETFL, fcntl(fromModel, F_GETFL) | O_NONBLOCK);
    first = held = 0;
    missed = false;
    sentToPipe = takenFromPipe = 0;
    incomingLength = 0;
    outstandingCount = 0;
    return true;
}

void ModelFeed::giveUp() {
    if (model > 0) {
        ::kill(model, SIGKILL);
        int status = 0;
        while (::waitpid(model, &status, 0) < 0 && errno == EINTR) {
        }
    }
    model = -1;
    if (toModel >= 0) ::close(toModel);
    if (fromModel >= 0) ::close(fromModel);
    if (wakeModel >= 0) ::close(wakeModel);
    toModel = fromModel = wakeModel = -1;
    first = held = 0;
    incomingLength = 0;
    // Whoever waits on the model given up hears so now rather than at its time limit.
    char refusal[host_protocol::maxAnswerLength];
    const std::size_t length =
        host_protocol::formatRefusal("its screen model failed on the output and is being started again", refusal);
    for (std::size_t k = 0; k < outstandingCount; ++k) store(outstanding[k], refusal, length);
    outstandingCount = 0;
    ++givenUp;
    restartWanted = true;
    // Started again at once, so that it sees the output from here on (a clear of the
    // screen among it), unless models keep failing as soon as they start.
    const auto now = Clock::now();
    quickFailures = now - startedAt < restartPause ? quickFailures + 1 : 0;
    givenUpAt = now;
    if (quickFailures < 3) start(true);
}

bool ModelFeed::restartDue() const { return model <= 0 && restartWanted && Clock::now() - givenUpAt >= restartPause; }

bool ModelFeed::queue(char kind, const void* payload, std::size_t length) {
    if (restartDue()) start(true);
    if (model <= 0) return false;
    // Output the model has no room for is left out: it is told where, and knows from
    // there that it does not know the screen. Markers and resizes have room kept for them.
    const std::size_t room = ringSize - held;
    if (kind == outputFrame && room < frameHeader + length + keptRoom) {
        missed = true;
        return false;
    }
    if (missed) {
        if (room < 2 * frameHeader + length) {
            giveUp();
            return false;
        }
        missed = false;
        queue(missedFrame, nullptr, 0);
    }
    if (ringSize - held < frameHeader + length) {
        giveUp();
        return false;
    }
    char header[frameHeader];
    header[0] = kind;
    const auto size = static_cast<std::uint32_t>(length);
    std::memcpy(header + 1, &size, sizeof size);
    putInRing(header, sizeof header);
    if (length > 0) putInRing(static_cast<const char*>(payload), length);
    return true;
}

void ModelFeed::putInRing(const char* bytes, std::size_t length) {
    std::size_t at = (first + held) % ringSize;
    while (length > 0) {
        const std::size_t part = std::min(length, ringSize - at);
        std::memcpy(ring + at, bytes, part);
        bytes += part;
        length -= part;
        held += part;
        at = (at + part) % ringSize;
    }
}

void ModelFeed::flush() {
    while (held > 0 && toModel >= 0) {
        const std::size_t part = std::min(held, ringSize - first);
        const ssize_t wrote = ::write(toModel, ring + first, part);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EAGAIN) return;
        if (wrote <= 0) {
            giveUp();
            return;
        }
        first = (first + static_cast<std::size_t>(wrote)) % ringSize;
        held -= static_cast<std::size_t>(wrote);
        sentToPipe += static_cast<std::uint64_t>(wrote);
    }
}

void ModelFeed::push(const char* bytes, std::size_t length) {
    while (length > 0) {
        const std::size_t part = std::min(length, outputFrameSize - gatheredLength);
        std::memcpy(gathered + frameHeader + gatheredLength, bytes, part);
        gatheredLength += part;
        bytes += part;
        length -= part;
        if (gatheredLength == outputFrameSize) handOn();
    }
}

void ModelFeed::handOn() {
    if (gatheredLength == 0) return;
    const std::size_t length = gatheredLength;
    gatheredLength = 0;
    flush();
    if (held > 0 || missed || model <= 0 || restartDue()) {
        if (queue(outputFrame, gathered + frameHeader, length)) flush();
        return;
    }
    // Nothing waits before it: the frame goes straight to the pipe, and only what the
    // pipe cannot take now waits in the ring (which has room for a frame when empty).
    gathered[0] = outputFrame;
    const auto size = static_cast<std::uint32_t>(length);
    std::memcpy(gathered + 1, &size, sizeof size);
    const std::size_t total = frameHeader + length;
    ssize_t wrote;
    do wrote = ::write(toModel, gathered, total);
    while (wrote < 0 && errno == EINTR);
    if (wrote < 0 && errno != EAGAIN) {
        giveUp();
        return;
    }
    const auto sent = static_cast<std::size_t>(std::max<ssize_t>(wrote, 0));
    sentToPipe += sent;
    putInRing(gathered + sent, total - sent);
}

bool ModelFeed::marker(host_protocol::Nonce nonce) {
    handOn();
    if (outstandingCount == maxOutstanding) return false;
    if (!queue(markerFrame, &nonce, sizeof nonce)) return false;
    outstanding[outstandingCount++] = nonce;
    flush();
    // The model may be resting; a full wake pipe means it has been woken already.
    [[maybe_unused]] const ssize_t woke = ::write(wakeModel, "m", 1);
    return true;
}

void ModelFeed::resize(int newColumns, int newRows) {
    handOn();
    columns = newColumns;
    rows = newRows;
    const std::int32_t size[2] = {newColumns, newRows};
    if (queue(resizeFrame, size, sizeof size)) flush();
}

void ModelFeed::store(host_protocol::Nonce nonce, const char* text, std::size_t length) {
    Slot* chosen = &slots[0];
    for (Slot& slot : slots) {
        if (!slot.ready) {
            chosen = &slot;
            break;
        }
        if (slot.age < chosen->age) chosen = &slot;
    }
    chosen->ready = true;
    chosen->nonce = nonce;
    chosen->age = ++answersMade;
    chosen->length = std::min(length, sizeof chosen->text);
    std::memcpy(chosen->text, text, chosen->length);
}

void ModelFeed::readAnswers() {
    while (fromModel >= 0) {
        const ssize_t got = ::read(fromModel, incoming + incomingLength, sizeof incoming - incomingLength);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return;  // nothing more just now
        if (got == 0) {
            // The model ended; service finds out how.
            ::close(fromModel);
            fromModel = -1;
            return;
        }
        incomingLength += static_cast<std::size_t>(got);
        while (incomingLength >= answerHeader) {
            host_protocol::Nonce nonce = 0;
            std::uint32_t length = 0;
            std::memcpy(&nonce, incoming, sizeof nonce);
            std::memcpy(&length, incoming + 8, sizeof length);
            if (length > host_protocol::maxAnswerLength) {
                giveUp();
                return;
            }
            if (incomingLength < answerHeader + length) break;
            store(nonce, incoming + answerHeader, length);
            noteProgress();
            const auto found = std::find(outstanding, outstanding + outstandingCount, nonce);
            if (found != outstanding + outstandingCount) {
                std::copy(found + 1, outstanding + outstandingCount, found);
                --outstandingCount;
            }
            const std::size_t used = answerHeader + length;
            std::memmove(incoming, incoming + used, incomingLength - used);
            incomingLength -= used;
        }
    }
}

bool ModelFeed::hasWork() const { return held > 0 || sentToPipe > takenFromPipe || outstandingCount > 0; }

void ModelFeed::service(bool answersMayWait) {
    // Whether the model still runs and how far it has read are looked at every few
    // milliseconds, not on every wake-up of a flood of output, where those two calls
    // were a third of the host's own; a model whose pipe has closed is looked at at once.
    const auto now = Clock::now();
    const bool look = now - lastLook >= lookInterval || fromModel < 0;
    if (look) lastLook = now;
    if (model > 0 && look) {
        int status = 0;
        if (::waitpid(model, &status, WNOHANG) == model) {
            model = -1;
            giveUp();
        }
    }
    if (answersMayWait || look) readAnswers();
    flush();
    if (model > 0 && look) {
        int unread = 0;
        if (ioctl(toModel, FIONREAD, &unread) == 0) {
            const std::uint64_t taken = sentToPipe - static_cast<std::uint64_t>(std::max(unread, 0));
            if (taken != takenFromPipe) {
                takenFromPipe = taken;
                noteProgress();
            }
        }
        if (!hasWork()) noteProgress();
        if (Clock::now() - lastProgress > stallLimit) giveUp();
    }
    if (restartDue()) start(true);
}

int ModelFeed::pollTimeoutMs() const {
    if (model > 0) return hasWork() ? 100 : -1;
    if (!restartWanted) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(givenUpAt + restartPause - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count() + 1, 1, restartPause.count()));
}

bool ModelFeed::takeAnswer(host_protocol::Nonce nonce, char (&out)[host_protocol::maxAnswerLength],
                           std::size_t& length) {
    for (Slot& slot : slots) {
        if (!slot.ready || slot.nonce != nonce) continue;
        std::memcpy(out, slot.text, slot.length);
        length = slot.length;
        slot.ready = false;
        return true;
    }
    return false;
}

}  // namespace host
