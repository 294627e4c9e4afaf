// qel-host [COMMAND [ARGS...]]: COMMAND (the user's shell by default) on a terminal whose
// screen qel can read back; --script runs a script again under it, as the line at the
// script's top asks; --needed says whether that is needed.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/outside_text.h"
#include "frontends/host/pty_host.h"
#include "frontends/host/script_command.h"

#ifndef QEL_VERSION
#error "QEL_VERSION is set by the build"
#endif

namespace {

// Printed on standard output for --help, and on standard error after the message when an option is
// refused.
const char usage[] =
    "Usage: qel-host [COMMAND [ARGS...]]\n"
    "                             run COMMAND (else $SHELL, else /bin/sh) in a pseudo-\n"
    "                             terminal whose screen qel's menu picker and dissolve\n"
    "                             can read back, on any terminal\n"
    "       qel-host --script FILE [ARGS...]\n"
    "                             run the script FILE under the host, found as sh and\n"
    "                             bash find it, by the interpreter its #! line names\n"
    "                             (else /bin/sh)\n"
    "       qel-host --needed     exit 0 where only the host can read the terminal's\n"
    "                             screen back, 1 where something else can (or there is\n"
    "                             no terminal)\n"
    "       qel-host --help | -h | --version\n"
    "A script starts itself under the host, wherever it is needed, with this line at its\n"
    "top; it works for ./script, sh script, bash script and a script found on PATH:\n"
    "    qel-host --needed && exec qel-host --script \"$0\" \"$@\"\n"
    "\n"
    "Exit status: the command's, 128 + a signal that ended it, 126 or 127 when it could\n"
    "not be run, 255 when the host could not start, 2 for a bad option.\n"
    "See qel-host(1) and qel(1).\n";

const char versionText[] = "qel-host " QEL_VERSION "\n";

constexpr int badOption = 2;

// --help and --version: the text on standard output, and whether it all got there.
int describeSelf(const char* text) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::size_t length = std::strlen(text);
    // The flush is part of the test because fwrite may only fill the buffer, and a full disk then
    // shows up at the flush. With SIGPIPE ignored, a reader that has gone away is reported as an
    // error here too instead of ending the process silently.
    if (std::fwrite(text, 1, length, stdout) == length && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "qel-host: cannot write standard output: %s\n", std::strerror(errno));
    return 255;
}

// Returns the exit status rather than exiting, so that main can return it directly.
int refuseOption(const char* option) {
    std::fprintf(stderr, "qel-host: %s\n%s", option, usage);
    return badOption;
}

int runCommand(const std::vector<std::string>& words) {
    std::vector<char*> command;
    // The pointers lead into the strings of words, which must therefore stay alive and unchanged
    // until runHost returns.
    for (const std::string& word : words) command.push_back(const_cast<char*>(word.c_str()));
    // The array ends with a null pointer, as argv does.
    command.push_back(nullptr);
    return host::runHost(command.data());
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments this is empty, matches no option below and falls through to the shell.
    const std::string_view first = argc >= 2 ? argv[1] : "";
    if (first == "--help" || first == "-h") return describeSelf(usage);
    if (first == "--version") return describeSelf(versionText);
    if (first == "--needed") {
        if (argc != 2) return refuseOption("--needed takes nothing after it");
        // Success means yes, so that the && in a script's first line goes on to exec only where
        // the host is needed.
        return host::hostNeeded() ? 0 : 1;
    }
    if (first == "--script") {
        // This check also keeps argv + 3 within the array: with just a file name it equals argv +
        // argc, and the script gets no arguments.
        if (argc < 3) return refuseOption("--script needs the script's name");
        const host::ScriptRun run = host::scriptCommand(argv[2], std::vector<std::string>(argv + 3, argv + argc));
        // An empty command means that the script cannot be run; problem and status then say why
        // and what to exit with.
        if (run.command.empty()) {
            std::fprintf(stderr, "qel-host: %s\n", run.problem.c_str());
            return run.status;
        }
        return runCommand(run.command);
    }
    int start = 1;
    // After "--" a command may begin with a dash; "--" alone leaves start equal to argc and so
    // runs the shell. A lone "-" is taken as a command, not as an option.
    if (first == "--") start = 2;
    else if (first.size() > 1 && first[0] == '-')
        return refuseOption(("unknown option " + outside_text::escaped(argv[1], 200)).c_str());
    // argv already ends with a null pointer, so its tail can be handed on without a copy.
    if (start < argc) return host::runHost(argv + start);
    // A SHELL that is set but empty is treated like an unset one.
    const char* shell = std::getenv("SHELL");
    return runCommand({shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh"});
}
