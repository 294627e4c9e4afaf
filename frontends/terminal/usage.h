// What qel says about itself without a terminal: --help and --version.
#pragma once

#include <string_view>

namespace terminal {

// The short usage text: how qel is started, the batch commands, the keys of the viewer
// and the environment variables it reads.
extern const char usageText[];
// "qel " and the version, one line.
extern const char versionText[];

// What the first argument asks for: a text printed instead of any run, or nothing.
// Only the first argument counts, so `qel notes --help` views two files; a file named
// --help is viewed as ./--help.
enum class SelfDescription { none, usage, version };
[[nodiscard]] SelfDescription selfDescriptionOf(std::string_view firstArgument);

}  // namespace terminal
