// The terminal devices.
#include "frontends/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "frontends/common/descriptor_writes.h"
#include "frontends/terminal/clipboard_printer.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/launch.h"
#include "frontends/terminal/session.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "platform/utf8.h"

namespace terminal {

using platform::PageCells;
using platform::screenColumns;
using platform::screenRows;

namespace {

// The screen reaches the terminal at least this often during long work.
constexpr auto heartbeatInterval = std::chrono::milliseconds(50);
// Ctrl-L asks for the screen to be drawn afresh, as in full-screen programs of the
// terminal; it is the front end's own key and never reaches the program while it shows
// a screen of its own.
constexpr std::uint16_t repaintKey = platform::keyCode(platform::scan::l, 'L' & 0x1F);
// Frames that follow each other with no key between them (the passes of the dissolve)
// are kept apart by about one refresh of a display, so that each of them is seen.
constexpr auto frameInterval = std::chrono::milliseconds(16);
// How often long work that asks whether a key is there looks at the terminal: often
// enough that Esc stops it at once, seldom enough that asking costs nothing.
constexpr auto readyLookInterval = std::chrono::milliseconds(5);

// 0, or the error that stopped the write: the terminal or the output is gone, and
// nothing more can be shown. A full terminal is waited for.
int writeAll(int descriptor, const char* bytes, std::size_t length) {
    return descriptor_writes::writeAll(descriptor, bytes, length, descriptor_writes::WhenFull::wait);
}

}  // namespace

TerminalDisplay::TerminalDisplay(int terminal, TerminalTraits traits, bool consoleIsTerminal, Clock& clock)
    : terminal(terminal), consoleIsTerminal(consoleIsTerminal), clock(clock), writer(traits), columns(traits.columns),
      rows(traits.rows) {
    out.reserve(64 * 1024);
    workStart = lastShow = clock.now();
}

PageCells TerminalDisplay::pageOf(const platform::Pc& pc) { return pc.readPage(pc.getVideoMode().activePage); }

CursorState TerminalDisplay::cursorOf(const platform::Pc& pc) const {
    const std::uint16_t shape = pc.getCursorShape();
    CursorState cursor;
    // Bit 5 of the start line turns the adapter's cursor off; 3030h is how the program does it.
    cursor.visible = (shape & 0x2000) == 0;
    cursor.position = pc.getCursorPosition(pc.getVideoMode().activePage);
    if (shape == startShape) {
        cursor.style = CursorStyle::terminalDefault;
    } else {
        const int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
        cursor.style = start * 2 <= end ? CursorStyle::block : CursorStyle::underline;
    }
    return cursor;
}

void TerminalDisplay::startFrom(const platform::Pc& pc, bool screenKnown, const ShownCharacters* shown,
                                const ShownStyles* styles) {
    startPage = pageOf(pc);
    startShape = pc.getCursorShape();
    readBack = shown != nullptr;
    if (shown != nullptr) readBackShown = *shown;
    if (readBack) {
        // A cell whose layer told no colours (GNU screen, the console, what a capture
        // left out) was shown as its attribute is drawn: 07h in the terminal's own.
        for (std::size_t cell = 0; cell < startPage.size(); ++cell) {
            const platform::Cell read = startPage[cell];
            const bool told = styles != nullptr && (*styles)[cell].known;
            readBackStyles[cell] =
                ShownStyle{true, read.character, read.attribute,
                           told ? (*styles)[cell].style : styleOfAttribute(writer.traits().colours, read.attribute)};
        }
    }
    // Otherwise the writer knows none of the terminal's cells, as it starts.
    if (screenKnown)
        writer.assume(startPage, readBack ? &readBackShown : nullptr, readBack ? &readBackStyles : nullptr);
    workStart = lastShow = clock.now();
}

void TerminalDisplay::flushTerminal() {
    if (out.empty()) return;
    // One write for the whole frame; the terminal never sees half of it.
    // A terminal that is gone shows as the end of its keys.
    [[maybe_unused]] const int ignored = writeAll(terminal, out.data(), out.size());
    out.clear();
}

void TerminalDisplay::flushConsole() {
    if (console.empty()) return;
    // What is already on its way to the terminal goes first.
    flushTerminal();
    // After the first failure the rest is dropped: what is left of the output is lost
    // either way, and the run ends with that failure reported.
    if (consoleFailure == 0) consoleFailure = writeAll(STDOUT_FILENO, console.data(), console.size());
    console.clear();
}

void TerminalDisplay::consoleText(std::string_view text) {
    for (const char c : text) consoleByte(static_cast<std::uint8_t>(c));
    flushConsole();
}

void TerminalDisplay::teletype(const platform::Pc&, std::uint8_t character) {
    if (drawing) return;  // the page shows it
    consoleTouchedPage = true;
    consoleByte(character);
}

// Console output: the program's line feed and carriage return pairs become line ends
// where standard output is no terminal; a terminal takes them as they are. Every other
// byte is its glyph.
void TerminalDisplay::consoleByte(std::uint8_t character) {
    consoleUsed = true;
    switch (character) {
    case platform::ascii::bell: return;  // the speaker rings it
    case platform::ascii::lineFeed:
        console += '\n';
        consoleAtLineStart = true;
        return;
    case platform::ascii::carriageReturn:
        if (consoleIsTerminal) console += '\r';
        return;
    case platform::ascii::backspace: console += '\b'; return;
    default: console += platform::cp437Glyph(character); consoleAtLineStart = false;
    }
}

void TerminalDisplay::modeSet(const platform::Pc&) {
    flushConsole();
    drawing = true;
    viewing = true;
    writer.clear(out);
}

// A scroll of the page's whole width, on rows the terminal shows, is handed to the
// writer in the terminal's rows; the page's other scrolls leave it to find its moves.
void TerminalDisplay::scrolled(const platform::Pc& pc, const platform::WindowScroll& scroll) {
    if (!drawing || !pageFits()) return;
    const platform::Window window = scroll.window;
    const int top = window.top - windowTop();
    if (scroll.page != pc.getVideoMode().activePage || window.left != 0 || window.right != screenColumns - 1 ||
        top < 0) {
        writer.scrollOutOfReach();
        return;
    }
    const int rowsMoved = scroll.direction == platform::WindowScroll::Direction::up ? scroll.rows : -scroll.rows;
    writer.scrolled(top, window.bottom - windowTop(), rowsMoved, scroll.fillAttribute);
}

void TerminalDisplay::repaint(int newColumns, int newRows) {
    const bool resized = newColumns > 0 && newRows > 0 && (newColumns != columns || newRows != rows);
    if (resized) {
        columns = newColumns;
        rows = newRows;
    }
    TerminalTraits traits = writer.traits();
    // Narrower than the PC's rows nothing is drawn but the notice, which needs no writer.
    traits.columns = columns < screenColumns ? screenColumns : columns;
    traits.rows = rows;
    if (!drawing) {
        // Nothing of the page is on the terminal; only the cursor may have been shown
        // meanwhile, unless the terminal changed its size and so moved what it shows.
        if (!resized) {
            writer.forgetCursor();
            return;
        }
        writer = ScreenWriter(traits);
        writer.forget();
        return;
    }
    writer = ScreenWriter(traits);
    writer.forget();
    pendingRepaint = true;
    noticeShown = false;
}

bool TerminalDisplay::pageFits() const { return columns >= screenColumns && rows >= (viewing ? screenRows - 1 : 1); }

int TerminalDisplay::windowTop() const { return viewing && rows < screenRows ? screenRows - rows : 0; }

PageCells TerminalDisplay::windowOf(const PageCells& page) const {
    const int top = windowTop();
    if (top == 0) return page;
    PageCells window{};
    std::copy(page.begin() + top * screenColumns, page.end(), window.begin());
    return window;
}

int TerminalDisplay::terminalRowOf(int pcRow) const {
    const int shownRows = rows < screenRows ? rows : screenRows;
    return std::clamp(pcRow - windowTop(), 0, shownRows - 1);
}

// The terminal is cleared and given one line, cut to its width, saying the size the
// page needs; nothing else is drawn until a resize makes room.
void TerminalDisplay::showSizeNotice() {
    writer.leave(out);
    out += "\x1b[H\x1b[2J";
    const std::string needed = viewing ? "80 x 24" : "80 columns";
    std::string line =
        "QEL needs " + needed + "; this terminal is " + std::to_string(columns) + " x " + std::to_string(rows);
    // Never up to the last column, where a terminal may wrap.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    if (line.size() > room) line = "QEL needs " + needed;
    if (line.size() > room) line = needed;
    line.resize(std::min(line.size(), room));
    out += line;
    out += "\x1b[?25l";
    // Whatever the terminal shows now, it is not the page.
    writer.forget();
    noticeShown = true;
}

// While a view's header row is not shown, its text is the terminal's title: the title
// the terminal had is saved first (xterm's title stack, which tmux keeps too) and put
// back on every way out. Once set, the title is kept current for the rest of the run.
// The Linux console has no title and would show the sequence's text.
void TerminalDisplay::updateTitle(const platform::Pc& pc) {
    if (!viewing || writer.traits().linuxConsole || (!titleSaved && windowTop() == 0)) return;
    const PageCells page = pageOf(pc);
    LaidOutRow header;
    layOutRow(page.data(), writer.traits().charset, header);
    // The row's characters, its runs of blanks (the gaps between the header's fields)
    // made two; no control of any set gets through, whatever the file's name holds.
    std::string text;
    int blanks = 0;
    for (const GlyphCell& cell : header.cells) {
        const char32_t character = cell.character;
        if (character == wideRight || character < platform::ascii::blank ||
            (character >= platform::ascii::del && character < 0xA0) || character > 0x10FFFF)
            continue;
        if (character == U' ') {
            ++blanks;
            continue;
        }
        if (blanks > 0 && !text.empty()) text.append(blanks > 1 ? 2 : 1, ' ');
        blanks = 0;
        char bytes[platform::utf8MaxLength];
        text.append(bytes, platform::writeUtf8(character, bytes));
    }
    if (titleSaved && text == title) return;
    if (!titleSaved) out += "\x1b[22;2t";
    titleSaved = true;
    out += platform::ascii::osc;
    out += "2;";
    out += text;
    out += static_cast<char>(platform::ascii::bell);
    title = std::move(text);
}

void TerminalDisplay::appendTitleBack(std::string& sequence) const {
    if (titleSaved) sequence += "\x1b[23;2t";
}

void TerminalDisplay::keyDelivered() {
    workStart = clock.now();
    keySinceFrame = true;
}

void TerminalDisplay::heartbeat(const platform::Pc& pc) {
    const Clock::time_point now = clock.now();
    if (now - workStart >= heartbeatInterval && now - lastShow >= heartbeatInterval) show(pc);
}

void TerminalDisplay::show(const platform::Pc& pc) {
    render(pc);
    holdFrame();
    flushTerminal();
    lastShow = clock.now();
    updateRestoreSequence(pc);
}

// Brings the terminal's bytes for the page and cursor into out.
void TerminalDisplay::render(const platform::Pc& pc) {
    flushConsole();
    if (!drawing) {
        // Console output moved the page on as the terminal's own cursor moved; the page
        // as it is now is what the terminal is taken to show.
        const PageCells page = pageOf(pc);
        if (consoleTouchedPage) {
            startPage = page;
            consoleTouchedPage = false;
        }
        if (page != startPage) drawing = true;
    }
    CursorState cursor = cursorOf(pc);
    if (drawing && !pageFits()) {
        if (!noticeShown) showSizeNotice();
    } else if (drawing) {
        // The cursor is shown where its PC row is in the window, and hidden elsewhere.
        const int row = cursor.position.row - windowTop();
        if (row < 0 || row >= (rows < screenRows ? rows : screenRows)) cursor.visible = false;
        else cursor.position.row = static_cast<std::uint8_t>(row);
        if (pendingRepaint) {
            // Whoever had the terminal may have left any modes set.
            writer.leave(out);
            if (viewing) writer.clear(out);
        }
        const std::size_t before = out.size();
        writer.frame(out, windowOf(pageOf(pc)), cursor, readBack ? &readBackShown : nullptr,
                     readBack ? &readBackStyles : nullptr);
        updateTitle(pc);
        frameDrawn = out.size() > before;
    } else {
        writer.cursorOnly(out, cursor.visible, cursor.style);
    }
    // After the frame's last sequence, in the same write.
    if (clipboard != nullptr) clipboard->appendPending(out);
    pendingRepaint = false;
}

// Passes of the dissolve come in a quick loop with no key between them; each frame of
// theirs is held, before it is written, until the one before it has been shown for
// about one refresh of a display, so that each of them is seen.
void TerminalDisplay::holdFrame() {
    if (!frameDrawn) return;
    frameDrawn = false;
    if (!keySinceFrame) {
        const auto since = clock.now() - lastFrame;
        if (since < frameInterval) clock.sleepFor(frameInterval - since);
    }
    lastFrame = clock.now();
    keySinceFrame = false;
}

// What a signal handler writes: the modes put back, and the cursor where the run's end
// would leave it. It is made again only when what it depends on changed: the writer's
// modes, the title, whether the page is drawn and fits, and the cursor's row.
void TerminalDisplay::updateRestoreSequence(const platform::Pc& pc) {
    const bool fits = drawing && pageFits();
    const RestoreInputs inputs{
        writer.modesToPutBack(), titleSaved, drawing, fits,
        fits ? terminalRowOf(pc.getCursorPosition(pc.getVideoMode().activePage).row % screenRows) : 0};
    if (restoreMadeFor == inputs) return;
    restoreMadeFor = inputs;
    std::string sequence;
    writer.leaveSequence(sequence);
    appendTitleBack(sequence);
    if (drawing) {
        sequence += platform::ascii::csi;
        if (inputs.pageFits) appendNumber(sequence, inputs.cursorRow + 1);
        sequence += "H\n";
    }
    TerminalSession::setRestoreSequence(sequence);
}

void TerminalDisplay::finish(const platform::Pc& pc) {
    if (paintAtEnd && !drawing) drawing = true;
    // The last screen and the modes put back go out in one write.
    render(pc);
    holdFrame();
    const platform::CursorPosition cursor = pc.getCursorPosition(pc.getVideoMode().activePage);
    writer.leave(out);
    appendTitleBack(out);
    titleSaved = false;
    if (drawing && !pageFits()) {
        // Below the notice.
        out += "\x1b[H\n";
    } else if (drawing) {
        // Putting the modes back may have moved the cursor home; it goes back to the
        // PC's. After a view the shell's prompt starts on the next line, as DOS started
        // a new line for its own prompt.
        out += platform::ascii::csi;
        appendNumber(out, terminalRowOf(cursor.row % screenRows) + 1);
        if (viewing) {
            out += "H\n";
        } else {
            out += ';';
            appendNumber(out, cursor.column % screenColumns + 1);
            out += 'H';
        }
    }
    flushTerminal();
    flushConsole();
    TerminalSession::setRestoreSequence({});
    restoreMadeFor.reset();
}

void TerminalDisplay::endConsoleLine() {
    if (consoleUsed && !consoleAtLineStart) {
        console += '\n';
        consoleAtLineStart = true;
        flushConsole();
    }
}

TerminalKeys::TerminalKeys(int terminal, TerminalDisplay& display, int escapeDelay, Clock& clock)
    : terminal(terminal), display(display), escapeDelay(escapeDelay), clock(clock) {}

void TerminalKeys::serveRepaint() {
    if (!TerminalSession::takeRepaintRequest()) return;
    int columns = 0, rows = 0;
    if (TerminalSession::takeResize()) terminalSize(terminal, columns, rows);
    if (TerminalSession::takeStop()) {
        display.titleGivenBack();
        ++resumes;
    }
    display.repaint(columns, rows);
    if (pc != nullptr) display.show(*pc);
}

// Whatever was written to the terminal behind the program's back (a background job,
// wall), the writer's model of it is dropped and every cell drawn again.
void TerminalKeys::repaintNow() {
    int columns = 0, rows = 0;
    terminalSize(terminal, columns, rows);
    display.repaint(columns, rows);
    if (pc != nullptr) display.show(*pc);
}

bool TerminalKeys::waitForInput(int timeout) {
    const auto deadline = clock.now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
    for (;;) {
        serveRepaint();
        pollfd sources[2] = {{terminal, POLLIN, 0}, {TerminalSession::wakeDescriptor(), POLLIN, 0}};
        int wait = -1;
        if (timeout >= 0) {
            wait = millisecondsUntil(clock, deadline);
        }
        const int ready = ::poll(sources, sources[1].fd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) throw InputEnded{};
        if (ready > 0 && (sources[0].revents & (POLLIN | POLLHUP | POLLERR))) return true;
        if (ready == 0) return false;
    }
}

void TerminalKeys::readInput() {
    char bytes[256];
    for (;;) {
        const ssize_t got = ::read(terminal, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // The terminal went away: nothing more can be typed. Made-up keys could leave a
        // wait for F1 to F10 spinning for ever, so the run ends instead.
        if (got <= 0) throw InputEnded{};
        pending.append(bytes, static_cast<std::size_t>(got));
        return;
    }
}

std::size_t TerminalKeys::characterBeforeCursor() const {
    if (pc == nullptr || display.charset() != Charset::utf8) return 1;
    const std::uint8_t page = pc->getVideoMode().activePage;
    const platform::CursorPosition cursor = pc->getCursorPosition(page);
    char bytes[platform::utf8MaxLength];
    std::size_t length = 0;
    // Back over continuation bytes to the byte that starts them.
    while (length < platform::utf8MaxLength && length < cursor.column) {
        const auto byte =
            pc->cellAt(page, {static_cast<std::uint8_t>(cursor.column - length - 1), cursor.row}).character;
        bytes[platform::utf8MaxLength - 1 - length] = static_cast<char>(byte);
        ++length;
        if ((byte & 0xC0) != 0x80) break;
    }
    if (length < 2) return 1;
    const std::string_view character(bytes + platform::utf8MaxLength - length, length);
    const platform::Utf8Read read = platform::readUtf8(character, 0);
    return read.form == platform::Utf8Form::character && read.length == length ? length : 1;
}

void TerminalKeys::queueFollowers(const Decoded& decoded) {
    for (std::size_t i = 1; i < decoded.typedBytes; ++i)
        queued[queuedCount++] = platform::keyCode(0, static_cast<std::uint8_t>(decoded.typed[i]));
    if (platform::scanCodeOf(decoded.key) == platform::scan::backspace)
        for (std::size_t i = characterBeforeCursor(); i > 1; --i) queued[queuedCount++] = decoded.key;
}

std::optional<std::uint16_t> TerminalKeys::keyReady() {
    if (queuedNext < queuedCount) return queued[queuedNext];
    const Clock::time_point now = clock.now();
    if (now - lastReadyLook < readyLookInterval) return std::nullopt;
    lastReadyLook = now;
    if (waitForInput(0)) readInput();
    while (!pending.empty()) {
        Decoded decoded = decodeKey(pending, More::mayFollow, display.charset());
        if (decoded.result == Decoded::Result::partial) {
            // A lone Esc is told from a sequence's start by the escape delay, as a wait
            // tells it, counted from when it was first seen here.
            if (!partialSince) partialSince = now;
            if (now - *partialSince < std::chrono::milliseconds(escapeDelay)) return std::nullopt;
            decoded = decodeKey(pending, More::none, display.charset());
        }
        partialSince.reset();
        // The key stays queued for the next wait.
        if (const std::optional<std::uint16_t> key = takeDecoded(decoded, true)) return key;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> TerminalKeys::takeDecoded(const Decoded& decoded, bool keep) {
    if (decoded.result != Decoded::Result::complete) {
        pending.erase(0, decoded.length == 0 ? 1 : decoded.length);
        return std::nullopt;
    }
    if (isUnaskedWheel(decoded.key)) {
        pending.erase(0, decoded.length);
        return std::nullopt;
    }
    if (decoded.key == repaintKey && display.showsOwnScreen()) {
        pending.erase(0, decoded.length);
        repaintNow();
        return std::nullopt;
    }
    // The other bytes of a character typed under UTF-8 follow as keys of their own;
    // Backspace after one takes all of its bytes back.
    queuedCount = queuedNext = 0;
    if (keep) queued[queuedCount++] = decoded.key;
    queueFollowers(decoded);
    pending.erase(0, decoded.length);
    return decoded.key;
}

std::uint32_t TerminalTimer::ticks() {
    // The PC's timer counts its 1.19318 MHz clock in steps of 65536.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock.now() - start).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(elapsed) * 1'193'180 / (65536 * 1'000'000ull));
}

std::uint16_t TerminalKeys::waitForKey() { return *nextKey(std::nullopt); }

std::optional<std::uint16_t> TerminalKeys::waitForKeyWithin(std::uint32_t milliseconds) {
    return nextKey(std::chrono::milliseconds(milliseconds));
}

std::optional<std::uint16_t> TerminalKeys::nextKey(std::optional<std::chrono::milliseconds> limit) {
    std::optional<Clock::time_point> deadline;
    if (limit) deadline = clock.now() + *limit;
    // Time spent stopped (Ctrl-Z) is no time without a key: after fg the wait starts over.
    std::uint64_t resumesSeen = resumes;
    if (queuedNext < queuedCount) {
        display.keyDelivered();
        return queued[queuedNext++];
    }
    for (;;) {
        if (!pending.empty()) {
            // Keys already read are decoded at once; only a sequence that is still
            // incomplete waits, and only for the escape delay.
            Decoded decoded = decodeKey(pending, More::mayFollow, display.charset());
            if (decoded.result == Decoded::Result::partial) {
                if (waitForInput(escapeDelay)) {
                    readInput();
                    continue;
                }
                decoded = decodeKey(pending, More::none, display.charset());
            }
            if (const std::optional<std::uint16_t> key = takeDecoded(decoded, false)) {
                display.keyDelivered();
                return key;
            }
            continue;
        }
        if (!deadline) {
            waitForInput(-1);
        } else {
            const bool input = waitForInput(millisecondsUntil(clock, *deadline));
            if (resumes != resumesSeen) {
                deadline = clock.now() + *limit;
                resumesSeen = resumes;
            }
            if (!input) {
                // poll counts in whole milliseconds, rounded up: the moment has come.
                if (clock.now() >= *deadline) return std::nullopt;
                continue;
            }
        }
        readInput();
    }
}

}  // namespace terminal
