// Key to screen complete, and start-up to the first screen complete, through a
// pseudo-terminal of 80 x 25: qel beside `less -S` on the same file, in the same run,
// alternating press by press so that both meet the same machine.
//
//   key_latency QEL FILE [PRESSES]
//
// Each program is sent what a stock xterm would send it for the key in the modes the
// program has set (testing/xterm_keys.h reads them from its output): less switches on
// application cursor keys and gets SS3 B for Down, qel leaves them off and gets CSI B.
// less (590 and its likes) binds no command to Home and End, which only edit its command
// line, so it is sent its own keys for the first and last page there, g and G. It runs
// with -n: otherwise its first jump to the end counts every line of the file first
// (seconds on a file of 1 GiB, taking a key meanwhile as the end of the count), and -n
// only makes it quicker on every other key, so qel is measured against the quicker less.
// A key answered with nothing but a bell was refused, and stops the run.
//
// A press is timed from the write of its key to the last byte the program writes for
// it; the end of the answer is a quiet stretch (what the program wrote then is the
// whole frame, since both draw a key's frame in one burst), which is not counted. Each
// round presses Down, PgDn, Up, PgUp, End and Home; the median of PRESSES (default 50)
// rounds is printed for each key, then start-up as the median of 20 starts, and the
// processor time each program took over its presses (user and system, its threads
// included, from the rusage of the ended process), per press.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pty_program.h"
#include "testing/xterm_keys.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::XtermKey;
using testing_support::XtermModes;

constexpr int quietMilliseconds = 40;

struct Running : bench::PtyProgram {
    XtermModes modes;
    std::string lastAnswer;  // what the program wrote for the last key
};

Running start(const std::vector<std::string>& command) {
    Running running;
    static_cast<bench::PtyProgram&>(running) =
        bench::startOnPty(command, {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}, {"LESS", nullptr}});
    return running;
}

// Reads until the program has been quiet for a while, following its modes; gives the
// moment of the last byte, or the moment reading began when nothing came.
Clock::time_point lastByteOfAnswer(Running& running, Clock::time_point from) {
    Clock::time_point last = from;
    running.lastAnswer.clear();
    char buffer[65536];
    for (;;) {
        pollfd poller{running.master, POLLIN, 0};
        const int ready = poll(&poller, 1, quietMilliseconds);
        if (ready <= 0) return last;
        const ssize_t got = read(running.master, buffer, sizeof buffer);
        if (got <= 0) return last;
        last = Clock::now();
        const std::string_view bytes(buffer, static_cast<std::size_t>(got));
        running.modes.noteOutput(bytes);
        if (running.lastAnswer.size() < 64) running.lastAnswer.append(bytes.substr(0, 64));
    }
}

struct Program {
    const char* name;
    std::vector<std::string> command;
    const char* quitKeys;
    const char* homeKeys = nullptr;  // sent for Home and End where the program binds nothing to them
    const char* endKeys = nullptr;
};

bool press(Running& running, const Program& program, XtermKey key) {
    std::string bytes = running.modes.keyBytes(key);
    if (key == XtermKey::home && program.homeKeys != nullptr) bytes = program.homeKeys;
    if (key == XtermKey::end && program.endKeys != nullptr) bytes = program.endKeys;
    return write(running.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Ends the program; the processor time it took, in milliseconds.
double stop(Running& running, const char* quitKeys) {
    [[maybe_unused]] const ssize_t written = write(running.master, quitKeys, std::char_traits<char>::length(quitKeys));
    (void)lastByteOfAnswer(running, Clock::now());
    kill(running.pid, SIGTERM);
    rusage usage{};
    wait4(running.pid, nullptr, 0, &usage);
    close(running.master);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: key_latency QEL FILE [PRESSES]\n");
        return 2;
    }
    const int presses = argc > 3 ? std::atoi(argv[3]) : 50;
    const std::vector<Program> programs{{"qel", {argv[1], argv[2]}, "\x1b"},
                                        {"less -S", {"less", "-S", "-n", argv[2]}, "q", "g", "G"}};
    struct Key {
        const char* name;
        XtermKey key;
    };
    // Home last, so that every round starts on the first page.
    const Key keys[] = {{"Down", XtermKey::down},   {"PgDn", XtermKey::pageDown}, {"Up", XtermKey::up},
                        {"PgUp", XtermKey::pageUp}, {"End", XtermKey::end},       {"Home", XtermKey::home}};
    constexpr std::size_t keyCount = std::size(keys);
    // times[program][key]
    std::vector<std::vector<std::vector<double>>> times(programs.size(), std::vector<std::vector<double>>(keyCount));

    std::vector<Running> running;
    for (const Program& program : programs) {
        running.push_back(start(program.command));
        (void)lastByteOfAnswer(running.back(), Clock::now());
    }
    for (int round = 0; round < presses; ++round) {
        for (std::size_t key = 0; key < keyCount; ++key) {
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const Clock::time_point pressed = Clock::now();
                if (!press(running[p], programs[p], keys[key].key)) {
                    std::fprintf(stderr, "key_latency: %s stopped taking keys\n", programs[p].name);
                    return 1;
                }
                const Clock::time_point answered = lastByteOfAnswer(running[p], pressed);
                if (answered == pressed) {
                    std::fprintf(stderr, "key_latency: %s drew nothing for %s\n", programs[p].name, keys[key].name);
                    return 1;
                }
                if (running[p].lastAnswer.find_first_not_of('\a') == std::string::npos) {
                    std::fprintf(stderr, "key_latency: %s refused %s with a bell\n", programs[p].name, keys[key].name);
                    return 1;
                }
                times[p][key].push_back(milliseconds(answered - pressed));
            }
        }
    }
    std::vector<double> processor(programs.size());
    for (std::size_t p = 0; p < programs.size(); ++p) processor[p] = stop(running[p], programs[p].quitKeys);

    std::vector<std::vector<double>> starts(programs.size());
    for (int run = 0; run < 20; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Clock::time_point began = Clock::now();
            Running one = start(programs[p].command);
            const Clock::time_point shown = lastByteOfAnswer(one, began);
            starts[p].push_back(milliseconds(shown - began));
            (void)stop(one, programs[p].quitKeys);
        }
    }

    std::printf("key to screen complete, ms, median of %d (80 x 25 pty)\n", presses);
    std::printf("%-8s %10s %10s %8s\n", "key", programs[0].name, programs[1].name, "ratio");
    for (std::size_t key = 0; key < keyCount; ++key) {
        const double ours = median(times[0][key]);
        const double theirs = median(times[1][key]);
        std::printf("%-8s %10.3f %10.3f %8.2f\n", keys[key].name, ours, theirs, ours / theirs);
    }
    const double ours = median(starts[0]), theirs = median(starts[1]);
    std::printf("%-8s %10.3f %10.3f %8.2f   (start-up to the first screen complete, median of 20)\n", "start", ours,
                theirs, ours / theirs);
    const double pressCount = static_cast<double>(presses) * static_cast<double>(keyCount);
    std::printf("%-8s %10.3f %10.3f %8.2f   (processor ms per press, the start and the quit included)\n", "cpu",
                processor[0] / pressCount, processor[1] / pressCount, processor[0] / processor[1]);
    return 0;
}
