// The real terminal as the PC's devices: keys read from the controlling terminal and
// decoded into PC keys, the PC's page drawn on the terminal's top-left 80 x 25 cells
// (or a window of its rows, on a terminal of fewer), DOS string output on standard
// output, and a heartbeat that keeps the screen current during long work.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/clock.h"
#include "frontends/terminal/screen_writer.h"
#include "platform/devices.h"
#include "platform/pc.h"
#include "platform/pc_keys.h"

namespace terminal {

class ClipboardPrinter;
struct Decoded;

// Raised when the terminal can deliver no further key (it was hung up or closed).
// Only qel's main catches it; the run cannot go on without a keyboard.
struct InputEnded {};

// Shows the PC's screen. Until the program sets a video mode or changes the page it
// found, nothing of the page is drawn: teletype output is console output then, and
// goes with DOS string output to standard output, as lines where that is not the
// terminal. From then on the page is drawn on the terminal (never on an alternate
// screen, so the last one stays after the run) where it differs from what the terminal
// shows.
//
// The window rule: on a terminal of 25 rows or more the whole page is drawn. On fewer,
// terminal row r shows PC row r + top: top is 0 for the menu picker and the dissolve,
// which work on the rows the terminal has (as the script's rows were read back), and 1
// for a view on 24 rows, which shows its 23 text rows and its command row and gives
// the header row (name, path, size, date, time, printer) to the terminal's title,
// saved before and put back at every way out. A view on fewer than 80 x 24, or a batch
// screen on fewer than 80 columns, is not drawn: the terminal is cleared and shows one
// line saying the size needed, until a resize gives it room again.
class TerminalDisplay final : public platform::Display {
public:
    // terminal: the controlling terminal's descriptor; consoleIsTerminal: standard
    // output goes to a terminal, which is sent line feeds and carriage returns as they are.
    // clock: times the heartbeat and keeps the dissolve's frames apart.
    TerminalDisplay(int terminal, TerminalTraits, bool consoleIsTerminal, Clock&);

    // The page, cursor shape and cursor the run starts from. screenKnown: the page holds
    // what the terminal shows (it was read back); otherwise the terminal's cells are not
    // known and a page that is changed is painted whole.
    // shown: the characters of the read-back cells that the PC's set has not got.
    // styles: the colours they were shown in, where the layer told them.
    void startFrom(const platform::Pc&, bool screenKnown, const ShownCharacters* shown = nullptr,
                   const ShownStyles* styles = nullptr);
    // Paints the whole 80 x 25 area at the end of the run even if the page never
    // changed: a dissolve from a screen that could not be read still leaves grey blanks.
    void paintAreaAtEnd() { paintAtEnd = true; }

    void show(const platform::Pc&) override;
    void teletype(const platform::Pc&, std::uint8_t) override;
    void modeSet(const platform::Pc&) override;
    void scrolled(const platform::Pc&, const platform::WindowScroll&) override;

    // DOS string output.
    void consoleText(std::string_view);
    // The printer whose bursts go to the clipboard with the frames, where it does.
    void attachClipboard(ClipboardPrinter* printer) { clipboard = printer; }
    // Everything is drawn afresh at the next show (after a stop, or a resize to
    // columns x rows; 0 where the size is not new).
    void repaint(int columns, int rows);
    // The terminal was handed back after a stop: the title it had is on it again.
    void titleGivenBack() { titleSaved = false, title.clear(); }
    // Whether the terminal shows a screen of the program's own (the page is being
    // drawn), rather than what was there before the run.
    [[nodiscard]] bool showsOwnScreen() const { return drawing; }
    // How the terminal reads the bytes of the PC's rows, and so how typed characters
    // reach the PC.
    [[nodiscard]] Charset charset() const { return writer.traits().charset; }
    // A key was handed to the program: its work starts now.
    void keyDelivered();
    // Long work without a key wait: the screen is brought up to date when it has not
    // been for 50 ms since the work began.
    void heartbeat(const platform::Pc&);
    // The run is over: the last screen, then the terminal's modes put back. The cursor
    // stays on the PC's cursor, or after a file view at the start of the next line.
    void finish(const platform::Pc&);
    // After the terminal's settings are back: ends console output that did not end
    // its line, so the shell's prompt starts on a line of its own.
    void endConsoleLine();
    // The error of the first write to standard output that failed (full, closed, gone);
    // 0 while every write has gone through.
    [[nodiscard]] int consoleError() const { return consoleFailure; }

private:
    [[nodiscard]] static platform::PageCells pageOf(const platform::Pc&);
    [[nodiscard]] CursorState cursorOf(const platform::Pc&) const;
    void render(const platform::Pc&);
    // Keeps frames that come with no key between them apart (see frameInterval).
    void holdFrame();
    void consoleByte(std::uint8_t);
    void flushTerminal();
    void flushConsole();
    void updateRestoreSequence(const platform::Pc&);
    // The window rule: whether the page can be drawn at the terminal's size now, and the
    // PC row at the terminal's top.
    [[nodiscard]] bool pageFits() const;
    [[nodiscard]] int windowTop() const;
    [[nodiscard]] platform::PageCells windowOf(const platform::PageCells&) const;
    // The terminal row that shows the PC's row, the nearest where it is not shown.
    [[nodiscard]] int terminalRowOf(int pcRow) const;
    void showSizeNotice();
    void updateTitle(const platform::Pc&);
    void appendTitleBack(std::string&) const;

    int terminal;
    bool consoleIsTerminal;
    Clock& clock;
    ScreenWriter writer;
    std::string out;       // bytes for the terminal, written at once
    std::string console;   // bytes for standard output
    bool drawing = false;  // the page is being drawn on the terminal
    bool viewing = false;  // a video mode was set: a full-screen view
    bool paintAtEnd = false;
    bool pendingRepaint = false;
    bool consoleAtLineStart = true;
    bool consoleUsed = false;
    int consoleFailure = 0;
    bool consoleTouchedPage = false;  // teletype output moved the start page on
    platform::PageCells startPage{};
    ShownCharacters readBackShown{};
    ShownStyles readBackStyles{};
    bool readBack = false;
    std::uint16_t startShape = 0x0607;
    Clock::time_point lastShow{}, workStart{}, lastFrame{};
    bool keySinceFrame = true;
    bool frameDrawn = false;  // the render just made put bytes of a frame in out
    // What the restore sequence set last was made from.
    struct RestoreInputs {
        ScreenWriter::ModesToPutBack modes;
        bool titleSaved = false, drawing = false, pageFits = false;
        int cursorRow = 0;
        bool operator==(const RestoreInputs&) const = default;
    };
    std::optional<RestoreInputs> restoreMadeFor;
    int columns, rows;         // the terminal's size now
    bool noticeShown = false;  // the terminal shows the size notice, not the page
    bool titleSaved = false;   // the terminal's own title was saved, and ours set
    std::string title;         // the title set last
    ClipboardPrinter* clipboard = nullptr;
};

class TerminalKeys final : public platform::KeySource {
public:
    // escapeDelay: milliseconds to wait for the rest of a sequence that is incomplete.
    TerminalKeys(int terminal, TerminalDisplay&, int escapeDelay, Clock&);
    // The PC whose screen a repaint draws; set once it exists.
    void attach(const platform::Pc& machine) { pc = &machine; }
    // The mouse wheel's reports become keys of the program's (they are dropped unless
    // the wheel was asked for, and with it the reports).
    void takeWheel() { wheelTaken = true; }
    // Bytes read from the terminal before the run, to be decoded first.
    void typedAhead(std::string_view bytes) { pending.insert(0, bytes); }
    std::uint16_t waitForKey() override;
    // Keys typed ahead are had at once; a sequence begun before the moment is waited
    // for as ever, so the limit may be passed by up to the escape delay.
    std::optional<std::uint16_t> waitForKeyWithin(std::uint32_t milliseconds) override;

    // Looks at the terminal at most every few milliseconds, so that long work may ask
    // between its steps at little cost; a key decoded here is kept for the next wait.
    std::optional<std::uint16_t> keyReady() override;

private:
    // The next key; with a limit, nothing once that long has passed with no key decoded
    // (counted again from a resume after Ctrl-Z).
    std::optional<std::uint16_t> nextKey(std::optional<std::chrono::milliseconds> limit);
    // Queues the keys of a decoded key (its own and those of the rest of a character
    // typed as several bytes) after the first, which the caller takes.
    void queueFollowers(const Decoded&);
    // What a decoded key comes to, its bytes taken from pending: nothing for one that is
    // dropped (a wheel report not asked for, bytes that are no key) or served here (the
    // repaint key), else the key, with its followers queued (and itself first, if kept).
    std::optional<std::uint16_t> takeDecoded(const Decoded&, bool keep);
    [[nodiscard]] bool isUnaskedWheel(std::uint16_t key) const {
        const std::uint8_t scanCode = platform::scanCodeOf(key);
        return !wheelTaken && (scanCode == platform::scan::wheelUp || scanCode == platform::scan::wheelDown);
    }
    // Waits for input for up to timeout ms (-1: for ever); false on timeout. A repaint
    // request ends the wait early and is served.
    bool waitForInput(int timeout);
    void readInput();
    void serveRepaint();
    // Draws the whole screen afresh, at the terminal's size now.
    void repaintNow();
    // Under UTF-8, the bytes before the PC's cursor that form one character (typed into
    // a field); 1 where they do not.
    [[nodiscard]] std::size_t characterBeforeCursor() const;

    int terminal;
    TerminalDisplay& display;
    int escapeDelay;
    Clock& clock;
    const platform::Pc* pc = nullptr;
    std::string pending;  // bytes read but not yet decoded
    // The keys still to come of a character typed as several bytes, or a key that
    // keyReady decoded and the bytes after it.
    std::uint16_t queued[4] = {};
    std::size_t queuedCount = 0, queuedNext = 0;
    Clock::time_point lastReadyLook{};
    bool wheelTaken = false;
    std::uint64_t resumes = 0;  // times the run went on after Ctrl-Z and fg
    // Since when keyReady has seen the start of a sequence that is not yet complete.
    std::optional<Clock::time_point> partialSince;
};

// The PC's timer from the terminal's clock.
class TerminalTimer final : public platform::Timer {
public:
    explicit TerminalTimer(Clock& clock) : clock(clock), start(clock.now()) {}
    std::uint32_t ticks() override;

private:
    Clock& clock;
    Clock::time_point start;
};

// Calls the display's heartbeat on every file read of DOS.
class TerminalActivity final : public platform::Activity {
public:
    TerminalActivity(TerminalDisplay& display, const platform::Pc& pc) : display(display), pc(pc) {}
    void progress() override { display.heartbeat(pc); }

private:
    TerminalDisplay& display;
    const platform::Pc& pc;
};

class StandardOutput final : public platform::Console {
public:
    explicit StandardOutput(TerminalDisplay& display) : display(display) {}
    void print(std::string_view text) override { display.consoleText(text); }

private:
    TerminalDisplay& display;
};

}  // namespace terminal
