// The search commands of the viewer.
#include "viewer/search_commands.h"

#include <optional>

#include "platform/ascii.h"
#include "platform/pc_keys.h"
#include "viewer/movement.h"
#include "viewer/page_display.h"
#include "viewer/printer_echo.h"
#include "viewer/status_row.h"
#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

using search::patternCapacity;
using search::patternEnd;

// Lines above the match when the page is placed: the match stands on row 10.
constexpr int linesAboveMatch = 9;

search::Query queryOf(const View& view) {
    return search::Query{view.state.searchPattern.data(), view.state.searchMode == search::SearchMode::find};
}

// Places the page around a match at p, index i, in a file longer than one screen.
void placeMatch(View& view, store::StorePosition p, std::uint16_t i) {
    store::LineStore& lines = view.lineStore;
    store::ViewAnchors& anchors = view.anchors;
    store::StorePosition top = p;
    std::uint16_t topIndex = i;
    for (int step = 0; step < linesAboveMatch; ++step) {
        if (!lines.stepBackward(top)) {
            // The start of the file: the page starts with its first line.
            anchors.topIndex = topIndex;
            drawPage(view, top);
            return;
        }
        topIndex = store::wrap16(topIndex + lines.frontShift - 1);
    }
    anchors.topLine = top;
    anchors.topIndex = topIndex;
    // A page that would run past the end of the file is moved up to end with it.
    store::StorePosition below = top;
    std::uint16_t belowIndex = topIndex;
    for (int step = 0; step < textRows; ++step) {
        if (!lines.stepForward(below)) {
            for (int back = 0; back < textRows && lines.stepBackward(below); ++back)
                belowIndex = store::wrap16(belowIndex + lines.frontShift - 1);
            anchors.topIndex = belowIndex;
            drawPage(view, below);
            return;
        }
        belowIndex = store::wrap16(belowIndex - lines.frontShift + 1);
    }
    drawPage(view, anchors.topLine);
}

// Between the search's file reads, for those who asked for searches they can stop: how
// far the search has come, over the key help now and then, and whether Esc or Ctrl-C
// is there to stop it. Any other key waits for the search to end, as it always did.
class SearchWatch final : public platform::BreakHandler {
public:
    explicit SearchWatch(View& view) : view(view) {}

    bool breakRequested(std::uint64_t offsetReached) override {
        const std::uint32_t now = view.pc.timerTicks();
        if (!shown || now - shownAt >= ticksBetweenProgress) {
            showProgress(offsetReached);
            shown = true;
            shownAt = now;
        }
        const std::optional<std::uint16_t> key = view.pc.keyReady();
        if (!key || !(platform::scanCodeOf(*key) == platform::scan::esc ||
                      platform::characterOf(*key) == platform::ascii::controlC))
            return false;
        (void)platform::readKey(view.pc);
        stopped = true;
        return true;
    }

    bool stopped = false;

private:
    // Five ticks of the PC's timer, a little over a quarter of a second.
    static constexpr std::uint32_t ticksBetweenProgress = 5;

    void showProgress(std::uint64_t offsetReached) {
        const std::uint64_t size = view.lineStore.fileSize;
        const std::uint64_t reached = offsetReached < size ? offsetReached : size;
        const unsigned share =
            size == 0 ? 100 : static_cast<unsigned>(static_cast<unsigned __int128>(reached) * 100 / size);
        char text[] = "Searched     %";
        for (int place = 12, rest = static_cast<int>(share); place >= 10 && (rest != 0 || place == 12);
             --place, rest /= 10)
            text[place] = static_cast<char>('0' + rest % 10);
        showNotice(view, text);
    }

    View& view;
    bool shown = false;
    std::uint32_t shownAt = 0;
};

// The walk, which a search that may be stopped runs with the watch on its reads; false
// when it found no match or was stopped.
bool walkWatched(View& view, store::StorePosition& p, std::uint16_t& i, search::Walk walk, bool& stopped) {
    store::LineStore& lines = view.lineStore;
    stopped = false;
    if (!view.settings.extras.stop) return search::walkToMatch(lines, view.passOverScratch, queryOf(view), walk, p, i);
    lines.save(view.state.beforeSearch);
    SearchWatch watch(view);
    view.dos.setBreakHandler(&watch);
    const bool found = search::walkToMatch(lines, view.passOverScratch, queryOf(view), walk, p, i);
    view.dos.setBreakHandler(nullptr);
    endNotice(view);
    if (!watch.stopped) return found;
    lines.restore(view.state.beforeSearch);
    stopped = true;
    return false;
}

}  // namespace

bool lineMatches(const View& view, store::StorePosition p) {
    return search::lineMatches(view.lineStore, p, queryOf(view));
}

void restorePrompt(View& view) {
    clearCommandField(view);
    view.print(CommandPrompt);
}

bool readPattern(View& view) {
    ViewerState& state = view.state;
    std::uint8_t typed = 0;
    for (;;) {
        const platform::Key key = platform::readKey(view.pc);
        if (key.scanCode == platform::scan::enter || key.scanCode == platform::scan::esc) {
            // Cancelled input keeps what was typed as the pattern, so a later Again
            // always has one that ends inside the buffer.
            state.searchPattern[typed] = patternEnd;
            return key.scanCode == platform::scan::enter;
        }
        if (key.scanCode == platform::scan::backspace) {
            if (typed == 0) continue;
            --typed;
            for (const std::uint8_t c : {0x08, 0x20, 0x08}) view.pc.teletypeOutput(c);
            continue;
        }
        if (key.character < 0x20 || typed == patternCapacity) continue;
        const std::uint8_t c =
            state.searchMode == search::SearchMode::find ? search::foldLetter(key.character) : key.character;
        state.searchPattern[typed++] = c;
        view.pc.teletypeOutput(c);
    }
}

void searchFrom(View& view, store::StorePosition p, std::uint16_t i, search::Walk walk) {
    store::LineStore& lines = view.lineStore;
    store::ViewAnchors& anchors = view.anchors;
    bool stopped = false;
    if (walkWatched(view, p, i, walk, stopped)) {
        anchors.matchLine = p;
        anchors.matchIndex = i;
        if (view.state.fitsOnScreen) {
            paintRow(view, rowOfIndex(view, i), Highlight::match);
        } else {
            placeMatch(view, p, i);
        }
        restorePrompt(view);
        return;
    }
    restorePrompt(view);
    if (stopped) {
        // The page is the one before the search: the walk draws nothing, and the store is
        // back as it was.
        showNotice(view, StoppedNotice);
        return;
    }
    if (view.settings.extras.status) showNotice(view, NotFoundNotice);
    if (view.state.fitsOnScreen) {
        resetOffsetOfFittingFile(view);
        return;
    }
    // A last chunk that cannot be read leaves the store as it was; its last page is
    // shown all the same, so the page is never left pointing at lines the walk dropped.
    (void)lines.loadEnd();
    showLastPage(view);
}

void startSearch(View& view, search::SearchMode mode, search::Walk walk) {
    ViewerState& state = view.state;
    store::ViewAnchors& anchors = view.anchors;
    view.print(mode == search::SearchMode::find ? FindPrompt : ScanPrompt);
    state.searchMode = mode;
    echoOff(view);
    if (anchors.hasMatch()) {
        if (isOnPage(view, anchors.matchLine)) paintRow(view, rowOfIndex(view, anchors.matchIndex), Highlight::none);
        anchors.matchLine = store::noPosition;
    }
    if (!readPattern(view) || state.searchPattern[0] == patternEnd) {
        restorePrompt(view);
        return;
    }
    view.print(WaitPrompt);
    searchFrom(view, anchors.topLine, anchors.topIndex, walk);
}

void searchAgain(View& view, search::Walk walk) {
    store::ViewAnchors& anchors = view.anchors;
    if (view.state.searchMode == search::SearchMode::none) return;
    store::StorePosition start = anchors.topLine;
    std::uint16_t index = anchors.topIndex;
    if (anchors.hasMatch() && isOnPage(view, anchors.matchLine)) {
        paintRow(view, rowOfIndex(view, anchors.matchIndex), Highlight::none);
        // The line after the match is in the store or is its end: this step never loads.
        start = anchors.matchLine;
        (void)view.lineStore.stepForward(start);
        index = store::wrap16(anchors.matchIndex + 1);
    }
    anchors.matchLine = store::noPosition;
    searchFrom(view, start, index, walk);
}

}  // namespace viewer
