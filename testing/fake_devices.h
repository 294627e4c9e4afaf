// Small honest devices for tests that build a PC directly.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices.h"

namespace testing_support {

// Keys from a list; asking for one more than the list holds is a test fault.
class ListedKeys final : public platform::KeySource {
public:
    ListedKeys() = default;
    ListedKeys(std::initializer_list<std::uint16_t> list) : keys(list) {}
    void add(std::uint16_t key) { keys.push_back(key); }
    std::uint16_t waitForKey() override {
        if (keys.empty()) throw std::runtime_error("the program waited for a key the test did not give");
        const std::uint16_t key = keys.front();
        keys.pop_front();
        return key;
    }
    [[nodiscard]] std::size_t left() const { return keys.size(); }

private:
    std::deque<std::uint16_t> keys;
};

class SilentDisplay final : public platform::Display {};

class TracingSpeaker final : public platform::Speaker {
public:
    void portWritten(std::uint64_t time, std::uint8_t value) override { writes.emplace_back(time, value); }
    void bell() override { ++bells; }
    std::vector<std::pair<std::uint64_t, std::uint8_t>> writes;
    int bells = 0;
};

class MemoryPrinter final : public platform::Printer {
public:
    [[nodiscard]] bool sendByte(std::uint8_t byte) override {
        if (failing) return false;
        bytes.push_back(static_cast<char>(byte));
        return true;
    }
    std::string bytes;
    bool failing = false;
};

class MemoryConsole final : public platform::Console {
public:
    void print(std::string_view text) override { printed.append(text); }
    std::string printed;
};

// Devices that keep nothing, for benchmarks, where recording would be part of the
// figure.
class MuteSpeaker final : public platform::Speaker {
public:
    void portWritten(std::uint64_t, std::uint8_t) override {}
};
class DiscardingPrinter final : public platform::Printer {
public:
    [[nodiscard]] bool sendByte(std::uint8_t) override { return true; }
};
class DiscardingConsole final : public platform::Console {
public:
    void print(std::string_view) override {}
};

// Everything a PC needs, in one object a test can make on the stack.
struct Devices {
    ListedKeys keys;
    SilentDisplay display;
    TracingSpeaker speaker;
    MemoryPrinter printer;
    MemoryConsole console;
};

}  // namespace testing_support
