// Start-up, dispatch on the command tail, and the two exits.
#include "startup/startup.h"

#include "batch/batch_tools.h"
#include "platform/ascii.h"
#include "platform/screen_text.h"
#include "startup/file_set.h"
#include "viewer/about_text.h"

namespace startup {

namespace {

using platform::ascii::blank;
using platform::ascii::carriageReturn;
// Carries a run from its first screen query to the end of the process. runProgram builds the one
// Program, copies the requests into its settings, then calls startUp and dispatch in that order,
// since the exits put back what startUp saved. dispatch has classifyTail sort the command tail,
// runs the matching tool or the file iteration, and leaves through one of the two exits. The exit
// code travels in Program, so it must be stored before an exit is called.
constexpr std::uint8_t asterisk = 0x2A, fullStop = 0x2E;

constexpr bool isSupportedMode(std::uint8_t mode) { return mode == 2 || mode == 3 || mode == 7; }

}  // namespace

void runProgram(platform::Pc& pc, platform::Dos& dos, const Requests& requests) {
    Program program(pc, dos);
    program.settings.keyTimeout = requests.keyTimeout;
    program.settings.extras = requests.extras;
    startUp(program);
    dispatch(program);
}

void startUp(Program& program) {
    platform::Pc& pc = program.pc;
    program.dos.setTransferArea(&program.findRecord);

    platform::VideoMode video = pc.getVideoMode();
    // A 40-column or graphics screen is switched to 80-column text. Setting a mode
    // always takes effect here; should it ever not, the second look carries on with
    // what it finds rather than trying for ever.
    if (!isSupportedMode(video.mode)) {
        pc.setVideoMode(2);
        video = pc.getVideoMode();
    }
    // Taken from the second look where the mode was changed, so page and mode describe the screen
    // the run really uses.
    program.startupVideo.startMode = video.mode;
    program.startupVideo.startPage = video.activePage;
    if (video.mode == 7) {
        program.settings.menuHighlightMask = 0x7F;
        program.settings.videoSegment = platform::monochromeSegment;
    }

    program.startupVideo.savedCursorPosition = pc.getCursorPosition(video.activePage);
    // The shape must be read before the next line hides the cursor, or the exits would put the
    // hidden shape back.
    program.startupVideo.savedCursorShape = pc.getCursorShape();
    pc.setCursorShape(platform::hiddenCursorShape);

    // The page offset is added last because mode 7 replaces the base segment above; done earlier,
    // it would be lost. On page 0 the segment stays as it is.
    program.settings.videoSegment = static_cast<std::uint16_t>(
        program.settings.videoSegment + program.startupVideo.startPage * program.settings.paragraphsPerPage);
}

TailCommand classifyTail(const std::uint8_t* tail) {
    const std::uint8_t* read = tail;
    // Only blanks are skipped: a tab is part of whatever follows it.
    while (*read == blank) ++read;
    if (*read == carriageReturn) return TailCommand{TailKind::about, read};
    // The second byte is read only after an asterisk, so an empty tail is not read past its
    // carriage return. So a lone asterisk, or one before a blank or a full stop as in *.TXT,
    // counts as a file specification.
    const std::uint8_t next = read[0] == asterisk ? read[1] : carriageReturn;
    if (read[0] != asterisk || next == blank || next == carriageReturn || next == fullStop)
        return TailCommand{TailKind::files, read};
    // Setting bit 20h folds exactly the capitals onto the small letters for Z, D and F.
    switch (next | 0x20) {
    case 'z': return TailCommand{TailKind::sweep, read + 1};
    case 'd': return TailCommand{TailKind::dissolve, read + 1};
    case 'f': return TailCommand{TailKind::functionKeyWait, read + 1};
    default: return TailCommand{TailKind::menu, read + 1};
    }
}

std::string joinTail(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        // The test is on the tail, not the argument: an empty first argument adds no blank, while
        // an empty one between a and b leaves two.
        if (!tail.empty()) tail.push_back(static_cast<char>(blank));
        tail.append(argument);
    }
    return tail;
}

void dispatch(Program& program) {
    const TailCommand command = classifyTail(program.dos.commandTail());
    // The cases need no break after an exit, because both exits are noreturn; only files leaves
    // the switch and reaches iterateFileSet.
    switch (command.kind) {
    case TailKind::about: platform::printScreenTextAsLines(program.pc, viewer::AboutText); exitRestoringShape(program);
    case TailKind::sweep: batch::soundSweep(program.pc); exitRestoringShape(program);
    case TailKind::dissolve: batch::dissolveScreen(program.pc); exitRestoringShape(program);
    case TailKind::functionKeyWait:
        program.exitCode = batch::waitFunctionKey(program.pc, program.settings.keyTimeout);
        exitRestoringCursor(program);
    case TailKind::menu: {
        const batch::BatchEnd end = batch::runMenu(program.pc, program.settings, program.startupVideo, command.rest);
        program.exitCode = end.exitCode;
        if (end.restoreCursor) exitRestoringCursor(program);
        exitRestoringShape(program);
    }
    case TailKind::files: break;
    }
    iterateFileSet(program, command.rest);
}

void exitRestoringCursor(Program& program) {
    // The position goes back first, since exitRestoringShape ends the process and nothing after it
    // would run.
    program.pc.setCursorPosition(program.startupVideo.startPage, program.startupVideo.savedCursorPosition);
    exitRestoringShape(program);
}

void exitRestoringShape(Program& program) {
    program.pc.setCursorShape(program.startupVideo.savedCursorShape);
    program.dos.terminate(program.exitCode);
}

}  // namespace startup
