// Feeds arbitrary first bytes of a script to the reading of its "#!" line, as qel-host
// --script reads it. What it takes must be what the kernel would run: a program with no
// blank, line end or NUL in it, an argument with no line end or NUL and no blank at
// either end, both from the line within the first 256 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "frontends/host/script_command.h"

namespace {

bool holdsAny(std::string_view text, std::string_view bytes) { return text.find_first_of(bytes) != text.npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view start(reinterpret_cast<const char*>(data),
                                 size < host::interpreterLineLimit ? size : host::interpreterLineLimit);
    const std::optional<host::Interpreter> interpreter = host::interpreterOf(start);
    if (!interpreter) return 0;
    const std::string_view line = start.substr(0, start.find('\n'));
    const bool sound = start.starts_with("#!") && !interpreter->program.empty() &&
                       !holdsAny(interpreter->program, std::string_view(" \t\n\0", 4)) &&
                       line.find(interpreter->program) != line.npos;
    if (!sound) std::abort();
    if (interpreter->argument) {
        const std::string_view argument = *interpreter->argument;
        if (argument.empty() || holdsAny(argument, std::string_view("\n\0", 2)) || argument.front() == ' ' ||
            argument.front() == '\t' || argument.back() == ' ' || argument.back() == '\t' ||
            line.find(argument) == line.npos)
            std::abort();
    }
    return 0;
}
