// The search commands.
#include "search/search.h"

#include "platform/pc_keys.h"
#include "search/raw_filter.h"
#include "startup/startup.h"
#include "viewer/movement.h"
#include "viewer/page_display.h"
#include "viewer/printer_echo.h"
#include "viewer/viewer_screen.h"

namespace search {

namespace {

using viewer::patternCapacity;
using viewer::patternEnd;

// Lines above the match when the page is placed: the match stands on row 10.
constexpr int linesAboveMatch = 9;

constexpr std::uint8_t foldLetter(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c & ~0x20) : c; }

std::uint8_t patternLength(const std::uint8_t* pattern) {
    std::uint8_t length = 0;
    // The pattern always ends within its buffer; the bound keeps a test inside it
    // whatever the buffer holds.
    while (length < patternCapacity && pattern[length] != patternEnd) ++length;
    return length;
}

// Places the page around a match at p, index i, in a file longer than one screen.
void placeMatch(startup::Program& program, store::StorePosition p, std::uint16_t i) {
    store::LineStore& lines = program.lineStore;
    store::ViewAnchors& anchors = program.anchors;
    store::StorePosition top = p;
    std::uint16_t topIndex = i;
    for (int step = 0; step < linesAboveMatch; ++step) {
        if (!lines.stepBackward(top)) {
            // The start of the file: the page starts with its first line.
            anchors.topIndex = topIndex;
            viewer::drawPage(program, top);
            return;
        }
        topIndex = store::wrap16(topIndex + lines.frontShift - 1);
    }
    anchors.topLine = top;
    anchors.topIndex = topIndex;
    // A page that would run past the end of the file is moved up to end with it.
    store::StorePosition below = top;
    std::uint16_t belowIndex = topIndex;
    for (int step = 0; step < viewer::textRows; ++step) {
        if (!lines.stepForward(below)) {
            for (int back = 0; back < viewer::textRows && lines.stepBackward(below); ++back)
                belowIndex = store::wrap16(belowIndex + lines.frontShift - 1);
            anchors.topIndex = belowIndex;
            viewer::drawPage(program, below);
            return;
        }
        belowIndex = store::wrap16(belowIndex - lines.frontShift + 1);
    }
    viewer::drawPage(program, anchors.topLine);
}

}  // namespace

bool textHoldsPattern(const std::uint8_t* text, std::uint8_t n, const std::uint8_t* pattern, bool foldLetters) {
    const std::uint8_t m = patternLength(pattern);
    if (m == 0) return true;
    for (int start = 0; start + m <= n; ++start) {
        int k = 0;
        while (k < m) {
            const std::uint8_t c = foldLetters ? foldLetter(text[start + k]) : text[start + k];
            if (c != pattern[k]) break;
            ++k;
        }
        if (k == m) return true;
    }
    return false;
}

bool lineMatches(const startup::Program& program, store::StorePosition p) {
    return textHoldsPattern(program.lineStore.lineCharacters(p), program.lineStore.lineLength(p),
                            program.viewerState.searchPattern.data(),
                            program.viewerState.searchMode == viewer::searchFind);
}

void restorePrompt(startup::Program& program) {
    viewer::clearCommandField(program);
    startup::printScreenText(program, viewer::CommandPrompt);
}

bool readPattern(startup::Program& program) {
    viewer::ViewerState& state = program.viewerState;
    std::uint8_t typed = 0;
    for (;;) {
        const startup::Key key = startup::readKey(program);
        if (key.scanCode == platform::scan::enter || key.scanCode == platform::scan::esc) {
            // Cancelled input keeps what was typed as the pattern, so a later Again
            // always has one that ends inside the buffer.
            state.searchPattern[typed] = patternEnd;
            return key.scanCode == platform::scan::enter;
        }
        if (key.scanCode == platform::scan::backspace) {
            if (typed == 0) continue;
            --typed;
            for (const std::uint8_t c : {0x08, 0x20, 0x08}) program.pc.teletypeOutput(c);
            continue;
        }
        if (key.character < 0x20 || typed == patternCapacity) continue;
        const std::uint8_t c = state.searchMode == viewer::searchFind ? foldLetter(key.character) : key.character;
        state.searchPattern[typed++] = c;
        program.pc.teletypeOutput(c);
    }
}



namespace {

// Walks forward from p (index i) to the first line that matches; true with p and i
// at it, false at the file's end. With passOver set, each time the walk stands at the
// store's end it asks the raw filter where the next line that could match may lie,
// and the store passes over the stretch before it as its loads would.
bool walkToMatch(startup::Program& program, store::StorePosition& p, std::uint16_t& i, bool passOver) {
    store::LineStore& lines = program.lineStore;
    const viewer::ViewerState& state = program.viewerState;
    RawNeedle needle;
    bool filter = passOver && makeNeedle(state.searchPattern.data(), state.searchMode == viewer::searchFind, needle);
    // What the read-ahead holds may be of another file, or of this one as it was.
    program.skipScratch.readAhead.length = 0;
    // Where the raw bytes next hold the needle, from where it was last looked for.
    std::uint64_t candidate = 0;
    bool haveCandidate = false;
    for (;;) {
        if (p == lines.endPos) {
            if (lines.endOffset >= lines.fileSize) return false;
            if (filter) {
                if (!haveCandidate || candidate < lines.endOffset) {
                    // A file that cannot be read ahead is walked line by line.
                    filter = findInFile(lines.fileReader(), lines.fileHandle, lines.endOffset, lines.fileSize, needle,
                                        program.skipScratch.readAhead, candidate);
                    haveCandidate = filter;
                }
                // Nothing beyond the store can match: the walk would end at the file's
                // end, and what follows a failed search does not depend on the way there.
                if (filter && candidate >= lines.fileSize) return false;
                if (filter && lines.skipForwardTo(candidate, program.skipScratch)) {
                    p = lines.endPos;
                    i = store::wrap16(lines.lineCount + 1);
                }
            }
            // The file's end, or a chunk that gives no line, which reads as its end.
            if (!lines.loadForward()) return false;
            p.offset = store::wrap16(p.offset - lines.byteShift);
            i = store::wrap16(i - lines.frontShift);
        }
        if (lineMatches(program, p)) return true;
        p = lines.nextRecord(p);
        i = store::wrap16(i + 1);
    }
}

void searchWith(startup::Program& program, store::StorePosition p, std::uint16_t i, bool passOver) {
    store::LineStore& lines = program.lineStore;
    store::ViewAnchors& anchors = program.anchors;
    if (walkToMatch(program, p, i, passOver)) {
        anchors.matchLine = p;
        anchors.matchIndex = i;
        if (program.viewerState.fitsOnScreen) {
            viewer::paintRow(program, viewer::rowOfIndex(program, i), true);
        } else {
            placeMatch(program, p, i);
        }
        restorePrompt(program);
        return;
    }
    restorePrompt(program);
    if (program.viewerState.fitsOnScreen) {
        viewer::resetOffsetOfFittingFile(program);
        return;
    }
    // A last chunk that cannot be read leaves the store as it was; its last page is
    // shown all the same, so the page is never left pointing at lines the walk dropped.
    (void)lines.loadEnd();
    viewer::showLastPage(program);
}

void startWith(startup::Program& program, std::uint8_t mode, bool passOver) {
    viewer::ViewerState& state = program.viewerState;
    store::ViewAnchors& anchors = program.anchors;
    startup::printScreenText(program, mode == viewer::searchFind ? viewer::FindPrompt : viewer::ScanPrompt);
    state.searchMode = mode;
    viewer::echoOff(program);
    if (anchors.hasMatch()) {
        if (viewer::isOnPage(program, anchors.matchLine))
            viewer::paintRow(program, viewer::rowOfIndex(program, anchors.matchIndex), false);
        anchors.matchLine = store::noPosition;
    }
    if (!readPattern(program) || state.searchPattern[0] == patternEnd) {
        restorePrompt(program);
        return;
    }
    startup::printScreenText(program, viewer::WaitPrompt);
    searchWith(program, anchors.topLine, anchors.topIndex, passOver);
}

void againWith(startup::Program& program, bool passOver) {
    store::ViewAnchors& anchors = program.anchors;
    if (program.viewerState.searchMode == viewer::searchNone) return;
    store::StorePosition start = anchors.topLine;
    std::uint16_t index = anchors.topIndex;
    if (anchors.hasMatch() && viewer::isOnPage(program, anchors.matchLine)) {
        viewer::paintRow(program, viewer::rowOfIndex(program, anchors.matchIndex), false);
        // The line after the match is in the store or is its end: this step never loads.
        start = anchors.matchLine;
        (void)program.lineStore.stepForward(start);
        index = store::wrap16(anchors.matchIndex + 1);
    }
    anchors.matchLine = store::noPosition;
    searchWith(program, start, index, passOver);
}

}  // namespace

void searchFrom(startup::Program& program, store::StorePosition p, std::uint16_t i) { searchWith(program, p, i, true); }

void startSearch(startup::Program& program, std::uint8_t mode) { startWith(program, mode, true); }

void startSearchLineByLine(startup::Program& program, std::uint8_t mode) { startWith(program, mode, false); }

void searchAgain(startup::Program& program) { againWith(program, true); }

void searchAgainLineByLine(startup::Program& program) { againWith(program, false); }

void searchFromLineByLine(startup::Program& program, store::StorePosition p, std::uint16_t i) {
    searchWith(program, p, i, false);
}

}  // namespace search
