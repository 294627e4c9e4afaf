// Typing latency through qel-host beside `script -qfc`, each running cat in a raw
// terminal of its own without echo, behind a pseudo-terminal of 80 x 25: a byte written
// to the outer terminal until its echo (cat's, passed back) is read, press by press in
// turn so that both meet the same machine, the first of each round taking turns.
//
//   host_typing_latency QEL_HOST [PRESSES]      (default 300)
//   host_typing_latency script [PRESSES]        the bench against itself: how far from 1.00
//                                               a ratio wanders between runs on this machine
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pty_program.h"

namespace {

using Clock = std::chrono::steady_clock;

using Running = bench::PtyProgram;

// Reads what comes until a quiet stretch of the given length.
void drain(int master, int quietMilliseconds) {
    char buffer[4096];
    for (;;) {
        pollfd poller{master, POLLIN, 0};
        if (poll(&poller, 1, quietMilliseconds) <= 0 || read(master, buffer, sizeof buffer) <= 0) return;
    }
}

// Writes one byte and waits for it to come back; the milliseconds it took, or -1.
double press(int master) {
    const Clock::time_point sent = Clock::now();
    if (write(master, "x", 1) != 1) return -1;
    char buffer[4096];
    for (;;) {
        pollfd poller{master, POLLIN, 0};
        if (poll(&poller, 1, 2000) <= 0) return -1;
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return -1;
        if (std::find(buffer, buffer + got, 'x') != buffer + got)
            return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: host_typing_latency QEL_HOST [PRESSES]\n");
        return 2;
    }
    const int presses = argc > 2 ? std::atoi(argv[2]) : 300;
    // `script` in the first place measures the bench against itself: a fair one gives 1.00.
    const std::string first = argv[1];
    const bool itself = first == "script";
    const char* names[] = {itself ? "script" : "qel-host", "script"};
    // The command sets its terminal itself, as a shell's line editor does: raw, with cat
    // making the echo. Left to each program, the two differ: script's terminal echoes, so
    // the kernel answers a key there without waking cat, while qel-host gives its command
    // the real terminal's modes (raw here, without echo) as they were.
    const char* command = "stty raw -echo && exec cat";
    const std::vector<std::string> script{"script", "-qfc", command, "/dev/null"};
    const std::vector<std::vector<std::string>> commands{
        itself ? script : std::vector<std::string>{first, "sh", "-c", command}, script};
    std::vector<std::vector<double>> times(commands.size());
    // Each half of the presses has a pair of its own, started in the other order: the one
    // started first was measured slower, whichever it was (script against itself too).
    for (int half = 0; half < 2; ++half) {
        std::vector<Running> running(commands.size());
        for (std::size_t n = 0; n < commands.size(); ++n) {
            const std::size_t p = half == 0 ? n : commands.size() - 1 - n;
            running[p] = bench::startOnPty(commands[p]);
        }
        for (const Running& one : running) {
            termios mode{};
            tcgetattr(one.master, &mode);
            cfmakeraw(&mode);
            tcsetattr(one.master, TCSANOW, &mode);
            drain(one.master, 300);
        }
        // The order turns each round, so that neither is always the one measured just
        // after the other's quiet stretch.
        for (int k = half; k < presses; k += 2) {
            for (std::size_t turn = 0; turn < running.size(); ++turn) {
                const std::size_t p = (turn + static_cast<std::size_t>(k / 2)) % running.size();
                const double took = press(running[p].master);
                if (took < 0) {
                    std::fprintf(stderr, "host_typing_latency: %s gave no echo\n", names[p]);
                    return 1;
                }
                times[p].push_back(took);
                drain(running[p].master, 2);
            }
        }
        for (Running& one : running) {
            kill(one.pid, SIGKILL);
            waitpid(one.pid, nullptr, 0);
            close(one.master);
        }
    }
    const double ours = median(times[0]), theirs = median(times[1]);
    std::printf("typing, a key to its echo, median of %d: %s %.3f ms, script %.3f ms (%.2f x)\n", presses, names[0],
                ours, theirs, ours / theirs);
    return 0;
}
