// How qel-host starts a script again under itself (qel-host --script "$0" "$@", the line
// at a script's top): the file found as the shell that was reading it found it, and run by
// the interpreter it names. "$0" is the script's path when it was started as ./menu.sh or
// by name from PATH, but only the name given for `sh menu.sh` and `bash menu.sh`, which
// those shells read from the current folder (bash, failing that, from PATH), and such a
// file need not be executable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The interpreter a "#!" line names, as the kernel reads the line: the program up to the
// first blank, and the rest of the line, its blanks at both ends taken off, as one
// argument where anything is left.
struct Interpreter {
    std::string program;
    std::optional<std::string> argument;
    bool operator==(const Interpreter&) const = default;
};

// How many of a script's first bytes hold its "#!" line, as for the kernel.
inline constexpr std::size_t interpreterLineLimit = 256;

// The interpreter named by a script's first bytes; none when they do not start with "#!",
// name no program, hold a NUL in the line or do not end the line within
// interpreterLineLimit bytes (unless the file ends there).
[[nodiscard]] std::optional<Interpreter> interpreterOf(std::string_view start);

// The file a shell reads when given name as its script: name itself when it holds a
// slash, else the file of that name in the current folder, else the first of that name
// in the folders of path (PATH's value, which may be null). None when it finds no
// regular file.
[[nodiscard]] std::optional<std::string> findScript(const std::string& name, const char* path);

// How the script found for name is run with the arguments: the interpreter its "#!" line
// names with the script's path after it, as the kernel would run it, or /bin/sh for a
// script without one, as the shells run it. When it cannot be, the command is empty and
// problem says why in one line, with the status a shell would give: 127 for a script not
// found, 126 for one that cannot be read or names no interpreter.
struct ScriptRun {
    std::vector<std::string> command;
    std::string problem;
    int status = 0;
};
[[nodiscard]] ScriptRun scriptCommand(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace host
