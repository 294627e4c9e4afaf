// Running the helper programs read-back asks (tmux, GNU screen, WezTerm) and taking
// what they print: the one place read-back starts a program and waits for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace terminal {

// Runs a program directly (no shell) with standard input and error on /dev/null and
// gives what it wrote on standard output, when it ended with status 0 within the time and
// said no more than can be kept. A program that overruns is killed.
[[nodiscard]] std::optional<std::string> runCapturing(const std::vector<std::string>& arguments, int timeoutMs);

}  // namespace terminal
