// qel: the program on the emulated PC, shown on the terminal it was started from.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "frontends/terminal/launch.h"
#include "frontends/terminal/readback.h"
#include "frontends/terminal/session.h"
#include "frontends/terminal/sound.h"
#include "frontends/terminal/spooler.h"
#include "frontends/terminal/terminal.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "startup/startup.h"

namespace {

constexpr int refusedStatus = 255;

void say(const std::string& line) { std::fprintf(stderr, "qel: %s\n", line.c_str()); }

// Fills the PC's page and cursor from what the terminal shows, where it can be read;
// keys typed while the terminal was asked go to the keyboard. problem is the layer's own
// refusal, where one that should have answered did not.
bool readScreenBack(int terminalDescriptor, platform::Pc& pc, terminal::TerminalKeys& keys, std::string& problem) {
    const terminal::ReadBack back = terminal::readBackScreen(terminal::ReadBackContext::fromProcess(terminalDescriptor));
    keys.typedAhead(back.typedAhead);
    problem = back.problem;
    if (!back.read) return false;
    terminal::fillPage(pc, back.cells);
    if (back.cursor) pc.setCursorPosition(pc.getVideoMode().activePage, *back.cursor);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!terminal::fillClosedStandardDescriptors()) {
        say(std::string("cannot open /dev/null for a closed standard descriptor: ") + std::strerror(errno));
        return refusedStatus;
    }
    const terminal::TerminalEnvironment environment = terminal::environmentOfProcess();
    const terminal::OpenedTerminal opened = terminal::openTerminal(environment);
    if (!opened.problem.empty()) {
        say(opened.problem);
        return refusedStatus;
    }
    // For dispatch the arguments are one command tail joined by blanks; for viewing,
    // each argument names the files of one view, blanks and all.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string tail;
    for (const std::string& argument : arguments) {
        if (!tail.empty()) tail.push_back(' ');
        tail.append(argument);
    }
    const terminal::RunKind kind = terminal::runKindOf(tail);

    terminal::TerminalDisplay display(opened.descriptor, opened.traits, ::isatty(STDOUT_FILENO) == 1);
    terminal::TerminalKeys keys(opened.descriptor, display, terminal::escapeDelayOf(std::getenv("ESCDELAY")));
    terminal::SoundSpeaker speaker(terminal::defaultSoundOrder, opened.descriptor);
    terminal::SpoolerPrinter printer;
    terminal::StandardOutput console(display);
    platform::Pc pc(keys, display, speaker);
    keys.attach(pc);

    // Only the menu and the dissolve look at what was on the screen before the run.
    std::string readBackProblem;
    const bool screenRead =
        terminal::usesScreenContents(kind) && readScreenBack(opened.descriptor, pc, keys, readBackProblem);
    if (kind == terminal::RunKind::menu && !screenRead) {
        std::fputs(readBackProblem.empty() ? terminal::unreadableScreenMessage : readBackProblem.c_str(), stderr);
        return refusedStatus;
    }

    terminal::TerminalSession::addEmergencyAction(terminal::silenceSpeaker);
    terminal::TerminalSession session(opened.descriptor);
    if (!session.active()) {
        say("cannot put the terminal into raw mode");
        return refusedStatus;
    }
    display.startFrom(pc, screenRead);
    // A dissolve from a screen that could not be read starts from blanks, and still
    // ends with the whole area grey.
    if (terminal::usesScreenContents(kind) && !screenRead) display.paintAreaAtEnd();

    platform::Dos dos(printer, console, tail, arguments);
    terminal::TerminalActivity activity(display, pc);
    dos.setActivity(&activity);

    int status = 0;
    std::string failure;
    try {
        startup::runProgram(pc, dos);
    } catch (const platform::ProcessEnded& ended) {
        status = ended.exitCode;
    } catch (const terminal::InputEnded&) {
        status = refusedStatus;
        failure = "the terminal closed";
    } catch (const std::exception& error) {
        status = refusedStatus;
        failure = std::string("stopped by an internal error: ") + error.what();
    } catch (...) {
        status = refusedStatus;
        failure = "stopped by an internal error";
    }
    try {
        display.finish(pc);
    } catch (...) {
        terminal::TerminalSession::emergencyRestore();
    }
    session.restore();
    display.endConsoleLine();
    if (failure.empty() && display.consoleError() != 0) {
        status = refusedStatus;
        failure = std::string("cannot write standard output: ") + std::strerror(display.consoleError());
    }
    if (!failure.empty()) say(failure);
    // What is still playing or printing is let finish with the terminal already back.
    speaker.finish();
    printer.finish();
    return status;
}
