// The simulator's devices.
#include "frontends/sim/sim_devices.h"

#include <cstdio>

namespace sim {

std::uint16_t ScriptedKeys::waitForKey() {
    while (next < script.size() && script[next].kind == ScriptStep::Kind::snap) {
        ++next;
        onSnap();
    }
    if (next == script.size()) throw ScriptEnded{};
    return script[next++].key;
}

RecordingSpeaker::RecordingSpeaker(const std::string& path) {
    if (!path.empty()) trace.open(path, std::ios::out | std::ios::trunc);
}

void RecordingSpeaker::portWritten(std::uint64_t time, std::uint8_t value) {
    if (!trace.is_open()) return;
    char line[40];
    std::snprintf(line, sizeof line, "%llu %02x\n", static_cast<unsigned long long>(time), value);
    trace << line;
}

FilePrinter::FilePrinter(const std::string& path, std::optional<std::uint64_t> failsAfter) : limit(failsAfter) {
    if (!path.empty()) output.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
}

bool FilePrinter::sendByte(std::uint8_t byte) {
    if (limit && written >= *limit) return false;
    if (output.is_open()) output.put(static_cast<char>(byte));
    ++written;
    return true;
}

}  // namespace sim
