// The simulator's devices: keys from a script, a speaker that records every port
// write, a printer that writes to a file and can be made to fail, a console that keeps
// what was printed. Nothing here sleeps; time is the PC's virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/sim/key_script.h"
#include "platform/devices.h"

namespace sim {

// Raised when the program waits for a key and the script has none left. Only the
// simulator's main catches it; the program's own handles close on the way out.
struct ScriptEnded {};

// The keys of a script, typed as fast as the program asks for them, on the simulator's
// own clock: only a pause lets time pass, and a timed wait whose limit comes first ends
// there, the rest of the pause still to come. A timed wait the script has nothing more
// for ends at its limit, as a keyboard nobody types on lets it.
class ScriptedKeys final : public platform::KeySource {
public:
    ScriptedKeys(std::vector<ScriptStep> steps, std::function<void()> snap)
        : script(std::move(steps)), onSnap(std::move(snap)) {}
    std::uint16_t waitForKey() override;
    // The next key, or nothing once pauses reach the limit or at an idle step; the
    // simulator never sleeps for it.
    std::optional<std::uint16_t> waitForKeyWithin(std::uint32_t milliseconds) override;
    // The script's next key, past any snaps, which stay for the wait: a key scripted
    // after another is already typed.
    std::optional<std::uint16_t> keyReady() override;

private:
    // Carries out the snaps and commands up to the next key, pause or idle step; false
    // when the script has run out.
    bool runToKeyOrTime();
    bool silenceSeen = false;  // a wait with a limit has seen the script's end
    std::vector<ScriptStep> script;
    std::size_t next = 0;
    std::function<void()> onSnap;
};

// A file the simulator writes: opened (created or emptied) with POSIX open so that a
// directory or a missing folder is refused at once, buffered, and checked on every
// flush, so that output lost on a full disk fails the run instead of passing for
// success.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // False when the file cannot be written; error() says why.
    [[nodiscard]] bool open(const std::string& path);
    void useStandardOutput();
    void write(std::string_view);
    // Writes out what is buffered; false once any write has failed.
    [[nodiscard]] bool flush();
    // Flushes and closes; false when anything written was lost.
    [[nodiscard]] bool close();
    [[nodiscard]] const std::string& error() const { return failure; }

private:
    int descriptor = -1;
    bool owned = false;  // standard output stays open
    std::string buffer;
    std::string failure;
};

class RecordingSpeaker final : public platform::Speaker {
public:
    // With no file the writes are not kept.
    explicit RecordingSpeaker(OutputFile* trace) : trace(trace) {}
    void portWritten(std::uint64_t time, std::uint8_t value) override;

private:
    OutputFile* trace;
};

class FilePrinter final : public platform::Printer {
public:
    // With no file the bytes are counted only. failsAfter: the bytes that succeed
    // before every further write reports an error to the program. A file that cannot
    // take the bytes is not the printer's error but the simulator's: its OutputFile
    // says so.
    FilePrinter(OutputFile* output, std::optional<std::uint64_t> failsAfter) : output(output), limit(failsAfter) {}
    [[nodiscard]] bool sendByte(std::uint8_t) override;
    [[nodiscard]] std::uint64_t bytesWritten() const { return written; }

private:
    OutputFile* output;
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
