// Key to screen complete, and start-up to the first screen complete, through a
// pseudo-terminal of 80 x 25: qel beside `less -S` on the same file, in the same run,
// alternating run by run so that both meet the same machine.
//
//   key_latency QEL FILE [PRESSES]
//
// A press is timed from the write of its key to the last byte the program writes for
// it; the end of the answer is a quiet stretch (what the program wrote then is the
// whole frame, since both draw a key's frame in one burst), which is not counted. Each
// round presses Down, PgDn, Up and PgUp, so the view ends where it began; the median
// of PRESSES (default 50) rounds is printed for each key, then start-up as the median of
// 20 starts.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int quietMilliseconds = 40;

struct Running {
    pid_t pid = -1;
    int master = -1;
};

Running start(const std::vector<std::string>& command) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    Running running;
    running.pid = forkpty(&running.master, nullptr, nullptr, &size);
    if (running.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (running.pid == 0) {
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("LESS");
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return running;
}

// Reads until the program has been quiet for a while; gives the moment of the last
// byte, or the moment reading began when nothing came.
Clock::time_point lastByteOfAnswer(int master, Clock::time_point from) {
    Clock::time_point last = from;
    char buffer[65536];
    for (;;) {
        pollfd poller{master, POLLIN, 0};
        const int ready = poll(&poller, 1, quietMilliseconds);
        if (ready <= 0) return last;
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return last;
        last = Clock::now();
    }
}

void stop(Running& running, const char* quitKeys) {
    [[maybe_unused]] const ssize_t written = write(running.master, quitKeys, std::char_traits<char>::length(quitKeys));
    (void)lastByteOfAnswer(running.master, Clock::now());
    kill(running.pid, SIGTERM);
    waitpid(running.pid, nullptr, 0);
    close(running.master);
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Program {
    const char* name;
    std::vector<std::string> command;
    const char* quitKeys;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: key_latency QEL FILE [PRESSES]\n");
        return 2;
    }
    const int presses = argc > 3 ? std::atoi(argv[3]) : 50;
    const std::vector<Program> programs{{"qel", {argv[1], argv[2]}, "\x1b"}, {"less -S", {"less", "-S", argv[2]}, "q"}};
    struct Key {
        const char* name;
        const char* bytes;
    };
    const Key keys[] = {{"Down", "\x1b[B"}, {"PgDn", "\x1b[6~"}, {"Up", "\x1b[A"}, {"PgUp", "\x1b[5~"}};
    constexpr int keyCount = 4;
    // times[program][key]
    std::vector<std::vector<std::vector<double>>> times(programs.size(), std::vector<std::vector<double>>(keyCount));

    std::vector<Running> running;
    for (const Program& program : programs) {
        running.push_back(start(program.command));
        (void)lastByteOfAnswer(running.back().master, Clock::now());
        // A few pages in, so that Up and PgUp have somewhere to go.
        for (int page = 0; page < 3; ++page) {
            [[maybe_unused]] const ssize_t written = write(running.back().master, "\x1b[6~", 4);
            (void)lastByteOfAnswer(running.back().master, Clock::now());
        }
    }
    for (int round = 0; round < presses; ++round) {
        for (int key = 0; key < keyCount; ++key) {
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const std::string bytes = keys[key].bytes;
                const Clock::time_point pressed = Clock::now();
                if (write(running[p].master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
                    std::fprintf(stderr, "key_latency: %s stopped taking keys\n", programs[p].name);
                    return 1;
                }
                const Clock::time_point answered = lastByteOfAnswer(running[p].master, pressed);
                if (answered == pressed) {
                    std::fprintf(stderr, "key_latency: %s drew nothing for %s\n", programs[p].name, keys[key].name);
                    return 1;
                }
                times[p][static_cast<std::size_t>(key)].push_back(milliseconds(answered - pressed));
            }
        }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) stop(running[p], programs[p].quitKeys);

    std::vector<std::vector<double>> starts(programs.size());
    for (int run = 0; run < 20; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Clock::time_point began = Clock::now();
            Running one = start(programs[p].command);
            const Clock::time_point shown = lastByteOfAnswer(one.master, began);
            starts[p].push_back(milliseconds(shown - began));
            stop(one, programs[p].quitKeys);
        }
    }

    std::printf("key to screen complete, ms, median of %d (80 x 25 pty)\n", presses);
    std::printf("%-8s %10s %10s %8s\n", "key", programs[0].name, programs[1].name, "ratio");
    for (int key = 0; key < keyCount; ++key) {
        const double ours = median(times[0][static_cast<std::size_t>(key)]);
        const double theirs = median(times[1][static_cast<std::size_t>(key)]);
        std::printf("%-8s %10.3f %10.3f %8.2f\n", keys[key].name, ours, theirs, ours / theirs);
    }
    const double ours = median(starts[0]), theirs = median(starts[1]);
    std::printf("%-8s %10.3f %10.3f %8.2f   (start-up to the first screen complete, median of 20)\n", "start", ours,
                theirs, ours / theirs);
    return 0;
}
