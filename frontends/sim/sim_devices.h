// The simulator's devices: keys from a script, a speaker that records every port
// write, a printer that writes to a file and can be made to fail, a console that keeps
// what was printed. Nothing here sleeps; time is the PC's virtual clock.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "frontends/sim/key_script.h"

namespace sim {

// Raised when the program waits for a key and the script has none left. Only the
// simulator's main catches it; the program's own handles close on the way out.
struct ScriptEnded {};

class ScriptedKeys final : public platform::KeySource {
public:
    ScriptedKeys(std::vector<ScriptStep> steps, std::function<void()> snap)
        : script(std::move(steps)), onSnap(std::move(snap)) {}
    std::uint16_t waitForKey() override;

private:
    std::vector<ScriptStep> script;
    std::size_t next = 0;
    std::function<void()> onSnap;
};

class RecordingSpeaker final : public platform::Speaker {
public:
    // With no file the writes are not kept.
    explicit RecordingSpeaker(const std::string& path);
    [[nodiscard]] bool good() const { return !trace.is_open() || trace.good(); }
    void portWritten(std::uint64_t time, std::uint8_t value) override;

private:
    std::ofstream trace;
};

class FilePrinter final : public platform::Printer {
public:
    // With no file the bytes are counted only. failsAfter: the bytes that succeed
    // before every further write reports an error.
    FilePrinter(const std::string& path, std::optional<std::uint64_t> failsAfter);
    [[nodiscard]] bool good() const { return !output.is_open() || output.good(); }
    [[nodiscard]] bool sendByte(std::uint8_t) override;
    [[nodiscard]] std::uint64_t bytesWritten() const { return written; }

private:
    std::ofstream output;
    std::optional<std::uint64_t> limit;
    std::uint64_t written = 0;
};

class CapturingConsole final : public platform::Console {
public:
    void print(std::string_view text) override { printed.append(text); }
    [[nodiscard]] const std::string& text() const { return printed; }

private:
    std::string printed;
};

}  // namespace sim
