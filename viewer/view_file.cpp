// The view of one file: its screen, the first page, and the key loop that turns each
// key into at most one command.
#include "viewer/view_file.h"

#include "platform/pc_keys.h"
#include "search/search.h"
#include "startup/screen_text.h"
#include "startup/startup.h"
#include "viewer/movement.h"
#include "viewer/page_display.h"
#include "viewer/printer_echo.h"
#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

namespace scan = platform::scan;
constexpr std::uint8_t scanF = 0x21, scanS = 0x1F, scanA = 0x1E, scanL = 0x26, scanM = 0x32, scanP = 0x19;

// The letter keys act in either case, but not in their Ctrl form (below 20h) or their
// Alt form (00h): the character code must be at least the capital letter's.
constexpr bool isLetterKey(startup::Key key, std::uint8_t scanCode, char capital) {
    return key.scanCode == scanCode && key.character >= static_cast<std::uint8_t>(capital);
}
constexpr bool isAltKey(startup::Key key, std::uint8_t scanCode) {
    return key.scanCode == scanCode && key.character == 0x00;
}

void startFile(startup::Program& program) {
    ViewerState& state = program.viewerState;
    store::LineStore& lines = program.lineStore;
    state.pageMode = false;
    state.pageMoved = false;
    state.echoOn = false;
    state.searchMode = searchNone;
    program.anchors.matchLine = store::noPosition;

    // Setting the mode clears the screen and shows page 0; the page found at start-up
    // is shown again, since every write of the view goes to that page.
    program.pc.setVideoMode(program.startupVideo.startMode);
    program.pc.setActivePage(program.startupVideo.startPage);
    clearScreen(program);
    clearCommandField(program);
    formatStatus(program);
    printHeaderText(program);
    printPath(program);

    // A file that cannot be opened (gone since the find, refused, not a plain file)
    // is shown as an empty one: no read is ever made through an invalid handle.
    lines.fileHandle = program.dos.open(program.pathBuffer);
    lines.fileSize = lines.fileHandle.valid() ? program.findRecord.size : 0;
    lines.resetStore();
    if (lines.fileSize != 0) {
        // A first chunk that gives no line leaves an empty store and an empty page.
        (void)lines.readForward();
        state.columnOffset = 0;
        drawPage(program, lines.firstPos);
    }
    state.fitsOnScreen = lines.lineCount <= textRows;
}

// The commands a key runs whether or not it comes second after Alt-L.
bool runSecondKeyCommand(startup::Program& program, startup::Key key) {
    if (isAltKey(key, scanP)) {
        toggleEcho(program);
    } else if (isAltKey(key, scan::f1)) {
        aboutScreen(program);
        drawPage(program, program.anchors.topLine);
    } else if (isLetterKey(key, scanA, 'A')) {
        search::searchAgain(program);
    } else {
        return false;
    }
    return true;
}

// Runs the command of one key; false when the key leaves the file.
bool runKey(startup::Program& program, startup::Key key) {
    const bool fits = program.viewerState.fitsOnScreen;
    switch (key.scanCode) {
    case scan::esc:
        program.viewerState.quitAll = false;
        return false;
    case scan::down:
        if (!fits) lineDown(program);
        return true;
    case scan::up:
        if (!fits) lineUp(program);
        return true;
    case scan::home:
        goHome(program);
        return true;
    case scan::end:
        goEnd(program);
        return true;
    case scan::pageUp:
        if (!fits) pageUp(program);
        return true;
    case scan::space:
    case scan::pageDown:
        if (!fits) pageDown(program);
        return true;
    case scan::left:
        panLeft(program);
        return true;
    case scan::right:
        panRight(program);
        return true;
    default:
        break;
    }
    if (isLetterKey(key, scanF, 'F')) {
        search::startSearch(program, searchFind);
    } else if (isLetterKey(key, scanS, 'S')) {
        search::startSearch(program, searchScan);
    } else if (isAltKey(key, scanL)) {
        // The second key is read at once and always used up.
        const startup::Key second = startup::readKey(program);
        if (isAltKey(second, scanM)) {
            program.viewerState.quitAll = true;
            return false;
        }
        runSecondKeyCommand(program, second);
    } else {
        runSecondKeyCommand(program, key);
    }
    return true;
}

}  // namespace

void viewFile(startup::Program& program) {
    startFile(program);
    do startup::setCursor(program, commandFieldColumn, commandRow);
    while (runKey(program, startup::readKey(program)));
    program.dos.close(program.lineStore.fileHandle);
    program.lineStore.fileHandle = platform::FileHandle{};
}

}  // namespace viewer
