// The simulator's devices.
#include "frontends/sim/sim_devices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/common/descriptor_writes.h"

extern char** environ;

namespace sim {

namespace {

// Runs a script's command through the shell and waits for its end. Its output goes to
// standard error, never into a dump on standard output.
void runCommand(const std::string& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

bool ScriptedKeys::runToKeyOrTime() {
    while (next < script.size()) {
        const ScriptStep& step = script[next];
        if (step.kind != ScriptStep::Kind::snap && step.kind != ScriptStep::Kind::shell) return true;
        ++next;
        if (step.kind == ScriptStep::Kind::snap) onSnap();
        else runCommand(step.command);
    }
    return false;
}

std::uint16_t ScriptedKeys::waitForKey() {
    for (;;) {
        if (!runToKeyOrTime()) throw ScriptEnded{};
        const ScriptStep& step = script[next++];
        // A wait without a limit sits through any time that goes by.
        if (step.kind == ScriptStep::Kind::key) return step.key;
    }
}

std::optional<std::uint16_t> ScriptedKeys::waitForKeyWithin(std::uint32_t milliseconds) {
    std::uint32_t left = milliseconds;
    for (;;) {
        if (!runToKeyOrTime()) {
            // Past the script's end no key comes: the first wait with a limit sees its
            // time go by; a further one ends the run, which would otherwise wait for ever.
            if (silenceSeen) throw ScriptEnded{};
            silenceSeen = true;
            return std::nullopt;
        }
        ScriptStep& step = script[next];
        if (step.kind == ScriptStep::Kind::key) {
            ++next;
            return step.key;
        }
        if (step.kind == ScriptStep::Kind::idle) {
            ++next;
            return std::nullopt;
        }
        if (step.milliseconds > 0 && step.milliseconds >= left) {
            // The limit comes first: no key came for all of it.
            step.milliseconds -= left;
            return std::nullopt;
        }
        left -= step.milliseconds;
        ++next;
    }
}

std::optional<std::uint16_t> ScriptedKeys::keyReady() {
    // Past the snaps only: a key after a pause, an idle step or a command comes later.
    for (std::size_t at = next; at < script.size(); ++at) {
        if (script[at].kind == ScriptStep::Kind::key) return script[at].key;
        if (script[at].kind != ScriptStep::Kind::snap) break;
    }
    return std::nullopt;
}

OutputFile::~OutputFile() {
    // Nothing is flushed here, so close must come first or buffered bytes are lost. Standard
    // output is not owned and stays open.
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
    if (failure.empty() && !buffer.empty()) {
        const int error = descriptor_writes::writeAll(descriptor, buffer.data(), buffer.size());
        if (error == EIO) failure = "nothing written";
        else if (error != 0) failure = std::strerror(error);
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
    // With a limit of 3, the fourth byte is refused and not counted.
    if (limit && written >= *limit) return false;
    if (output != nullptr) {
        const char c = static_cast<char>(byte);
        output->write({&c, 1});
    }
    ++written;
    return true;
}

}  // namespace sim
