// The model kept on a thread of its own, so that passing the command's bytes on to the
// real terminal never waits for the model: the pass-through hands each stretch of bytes
// over through a fixed ring, with the markers and resizes that stand between them in
// the same order, and the model's answers come back in fixed slots. The ring being full
// holds the pass-through up until the model catches up, so nothing is dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "frontends/common/host_protocol.h"
#include "frontends/host/screen_model.h"

namespace host {

class ModelFeed {
public:
    // wakeDescriptor is written a byte each time an answer is ready.
    ModelFeed(int columns, int rows, int wakeDescriptor);
    ~ModelFeed();
    ModelFeed(const ModelFeed&) = delete;
    ModelFeed& operator=(const ModelFeed&) = delete;

    // The pass-through's side, in the order the bytes came.
    void push(const char* bytes, std::size_t length);
    void marker(host_protocol::Nonce);
    void resize(int columns, int rows);

    // The answer made when the model reached the marker of nonce, copied into out with
    // its length; false while there is none. The slot is freed.
    bool takeAnswer(host_protocol::Nonce, char (&out)[host_protocol::maxAnswerLength], std::size_t& length);

private:
    static constexpr std::size_t ringSize = std::size_t{1} << 22;
    static constexpr std::size_t eventCount = 64;
    static constexpr std::size_t slotCount = 4;
    struct Event {
        std::uint64_t offset = 0;  // where in the byte stream it stands
        bool isMarker = false;
        host_protocol::Nonce nonce = 0;
        int columns = 0, rows = 0;
    };
    struct Slot {
        bool ready = false;
        host_protocol::Nonce nonce = 0;
        std::uint64_t age = 0;
        std::size_t length = 0;
        char text[host_protocol::maxAnswerLength];
    };
    void run();
    void addEvent(const Event&);
    void answer(host_protocol::Nonce);

    ScreenModel model;
    int wake;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    bool feederWaiting = false, modelWaiting = false;
    char ring[ringSize];
    std::uint64_t written = 0, consumed = 0;  // bytes into and out of the ring, ever
    Event events[eventCount];
    std::size_t eventsFirst = 0, eventsHeld = 0;
    Slot slots[slotCount];
    std::uint64_t answersMade = 0;
    host_protocol::Screen scratch;
    std::thread worker;
};

}  // namespace host
