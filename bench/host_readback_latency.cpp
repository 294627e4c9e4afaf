// The host's read-back timed from inside the host: a full 80 x 25 screen of coloured
// text is written, then read back through the host again and again. Run under qel-host
// by bench/host_passthrough.sh, which gives the file the figures are written to (the
// program's standard output is the host's terminal).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frontends/terminal/clock.h"
#include "frontends/terminal/readback.h"
#include "frontends/terminal/readback_host.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_readback_latency RESULT-FILE (run under qel-host)\n");
        return 2;
    }
    FILE* result = std::fopen(argv[1], "w");
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (result == nullptr || tty < 0) return 2;
    const terminal::ReadBackContext context = terminal::ReadBackContext::fromProcess(tty);
    if (!terminal::hostServesTerminal(context)) {
        std::fprintf(result, "not under qel-host\n");
        return 1;
    }
    std::string screen = "\x1b[H";
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            screen += "\x1b[3" + std::to_string((row + column) % 8) + ";4" + std::to_string(row % 8) + "m";
            screen += static_cast<char>('!' + (row * 80 + column) % 90);
        }
        if (row < 24) screen += "\r\n";
    }
    if (::write(tty, screen.data(), screen.size()) != static_cast<ssize_t>(screen.size())) return 1;
    terminal::SteadyClock clock;
    std::vector<double> times;
    for (int k = 0; k < 200; ++k) {
        const terminal::Clock::time_point start = clock.now();
        const terminal::ReadBack back = terminal::readBackFromHost(context);
        times.push_back(std::chrono::duration<double, std::milli>(clock.now() - start).count());
        if (!back.read) {
            std::fprintf(result, "read-back failed: %s", back.problem.c_str());
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::fprintf(result, "%.3f %.3f %.3f\n", times[times.size() / 2], times[times.size() * 95 / 100], times.back());
    std::fclose(result);
    return 0;
}
