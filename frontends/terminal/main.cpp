// qel: the program on the emulated PC, shown on the terminal it was started from.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/pc.h"
#include "frontends/terminal/terminal.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("qel: needs a terminal on standard input and output\n", stderr);
        return 255;
    }
    // For dispatch the arguments are one command tail joined by blanks; for viewing,
    // each argument is one file specification, blanks and all.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string tail;
    for (const std::string& argument : arguments) {
        if (!tail.empty()) tail.push_back(' ');
        tail.append(argument);
    }

    terminal::RawSession session;
    if (!session.active()) {
        std::fputs("qel: cannot put the terminal into raw mode\n", stderr);
        return 255;
    }
    terminal::TerminalKeys keys;
    terminal::TerminalDisplay display;
    terminal::TerminalSpeaker speaker;
    terminal::NoPrinter printer;
    terminal::StandardOutput console;
    platform::Pc pc(keys, display, speaker);
    platform::Dos dos(printer, console, tail, arguments);

    int status = 0;
    try {
        startup::runProgram(pc, dos);
    } catch (const platform::ProcessEnded& ended) {
        status = ended.exitCode;
    } catch (const terminal::InputEnded&) {
        display.finish(pc);
        std::fputs("\r\nqel: the terminal closed\r\n", stderr);
        return 255;
    }
    display.finish(pc);
    return status;
}
