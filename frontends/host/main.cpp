// qel-host [COMMAND [ARGS...]]: COMMAND (the user's shell by default) on a terminal whose
// screen qel can read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/common/outside_text.h"
#include "frontends/host/pty_host.h"

namespace {

const char usage[] =
    "usage: qel-host [COMMAND [ARGS...]]\n"
    "       qel-host --needed\n"
    "Runs COMMAND (else $SHELL, else /bin/sh) in a pseudo-terminal whose screen qel's menu\n"
    "picker and dissolve can read back, on any terminal. --needed exits 0 when the terminal\n"
    "on standard input is one whose screen nothing else reads back, 1 otherwise, so a script\n"
    "can start itself under the host with:\n"
    "    qel-host --needed && exec qel-host \"$0\" \"$@\"\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--needed") == 0) {
        if (argc != 2) {
            std::fputs(usage, stderr);
            return 2;
        }
        return host::hostNeeded() ? 0 : 1;
    }
    int first = 1;
    if (argc >= 2 && std::strcmp(argv[1], "--") == 0) first = 2;
    else if (argc >= 2 && argv[1][0] == '-' && argv[1][1] != '\0') {
        std::fprintf(stderr, "qel-host: unknown option %s\n%s", outside_text::escaped(argv[1], 200).c_str(), usage);
        return 2;
    }
    if (first < argc) return host::runHost(argv + first);
    const char* shell = std::getenv("SHELL");
    char* command[2] = {const_cast<char*>(shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh"), nullptr};
    return host::runHost(command);
}
