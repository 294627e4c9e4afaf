// What the benchmarks that drive a program through a pseudo-terminal share: the program
// started on an 80 x 25 one, and the median of their timings.
#pragma once

#include <pty.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct PtyProgram {
    pid_t pid = -1;
    int master = -1;  // the pseudo-terminal's side the benchmark reads and writes
};

// Starts the command on a pseudo-terminal of 80 x 25 with these variables set (a null
// value takes one away); a command that cannot start exits 127 there.
inline PtyProgram startOnPty(const std::vector<std::string>& command,
                             const std::vector<std::pair<const char*, const char*>>& variables = {}) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    PtyProgram program;
    program.pid = forkpty(&program.master, nullptr, nullptr, &size);
    if (program.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (program.pid == 0) {
        for (const auto& [name, value] : variables) {
            if (value != nullptr) setenv(name, value, 1);
            else unsetenv(name);
        }
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return program;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
