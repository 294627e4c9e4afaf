// The model's thread, the ring it reads and the slots of its answers.
#include "frontends/host/model_feed.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace host {

ModelFeed::ModelFeed(int columns, int rows, int wakeDescriptor)
    : model(columns, rows), wake(wakeDescriptor), worker([this] { run(); }) {}

ModelFeed::~ModelFeed() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void ModelFeed::push(const char* bytes, std::size_t length) {
    while (length > 0) {
        std::unique_lock<std::mutex> hold(lock);
        if (written - consumed == ringSize) {
            feederWaiting = true;
            changed.wait(hold, [&] { return written - consumed < ringSize; });
            feederWaiting = false;
        }
        const std::size_t start = static_cast<std::size_t>(written % ringSize);
        const std::size_t room = std::min<std::size_t>(ringSize - (written - consumed), ringSize - start);
        const std::size_t n = std::min(room, length);
        std::memcpy(ring + start, bytes, n);
        written += n;
        bytes += n;
        length -= n;
        // A wake-up costs a system call: only a waiting model is woken.
        const bool wake = modelWaiting;
        hold.unlock();
        if (wake) changed.notify_all();
    }
}

void ModelFeed::addEvent(const Event& event) {
    std::unique_lock<std::mutex> hold(lock);
    if (eventsHeld == eventCount) {
        feederWaiting = true;
        changed.wait(hold, [&] { return eventsHeld < eventCount; });
        feederWaiting = false;
    }
    Event placed = event;
    placed.offset = written;
    events[(eventsFirst + eventsHeld) % eventCount] = placed;
    ++eventsHeld;
    hold.unlock();
    changed.notify_all();
}

void ModelFeed::marker(host_protocol::Nonce nonce) {
    Event event;
    event.isMarker = true;
    event.nonce = nonce;
    addEvent(event);
}

void ModelFeed::resize(int columns, int rows) {
    Event event;
    event.columns = columns;
    event.rows = rows;
    addEvent(event);
}

bool ModelFeed::takeAnswer(host_protocol::Nonce nonce, char (&out)[host_protocol::maxAnswerLength],
                           std::size_t& length) {
    std::lock_guard<std::mutex> hold(lock);
    for (Slot& slot : slots) {
        if (!slot.ready || slot.nonce != nonce) continue;
        std::memcpy(out, slot.text, slot.length);
        length = slot.length;
        slot.ready = false;
        return true;
    }
    return false;
}

void ModelFeed::answer(host_protocol::Nonce nonce) {
    // Made outside the lock from the model, which only this thread touches; the slot
    // taken is a free one or else the oldest.
    model.snapshot(scratch);
    static char text[host_protocol::maxAnswerLength];
    const std::size_t length = host_protocol::formatAnswer(scratch, text);
    {
        std::lock_guard<std::mutex> hold(lock);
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
        chosen->length = length;
        std::memcpy(chosen->text, text, length);
    }
    const char byte = 1;
    // A full wake pipe already says that answers wait.
    [[maybe_unused]] const ssize_t ignored = ::write(wake, &byte, 1);
}

void ModelFeed::run() {
    for (;;) {
        std::unique_lock<std::mutex> hold(lock);
        if (!(stopping || consumed < written || eventsHeld > 0)) {
            modelWaiting = true;
            changed.wait(hold, [&] { return stopping || consumed < written || eventsHeld > 0; });
            modelWaiting = false;
        }
        if (stopping) return;
        // The next event stands at or after what has been read; bytes before it first.
        if (eventsHeld > 0 && events[eventsFirst].offset == consumed) {
            const Event event = events[eventsFirst];
            eventsFirst = (eventsFirst + 1) % eventCount;
            --eventsHeld;
            const bool wake = feederWaiting;
            hold.unlock();
            if (wake) changed.notify_all();
            if (event.isMarker) answer(event.nonce);
            else model.resize(event.columns, event.rows);
            continue;
        }
        std::uint64_t until = written;
        if (eventsHeld > 0) until = std::min(until, events[eventsFirst].offset);
        const std::size_t start = static_cast<std::size_t>(consumed % ringSize);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(until - consumed, ringSize - start));
        hold.unlock();
        model.write(ring + start, n);
        hold.lock();
        consumed += n;
        const bool wake = feederWaiting;
        hold.unlock();
        if (wake) changed.notify_all();
    }
}

}  // namespace host
