// The simulator's devices.
#include "frontends/sim/sim_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

std::uint16_t ScriptedKeys::waitForKey() {
    while (next < script.size() && script[next].kind == ScriptStep::Kind::snap) {
        ++next;
        onSnap();
    }
    if (next == script.size()) throw ScriptEnded{};
    return script[next++].key;
}

std::optional<std::uint16_t> ScriptedKeys::keyReady() {
    for (std::size_t at = next; at < script.size(); ++at)
        if (script[at].kind == ScriptStep::Kind::key) return script[at].key;
    return std::nullopt;
}

OutputFile::~OutputFile() {
    if (owned) ::close(descriptor);
}

bool OutputFile::open(const std::string& path) {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
        failure = std::strerror(errno);
        return false;
    }
    owned = true;
    return true;
}

void OutputFile::useStandardOutput() { descriptor = STDOUT_FILENO; }

void OutputFile::write(std::string_view bytes) {
    if (descriptor < 0 || !failure.empty()) return;
    buffer.append(bytes);
    if (buffer.size() >= 64 * 1024) static_cast<void>(flush());
}

bool OutputFile::flush() {
    std::size_t done = 0;
    while (failure.empty() && done < buffer.size()) {
        const ssize_t count = ::write(descriptor, buffer.data() + done, buffer.size() - done);
        if (count > 0) done += static_cast<std::size_t>(count);
        else if (count < 0 && errno != EINTR) failure = std::strerror(errno);
        else if (count == 0) failure = "nothing written";
    }
    buffer.clear();
    return failure.empty();
}

bool OutputFile::close() {
    if (descriptor < 0) return failure.empty();
    const bool flushed = flush();
    // A file system may report a lost write only when the file is closed.
    if (owned && ::close(descriptor) != 0 && flushed) failure = std::strerror(errno);
    descriptor = -1;
    owned = false;
    return failure.empty();
}

void RecordingSpeaker::portWritten(std::uint64_t time, std::uint8_t value) {
    if (trace == nullptr) return;
    char line[40];
    std::snprintf(line, sizeof line, "%llu %02x\n", static_cast<unsigned long long>(time), value);
    trace->write(line);
}

bool FilePrinter::sendByte(std::uint8_t byte) {
    if (limit && written >= *limit) return false;
    if (output != nullptr) {
        const char c = static_cast<char>(byte);
        output->write({&c, 1});
    }
    ++written;
    return true;
}

}  // namespace sim
