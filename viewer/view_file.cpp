// The view of one file: its screen, the first page, and the key loop that turns each
// key into at most one command.
#include "viewer/view_file.h"

#include "platform/pc_keys.h"
#include "viewer/follow.h"
#include "viewer/movement.h"
#include "viewer/page_display.h"
#include "viewer/printer_echo.h"
#include "viewer/search_commands.h"
#include "viewer/status_row.h"
#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

namespace scan = platform::scan;

// The letter keys act in either case, but not in their Ctrl form (below 20h) or their
// Alt form (00h): the character code must be at least the capital letter's.
constexpr bool isLetterKey(platform::Key key, std::uint8_t scanCode, char capital) {
    return key.scanCode == scanCode && key.character >= static_cast<std::uint8_t>(capital);
}
constexpr bool isAltKey(platform::Key key, std::uint8_t scanCode) {
    return key.scanCode == scanCode && key.character == 0x00;
}

constexpr int wheelLines = 3;

// less's keys, for those who asked for them: each stands for a key of the viewer's own.
// They are read by the character typed alone, and none is a key the viewer acts on.
struct LessKey {
    std::uint8_t character;
    platform::Key meaning;
};
constexpr platform::Key escKey{0x1B, scan::esc}, endKey{0, scan::end}, homeKey{0, scan::home}, downKey{0, scan::down},
    upKey{0, scan::up}, pageUpKey{0, scan::pageUp}, scanKey{'S', scan::s}, againKey{'A', scan::a};
constexpr LessKey lessKeys[] = {
    {'q', escKey},  {'Q', escKey},    {'G', endKey},   {'>', endKey},   {'g', homeKey}, {'<', homeKey},
    {'j', downKey}, {0x0D, downKey},  {0x0E, downKey}, {0x05, downKey}, {'k', upKey},   {0x10, upKey},
    {0x19, upKey},  {'b', pageUpKey}, {'/', scanKey},  {'n', againKey},
};

// The key a less key stands for; any other key as it is.
platform::Key meaningOf(platform::Key key) {
    for (const LessKey& less : lessKeys)
        if (key.character == less.character) return less.meaning;
    return key;
}

}  // namespace

void startFile(View& view) {
    ViewerState& state = view.state;
    store::LineStore& lines = view.lineStore;
    state.pageMode = false;
    state.pageMoved = false;
    state.echoOn = false;
    state.searchMode = search::SearchMode::none;
    view.anchors.matchLine = store::noPosition;

    // Setting the mode clears the screen and shows page 0; the page found at start-up
    // is shown again, since every write of the view goes to that page.
    view.pc.setVideoMode(view.startupVideo.startMode);
    view.pc.setActivePage(view.startupVideo.startPage);
    clearScreen(view);
    clearCommandField(view);
    formatStatus(view);
    state.shownDate = view.findRecord.date;
    state.shownTime = view.findRecord.time;
    printHeaderText(view);
    printPath(view);

    // A file that cannot be opened (gone since the find, refused, not a plain file)
    // is shown as an empty one: no read is ever made through an invalid handle.
    lines.fileHandle = view.dos.open(view.path);
    lines.fileSize = lines.fileHandle.valid() ? view.findRecord.size : 0;
    lines.resetStore();
    if (lines.fileSize != 0) {
        // A first chunk that gives no line leaves an empty store and an empty page.
        (void)lines.readForward();
        state.columnOffset = 0;
        drawPage(view, lines.firstPos);
    }
    state.fitsOnScreen = lines.lineCount <= textRows;
    if (view.settings.extras.follow) state.readChange = view.dos.stateOf(lines.fileHandle).changed;
    if (view.settings.extras.status) showPlace(view);
}

namespace {

// The commands a key runs whether or not it comes second after Alt-L.
bool runSecondKeyCommand(View& view, platform::Key key, search::Walk walk) {
    if (isAltKey(key, scan::p)) {
        toggleEcho(view);
    } else if (isAltKey(key, scan::f1)) {
        aboutScreen(view);
        drawPage(view, view.anchors.topLine);
    } else if (isLetterKey(key, scan::a, 'A')) {
        searchAgain(view, walk);
    } else {
        return false;
    }
    return true;
}

}  // namespace

namespace {

bool runCommand(View& view, platform::Key key, search::Walk walk) {
    const bool fits = view.state.fitsOnScreen;
    switch (key.scanCode) {
    case scan::esc: view.state.quitAll = false; return false;
    case scan::down:
        if (!fits) lineDown(view);
        return true;
    case scan::up:
        if (!fits) lineUp(view);
        return true;
    case scan::home: goHome(view); return true;
    case scan::end: goEnd(view); return true;
    case scan::pageUp:
        if (!fits) pageUp(view);
        return true;
    case scan::space:
    case scan::pageDown:
        if (!fits) pageDown(view);
        return true;
    case scan::left: panLeft(view); return true;
    case scan::right: panRight(view); return true;
    case scan::wheelUp:
    case scan::wheelDown:
        // The wheel, where it was asked for: three lines a notch, as pagers move.
        if (!fits && view.settings.extras.wheel) {
            void (*const move)(View&) = key.scanCode == scan::wheelUp ? lineUp : lineDown;
            for (int line = 0; line < wheelLines; ++line) move(view);
        }
        return true;
    default: break;
    }
    if (isLetterKey(key, scan::f, 'F')) {
        startSearch(view, search::SearchMode::find, walk);
    } else if (isLetterKey(key, scan::s, 'S')) {
        startSearch(view, search::SearchMode::scan, walk);
    } else if (isAltKey(key, scan::l)) {
        // The second key is read at once and always used up.
        const platform::Key second = platform::readKey(view.pc);
        if (isAltKey(second, scan::m)) {
            view.state.quitAll = true;
            return false;
        }
        runSecondKeyCommand(view, second, walk);
    } else {
        runSecondKeyCommand(view, key, walk);
    }
    return true;
}

}  // namespace

bool runKey(View& view, platform::Key key, search::Walk walk) {
    const platform::Extras& extras = view.settings.extras;
    endNotice(view);
    // Ctrl-End follows the file until a key comes, which is then run as usual.
    while (extras.follow && key.scanCode == scan::ctrlEnd) key = followFile(view);
    if (extras.keys) key = meaningOf(key);
    const bool staying = runCommand(view, key, walk);
    if (staying && extras.status) showPlace(view);
    return staying;
}

void awaitKey(View& view) { view.setCursor(commandFieldColumn, commandRow); }

void endFile(View& view) {
    view.dos.close(view.lineStore.fileHandle);
    view.lineStore.fileHandle = platform::FileHandle{};
}

void viewFile(View& view) {
    startFile(view);
    do awaitKey(view);
    while (runKey(view, platform::readKey(view.pc)));
    endFile(view);
}

}  // namespace viewer
