// Finding the script the wrapper line names and the interpreter it asks for.
#include "frontends/host/script_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontends/common/outside_text.h"

namespace host {

namespace {

// Since stat follows symbolic links, a link to a regular file counts; a directory, a FIFO or a
// name that cannot be reached does not.
bool isRegularFile(const std::string& path) {
    struct stat information {};
    return ::stat(path.c_str(), &information) == 0 && S_ISREG(information.st_mode);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A name as messages show it: a line's worth, its control bytes escaped.
std::string shown(const std::string& name) { return outside_text::escaped(name, 200); }

}  // namespace

// Splits the line as Linux does: "#!/usr/bin/env -S awk -f" gives program "/usr/bin/env" and the
// single argument "-S awk -f", inner blanks kept.
std::optional<Interpreter> interpreterOf(std::string_view start) {
    if (!start.starts_with("#!")) return std::nullopt;
    std::string_view line = start.substr(2);
    const std::size_t end = line.find('\n');
    // Without a line feed, a start shorter than the limit is taken as a file that ends on this
    // line; a start that fills the limit may have been cut mid-line, so it names nothing.
    if (end != std::string_view::npos) line = line.substr(0, end);
    else if (start.size() >= interpreterLineLimit) return std::nullopt;
    // The 2 counts the "#!" removed above. A NUL is refused because a C string made from the name
    // would end there.
    if (line.size() + 2 > interpreterLineLimit || line.find('\0') != std::string_view::npos) return std::nullopt;
    std::size_t position = 0;
    while (position < line.size() && isBlank(line[position])) ++position;
    const std::size_t programStart = position;
    while (position < line.size() && !isBlank(line[position])) ++position;
    // Nothing but blanks after "#!" names no program.
    if (position == programStart) return std::nullopt;
    Interpreter interpreter;
    interpreter.program = std::string(line.substr(programStart, position - programStart));
    while (position < line.size() && isBlank(line[position])) ++position;
    std::size_t last = line.size();
    while (last > position && isBlank(line[last - 1])) --last;
    if (last > position) interpreter.argument = std::string(line.substr(position, last - position));
    return interpreter;
}

std::optional<std::string> findScript(const std::string& name, const char* path) {
    if (name.empty()) return std::nullopt;
    // A name with a slash is a path already, so PATH is not consulted.
    if (name.find('/') != std::string::npos) return isRegularFile(name) ? std::optional(name) : std::nullopt;
    // The current folder first, as sh and bash read a script named without a slash; the
    // path passed on keeps a slash, so that nothing searches PATH for it again.
    if (isRegularFile(name)) return "./" + name;
    const std::string_view folders = path != nullptr ? path : "";
    std::size_t begin = 0;
    // With <=, an empty last entry is still visited, harmlessly: substr at the very end gives an
    // empty folder, which is skipped.
    while (begin <= folders.size()) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string_view::npos) end = folders.size();
        const std::string folder(folders.substr(begin, end - begin));
        // An empty entry of PATH is the current folder, already looked in.
        if (!folder.empty()) {
            const std::string candidate = folder + (folder.ends_with('/') ? "" : "/") + name;
            // Execute permission is not asked for, since the script is handed to its interpreter
            // as an argument.
            if (isRegularFile(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// On success the command is interpreter, its optional argument, script path, then the arguments; a
// refusal leaves the command empty and sets problem and status.
ScriptRun scriptCommand(const std::string& name, const std::vector<std::string>& arguments) {
    // The shell's own exit statuses for a command not found and one found but not runnable.
    constexpr int notFound = 127, notRun = 126;
    ScriptRun run;
    const auto refuse = [&](std::string problem, int status) {
        run.problem = std::move(problem);
        run.status = status;
        return run;
    };
    const std::optional<std::string> script = findScript(name, std::getenv("PATH"));
    if (!script) return refuse("no script " + shown(name) + " here or on PATH", notFound);
    // O_NONBLOCK keeps the open from waiting for a writer, should a FIFO have taken the file's
    // place since findScript looked.
    const int descriptor = ::open(script->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return refuse("cannot read " + shown(*script) + ": " + std::strerror(errno), notRun);
    char start[interpreterLineLimit];
    ssize_t got;
    while ((got = ::read(descriptor, start, sizeof start)) < 0 && errno == EINTR) {
    }
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(descriptor);
    if (got < 0) return refuse("cannot read " + shown(*script) + ": " + std::strerror(error), notRun);
    const std::string_view first(start, static_cast<std::size_t>(got));
    if (const std::optional<Interpreter> interpreter = interpreterOf(first)) {
        run.command.push_back(interpreter->program);
        if (interpreter->argument) run.command.push_back(*interpreter->argument);
    } else if (first.starts_with("#!")) {
        return refuse(shown(*script) + ": its #! line names no interpreter", notRun);
    } else {
        // A script with no "#!", an empty file included, goes to sh.
        run.command.push_back("/bin/sh");
    }
    run.command.push_back(*script);
    run.command.insert(run.command.end(), arguments.begin(), arguments.end());
    return run;
}

}  // namespace host
