// Starting child programs.
#include "frontends/terminal/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace terminal {

std::optional<Child> startChild(const std::vector<std::string>& arguments, ChildPipe direction) {
    if (arguments.empty()) return std::nullopt;
    int ends[2];
    // Both ends close on exec, so the program holds only the copy that dup2 puts on its standard
    // stream. Were it to inherit our write end too, it would never see its input end.
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    const bool toInput = direction == ChildPipe::toInput;
    const int theirs = toInput ? ends[0] : ends[1];
    const int ours = toInput ? ends[1] : ends[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (toInput) {
        posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The terminal front end blocks and catches signals of its own; the child starts
    // clean of both.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // The set can be reused because the attributes took their own copy of the empty mask.
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // The pointers borrow the strings of arguments, which outlive the spawn call; exec needs the
    // null pointer at the end.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    // The program's pipe end is closed here too, whether or not the spawn worked: while we held a
    // write end, our reads would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    if (spawned != 0) {
        ::close(ours);
        return std::nullopt;
    }
    // The two ends have separate status flags, so the program's standard input still blocks.
    if (toInput) fcntl(ours, F_SETFL, fcntl(ours, F_GETFL) | O_NONBLOCK);
    return Child{child, ours};
}

namespace {
// How often a wait for a child looks again.
constexpr auto childPollInterval = std::chrono::milliseconds(2);
}  // namespace

// Any answer but running is final: once the child is reaped, asking again finds no such child and
// gives failed.
ChildExit checkChild(pid_t child) {
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(child, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return ChildExit::running;
    if (reaped < 0) return ChildExit::failed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildExit::succeeded : ChildExit::failed;
}

ChildExit awaitChild(pid_t child, Clock& clock, Clock::time_point deadline) {
    for (;;) {
        const ChildExit exit = checkChild(child);
        if (exit != ChildExit::running) return exit;
        const Clock::time_point now = clock.now();
        // Tested after the look at the child, so even a deadline already past gets one look.
        if (now >= deadline) return ChildExit::running;
        // With 5 ms left the child is looked at after about 2, 4 and 5 ms; the minimum keeps the
        // last sleep from passing the deadline.
        clock.sleepUntil(std::min(deadline, now + childPollInterval));
    }
}

ChildExit endChild(pid_t child, Clock& clock, Clock::time_point deadline, Clock::duration termGrace) {
    const ChildExit exit = awaitChild(child, clock, deadline);
    if (exit != ChildExit::running) return exit;
    if (termGrace > Clock::duration::zero()) {
        ::kill(child, SIGTERM);
        // A child that ends after SIGTERM counts as failed even if it exits with status 0.
        if (awaitChild(child, clock, clock.now() + termGrace) != ChildExit::running) return ChildExit::failed;
    }
    ::kill(child, SIGKILL);
    // This wait has no time limit, since SIGKILL cannot be caught or ignored; it collects the
    // status so that no zombie stays.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ChildExit::failed;
}

}  // namespace terminal
