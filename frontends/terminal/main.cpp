// qel: the program on the emulated PC, shown on the terminal it was started from.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/outside_text.h"
#include "frontends/terminal/clipboard_printer.h"
#include "frontends/terminal/launch.h"
#include "frontends/terminal/readback.h"
#include "frontends/terminal/row_text.h"
#include "frontends/terminal/session.h"
#include "frontends/terminal/sound.h"
#include "frontends/terminal/spooler.h"
#include "frontends/terminal/standard_input.h"
#include "frontends/terminal/terminal.h"
#include "frontends/terminal/usage.h"
#include "platform/dos.h"
#include "platform/extras.h"
#include "platform/pc.h"
#include "startup/key_timeout.h"
#include "startup/startup.h"

namespace {

constexpr int refusedStatus = 255;

void say(const std::string& line) { std::fprintf(stderr, "qel: %s\n", line.c_str()); }

// Fills the PC's page and cursor from what the terminal shows, where it can be read;
// keys typed while the terminal was asked go to the keyboard. problem is the layer's own
// refusal, where one that should have answered did not.
bool readScreenBack(int terminalDescriptor, platform::Pc& pc, terminal::TerminalKeys& keys,
                    terminal::ShownCharacters& shown, terminal::ShownStyles& styles, std::string& problem) {
    const terminal::ReadBack back =
        terminal::readBackScreen(terminal::ReadBackContext::fromProcess(terminalDescriptor));
    keys.typedAhead(back.typedAhead);
    problem = back.problem;
    // The cursor is known where a dissolve starts from blanks too: the run ends there.
    if (back.cursor) pc.setCursorPosition(pc.getVideoMode().activePage, *back.cursor);
    if (!back.read) return false;
    shown = back.shown;
    styles = back.styles;
    pc.writePage(pc.getVideoMode().activePage, back.cells);
    return true;
}

// --help and --version: the text on standard output, and whether it all got there.
int describeSelf(const char* text) {
    // A pipe nobody reads is a failed write here, as for the program's own output.
    ::signal(SIGPIPE, SIG_IGN);
    const std::size_t length = std::strlen(text);
    if (std::fwrite(text, 1, length, stdout) == length && std::fflush(stdout) == 0) return 0;
    say(std::string("cannot write standard output: ") + std::strerror(errno));
    return refusedStatus;
}

// Each file named on its own that lists a size of 0 but gives bytes when read (those of
// /proc) is copied, and the copy is viewed in its place under /dev/fd/N. False, with
// the reason said, when a copy cannot be made whole.
bool copyFilesWithoutSize(std::vector<std::string>& arguments) {
    for (std::string& argument : arguments) {
        if (argument == "-" || argument.find_first_of("*?") != std::string::npos) continue;
        if (!terminal::listsNoSizeButHoldsBytes(argument)) continue;
        const terminal::TemporaryFile copy = terminal::openTemporaryFile(std::getenv("TMPDIR"));
        if (copy.descriptor < 0) {
            say(copy.problem);
            return false;
        }
        const int source = ::open(argument.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        const terminal::CopyOutcome outcome =
            source < 0 ? terminal::CopyOutcome{terminal::CopyOutcome::End::failed, 0, std::strerror(errno), {}}
                       : terminal::copyFile(source, copy.descriptor);
        if (source >= 0) ::close(source);
        if (outcome.end == terminal::CopyOutcome::End::failed) {
            say(outside_text::escaped(argument) + ": " + outcome.problem);
            return false;
        }
        // The descriptor stays open for the whole run: it is the copy's only name.
        argument = "/dev/fd/" + std::to_string(copy.descriptor);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty()) {
        switch (terminal::selfDescriptionOf(arguments.front())) {
        case terminal::SelfDescription::usage: return describeSelf(terminal::usageText);
        case terminal::SelfDescription::version: return describeSelf(terminal::versionText);
        case terminal::SelfDescription::none: break;
        }
    }
    // A closed standard input is not one to view; it becomes /dev/null below.
    const bool standardInputOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    if (!terminal::fillClosedStandardDescriptors()) {
        say(std::string("cannot open /dev/null for a closed standard descriptor: ") + std::strerror(errno));
        return refusedStatus;
    }
    const char* charsetAsked = std::getenv("QEL_CHARSET");
    const std::optional<terminal::Charset> charset =
        terminal::charsetOf(charsetAsked, std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    if (!charset) {
        say(std::string("QEL_CHARSET must be cp437, utf-8 or utf8, not \"") + outside_text::escaped(charsetAsked) +
            "\"");
        return refusedStatus;
    }
    const char* timeoutAsked = std::getenv("QEL_TIMEOUT");
    const startup::KeyTimeoutSetting timeout = startup::keyTimeoutOf(timeoutAsked);
    if (!timeout.valid) {
        say(std::string(startup::keyTimeoutForm) + ", not \"" + outside_text::escaped(timeoutAsked) + "\"");
        return refusedStatus;
    }
    const platform::ExtrasAsked extras = platform::extrasOf(std::getenv("QEL_EXTRAS"));
    if (extras.refused()) {
        say(std::string("QEL_EXTRAS has no word \"") + outside_text::escaped(extras.refusedWord) +
            "\"; its words are " + platform::extrasWords);
        return refusedStatus;
    }
    if (const std::string problem = startup::keyTimeoutMenuProblem(timeout.timeout, startup::joinTail(arguments));
        !problem.empty()) {
        say(problem);
        return refusedStatus;
    }
    // Only a view reads files; a batch command's numbers are never taken for names.
    const terminal::RunKind asked = terminal::runKindOf(startup::joinTail(arguments));
    const bool viewing = asked == terminal::RunKind::view;
    const bool viewsInput =
        (viewing || arguments.empty()) && terminal::viewsStandardInput(arguments, standardInputOpen);
    // The size the terminal needs depends on what the run shows.
    const terminal::TerminalEnvironment environment = terminal::environmentOfProcess();
    terminal::OpenedTerminal opened = terminal::openTerminal(environment, viewsInput ? terminal::RunKind::view : asked);
    // A script run where nobody can answer (cron, CI, ssh -T) gets the default it gave
    // for the key waits at once, as it would after the timeout.
    const bool waitsForKey = asked == terminal::RunKind::functionKeyWait || asked == terminal::RunKind::menu;
    if (opened.absent && waitsForKey && timeout.timeout && timeout.timeout->defaultCode)
        return *timeout.timeout->defaultCode;
    if (!opened.problem.empty()) {
        say(opened.problem);
        return refusedStatus;
    }
    if (const std::string problem = terminal::menuRowsProblem(startup::joinTail(arguments), opened.traits.rows);
        !problem.empty()) {
        say(problem);
        return refusedStatus;
    }
    if (viewsInput && ::isatty(STDIN_FILENO) == 1) {
        say("standard input is the terminal; name a file to view, or pipe the text in");
        return refusedStatus;
    }
    // Standard input is viewed from a copy unless it is a whole regular file already.
    const bool copiesInput = viewsInput && !terminal::standardInputIsViewable();
    terminal::TemporaryFile inputCopy;
    if (copiesInput) {
        inputCopy = terminal::openTemporaryFile(std::getenv("TMPDIR"));
        if (inputCopy.descriptor < 0) {
            say(inputCopy.problem);
            return refusedStatus;
        }
    }
    if (viewing && !copyFilesWithoutSize(arguments)) return refusedStatus;
    if (viewsInput) {
        for (std::string& argument : arguments)
            if (argument == "-") argument = terminal::standardInputName();
        if (arguments.empty()) arguments.emplace_back(terminal::standardInputName());
    }

    const std::string tail = startup::joinTail(arguments);
    const terminal::RunKind kind = terminal::runKindOf(tail);
    // A screen read back holds one byte for each character the terminal showed, so its
    // rows are never read as UTF-8: the menu writes them back as they were.
    opened.traits.charset = terminal::usesScreenContents(kind) ? terminal::Charset::cp437 : *charset;

    terminal::SteadyClock clock;
    terminal::TerminalDisplay display(opened.descriptor, opened.traits, ::isatty(STDOUT_FILENO) == 1, clock);
    const int escapeDelay = terminal::escapeDelayOf(std::getenv("ESCDELAY"));
    terminal::TerminalKeys keys(opened.descriptor, display, escapeDelay, clock);
    terminal::SoundSpeaker speaker(clock, terminal::defaultSoundOrder, opened.descriptor);
    // The printer: the spooler, as ever, unless QEL_PRINTER names another destination.
    const terminal::PrinterDestination destination = terminal::printerDestinationOf(std::getenv("QEL_PRINTER"));
    const bool printsCommand = destination.kind == terminal::PrinterDestination::Kind::command;
    terminal::SpoolerPrinter spooler(clock, destination.command, std::chrono::seconds(2), std::chrono::seconds(3),
                                     printsCommand);
    terminal::ClipboardPrinter clipboard(clock, opened.traits.charset, !opened.traits.linuxConsole);
    platform::Printer& printer = destination.kind == terminal::PrinterDestination::Kind::clipboard
                                     ? static_cast<platform::Printer&>(clipboard)
                                     : spooler;
    if (&printer == &clipboard) display.attachClipboard(&clipboard);
    terminal::StandardOutput console(display);
    platform::Pc pc(keys, display, speaker);
    keys.attach(pc);
    terminal::TerminalTimer timer(clock);
    pc.setTimer(&timer);

    // Only the menu and the dissolve look at what was on the screen before the run.
    // Their room is taken only by those: the viewer's first screen does not wait for it
    // to be cleared.
    struct ShownBefore {
        terminal::ShownCharacters characters{};
        terminal::ShownStyles styles{};
    };
    std::unique_ptr<ShownBefore> before;
    if (terminal::usesScreenContents(kind)) before = std::make_unique<ShownBefore>();
    std::string readBackProblem;
    const bool screenRead =
        terminal::usesScreenContents(kind) &&
        readScreenBack(opened.descriptor, pc, keys, before->characters, before->styles, readBackProblem);
    if (kind == terminal::RunKind::menu && !screenRead) {
        std::fputs(readBackProblem.empty() ? terminal::unreadableScreenMessage : readBackProblem.c_str(), stderr);
        return refusedStatus;
    }

    terminal::TerminalSession::addEmergencyAction(terminal::silenceSpeaker);
    // The Linux console sends Alt as an Esc already, and takes the modes' save and
    // restore for other commands.
    // The mouse's reports only for the wheel, and only where it was asked for: without
    // them the mouse stays the terminal's own (selection, scrollback).
    terminal::TerminalSession session(opened.descriptor, !opened.traits.linuxConsole, extras.extras.wheel);
    if (extras.extras.wheel) keys.takeWheel();
    if (!session.active()) {
        say("cannot put the terminal into raw mode");
        return refusedStatus;
    }
    terminal::ContinuedCopy continuedCopy;
    if (copiesInput) {
        const terminal::CopyOutcome copied =
            terminal::copyInput(STDIN_FILENO, inputCopy.descriptor, opened.descriptor, escapeDelay, clock);
        if (copied.end == terminal::CopyOutcome::End::failed) {
            session.restore();
            say(copied.problem);
            return refusedStatus;
        }
        // With follow, what the input gives after Esc opened the view goes on into the
        // copy, which the view then follows as a growing file.
        if (extras.extras.follow && copied.end == terminal::CopyOutcome::End::escPressed) {
            const int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
            const int output = ::fcntl(inputCopy.descriptor, F_DUPFD_CLOEXEC, 3);
            if (input >= 0 && output >= 0) {
                // Without a thread the view shows what came, as it does without follow.
                (void)continuedCopy.start(input, output);
            } else {
                if (input >= 0) ::close(input);
                if (output >= 0) ::close(output);
            }
        }
        // The copy takes standard input's place, where /dev/stdin finds it; the input
        // itself is let go (unless it is still copied), so whoever still writes to it
        // learns that nobody reads.
        if (::dup2(inputCopy.descriptor, STDIN_FILENO) != STDIN_FILENO) {
            const int error = errno;
            session.restore();
            say(std::string("cannot put the copy of standard input in its place: ") + std::strerror(error));
            return refusedStatus;
        }
        ::close(inputCopy.descriptor);
        keys.typedAhead(copied.typed);
    }
    display.startFrom(pc, screenRead, screenRead ? &before->characters : nullptr,
                      screenRead ? &before->styles : nullptr);
    // A dissolve from a screen that could not be read starts from blanks, and still
    // ends with the whole area grey.
    if (terminal::usesScreenContents(kind) && !screenRead) display.paintAreaAtEnd();

    platform::Dos dos(printer, console, tail, arguments);
    terminal::TerminalActivity activity(display, pc);
    dos.setActivity(&activity);

    int status = 0;
    std::string failure;
    try {
        startup::runProgram(pc, dos, {extras.extras, timeout.timeout});
    } catch (const platform::ProcessEnded& ended) {
        status = ended.exitCode;
    } catch (const terminal::InputEnded&) {
        status = refusedStatus;
        failure = "the terminal closed";
    } catch (const std::exception& error) {
        status = refusedStatus;
        failure = "stopped by an internal error: " + outside_text::escaped(error.what());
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
    spooler.finish();
    return status;
}
