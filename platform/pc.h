// The PC the program runs on: its text video memory, the BIOS state kept beside it,
// and the video, keyboard and speaker services the program calls. Both front ends
// drive this one class; they differ only in the devices they plug in, so every BIOS
// behaviour exists once, here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/devices.h"

namespace platform {

inline constexpr std::uint16_t colourSegment = 0xB800;
inline constexpr std::uint16_t monochromeSegment = 0xB000;
inline constexpr std::uint8_t pageCount = 8;
// The text screen the program is written for: 80 columns by 25 rows. Every layer that
// lays out, copies or draws a page takes its size from here.
inline constexpr std::uint8_t screenColumns = 80, screenRows = 25;
inline constexpr std::uint8_t lastColumn = screenColumns - 1, lastRow = screenRows - 1;
inline constexpr std::uint16_t screenCells = screenColumns * screenRows;
// The 40-column modes (0, 1, 4, 5, 0Dh) show half as many columns on the same rows.
inline constexpr std::uint8_t narrowScreenColumns = screenColumns / 2;
inline constexpr std::uint8_t blankCharacter = 0x20;
inline constexpr std::uint8_t plainAttribute = 0x07;
inline constexpr std::uint16_t hiddenCursorShape = 0x3030;

// Text video memory from B000:0000 to B000:FFFF: the monochrome adapter's 32 KB at
// B0000h and the colour adapter's 32 KB at B8000h. It is reached by segment and offset,
// as the program addresses it.
class TextMemory {
public:
    static constexpr std::uint32_t base = 0xB0000;
    static constexpr std::uint32_t size = 0x10000;

    // The byte at segment:offset. An address outside the two adapters lands on a
    // scratch byte, so a stray write cannot reach anything else. Every cell drawn
    // passes here twice, so it is always inlined.
    [[gnu::always_inline]] std::uint8_t& at(std::uint16_t segment, std::uint16_t offset) {
        const std::uint32_t address = std::uint32_t{segment} * 16 + offset;
        return address < base || address >= base + size ? scratch : bytes[address - base];
    }
    [[gnu::always_inline]] std::uint8_t at(std::uint16_t segment, std::uint16_t offset) const {
        const std::uint32_t address = std::uint32_t{segment} * 16 + offset;
        return address < base || address >= base + size ? 0 : bytes[address - base];
    }

    // The count bytes from segment:offset when every one of them lies in the adapters'
    // memory without the offset wrapping, else nullptr: a row or a page taken at once,
    // where its bytes one by one would each be checked.
    [[nodiscard]] std::uint8_t* span(std::uint16_t segment, std::uint16_t offset, std::uint32_t count) {
        const std::uint8_t* inside = static_cast<const TextMemory&>(*this).span(segment, offset, count);
        return inside ? bytes.data() + (inside - bytes.data()) : nullptr;
    }
    [[nodiscard]] const std::uint8_t* span(std::uint16_t segment, std::uint16_t offset, std::uint32_t count) const {
        const std::uint32_t address = std::uint32_t{segment} * 16 + offset;
        const bool inside = address >= base && address + count <= base + size && offset + count <= 0x10000;
        return inside ? bytes.data() + (address - base) : nullptr;
    }

    std::array<std::uint8_t, size> bytes{};

private:
    std::uint8_t scratch = 0;
};

struct CursorPosition {
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    bool operator==(const CursorPosition&) const = default;
};

struct Cell {
    std::uint8_t character = blankCharacter;
    std::uint8_t attribute = plainAttribute;
    bool operator==(const Cell&) const = default;
};

// A window of the screen for the scroll services, corners included.
struct Window {
    std::uint8_t top = 0, left = 0, bottom = lastRow, right = lastColumn;
};

// What a scroll of the video BIOS did, as the display is told of it: the window's rows
// moved up (or down) by rows, the rows let in blanks in fillAttribute. rows is never 0:
// a scroll that blanks the whole window says so by the window's height.
struct WindowScroll {
    enum class Direction : std::uint8_t { up, down };
    Window window;
    std::uint8_t rows = 1;
    Direction direction = Direction::up;
    std::uint8_t fillAttribute = plainAttribute;
    std::uint8_t page = 0;
};

// The cells of one 80 × 25 page, row by row.
using PageCells = std::array<Cell, screenCells>;

struct VideoMode {
    std::uint8_t mode = 3;
    std::uint8_t activePage = 0;
    std::uint8_t columns = screenColumns;
};

class Pc {
public:
    Pc(KeySource&, Display&, Speaker&);

    // Video services.
    [[nodiscard]] VideoMode getVideoMode() const;
    // Any mode number is accepted and reported back. A text mode (0 to 3, 7) clears
    // that adapter's text memory to blanks on attribute 07h; every mode makes page 0
    // active, puts every page's cursor at 0,0 and gives the cursor the mode's own shape.
    void setVideoMode(std::uint8_t mode);
    void setActivePage(std::uint8_t page);
    [[nodiscard]] CursorPosition getCursorPosition(std::uint8_t page) const;
    // Start line in the high byte, end line in the low byte.
    [[nodiscard]] std::uint16_t getCursorShape() const { return cursorShape; }
    void setCursorShape(std::uint16_t shape);
    void setCursorPosition(std::uint8_t page, CursorPosition);
    // Scroll the window of the active page by rows (0 blanks the whole window); the
    // rows let in are blanks in fillAttribute.
    void scrollWindowUp(std::uint8_t rows, std::uint8_t fillAttribute, Window);
    void scrollWindowDown(std::uint8_t rows, std::uint8_t fillAttribute, Window);
    // The character and attribute at the page's cursor.
    [[nodiscard]] Cell readCell(std::uint8_t page) const;
    // Writes count copies of the cell from the page's cursor on; the cursor stays.
    void writeCell(std::uint8_t page, Cell, std::uint16_t count = 1);
    // Teletype output on the active page: the character only, the cell keeps its colour.
    void teletypeOutput(std::uint8_t character);

    // Keyboard service: waits for a key; scan code in the high byte.
    std::uint16_t waitForKey();
    // The same wait, given up when no key has come for that many milliseconds.
    std::optional<std::uint16_t> waitForKeyWithin(std::uint32_t milliseconds);
    // Keyboard service: the key the next wait gives, if one is there, left in place.
    [[nodiscard]] std::optional<std::uint16_t> keyReady() { return keys.keyReady(); }
    // Time-of-day service: the timer's ticks, 18.2 a second; 0 on a machine with no timer
    // plugged in, whose time does not pass.
    void setTimer(Timer* device) { timer = device; }
    [[nodiscard]] std::uint32_t timerTicks() { return timer != nullptr ? timer->ticks() : 0; }

    // Speaker control port 61h, the interrupt flag, and the busy wait of the sweep.
    [[nodiscard]] std::uint8_t readSpeakerPort() const { return speakerPort; }
    void writeSpeakerPort(std::uint8_t value);
    void disableInterrupts() { interruptsEnabled = false; }
    void enableInterrupts() { interruptsEnabled = true; }
    [[nodiscard]] bool interruptsAreEnabled() const { return interruptsEnabled; }
    // A wait of units turns of an empty loop; it advances the virtual clock only.
    void wait(std::uint32_t units) { clock += units; }
    [[nodiscard]] std::uint64_t virtualTime() const { return clock; }

    // Where the given page of the current mode's adapter lies, for direct reads.
    [[nodiscard]] std::uint16_t pageSegment(std::uint8_t page) const;
    // The cell at column, row of a page of the current adapter.
    [[nodiscard]] Cell cellAt(std::uint8_t page, CursorPosition) const;
    void putCellAt(std::uint8_t page, CursorPosition, Cell);
    // The whole 80 × 25 page at once, row by row, for a display or a dump.
    [[nodiscard]] PageCells readPage(std::uint8_t page) const;
    void writePage(std::uint8_t page, const PageCells&);

    // Lets the display look once more, as at the end of a run.
    void showDisplay() { display.show(*this); }

    TextMemory textMemory;

private:
    void resetVideo(std::uint8_t mode);
    [[nodiscard]] bool isTextMode() const;
    [[nodiscard]] std::uint16_t pageBytes() const;
    void scrollWindow(int direction, std::uint8_t rows, std::uint8_t fillAttribute, Window);

    KeySource& keys;
    Display& display;
    Speaker& speaker;
    Timer* timer = nullptr;

    // The BIOS data area's video fields.
    std::uint8_t mode = 3;
    std::uint8_t activePage = 0;
    std::array<CursorPosition, pageCount> cursors{};
    std::uint16_t cursorShape = 0x0607;

    std::uint8_t speakerPort = 0x30;
    bool interruptsEnabled = true;
    std::uint64_t clock = 0;
};

}  // namespace platform
