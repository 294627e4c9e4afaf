// The devices plugged into the emulated PC. Each front end supplies its own: the
// terminal's real keyboard and screen, or the simulator's scripted keys and dumps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

class Pc;
struct WindowScroll;

// Keys as the keyboard BIOS delivers them: scan code in the high byte, character low.
class KeySource {
public:
    virtual ~KeySource() = default;
    // Blocks until a key is there. A source that can have no further key (a script
    // that ran out) ends the run its own way; it never makes a key up.
    virtual std::uint16_t waitForKey() = 0;
    // Waits at most that many milliseconds for a key, as the source's own clock counts
    // them; nothing when none came in that time. A source that keeps no time (a test's
    // list of keys) has its next key at once.
    virtual std::optional<std::uint16_t> waitForKeyWithin(std::uint32_t milliseconds) {
        static_cast<void>(milliseconds);
        return waitForKey();
    }
    // The key the next wait would give, left for it, or none when no key is there yet;
    // it never blocks. A source that cannot tell says none.
    virtual std::optional<std::uint16_t> keyReady() { return std::nullopt; }
};

// The BIOS's time-of-day count: about 18.2 ticks a second, from any start.
class Timer {
public:
    virtual ~Timer() = default;
    [[nodiscard]] virtual std::uint32_t ticks() = 0;
};

// What shows the PC's screen to a person.
class Display {
public:
    virtual ~Display() = default;
    // Called whenever someone could look: before the PC waits for a key and when the
    // run ends. The display reads the text memory and the video state from the PC.
    virtual void show(const Pc&) {}
    // Each byte sent to teletype output, after it took effect on the screen.
    virtual void teletype(const Pc&, std::uint8_t) {}
    // The video mode was set: the screen has just been cleared.
    virtual void modeSet(const Pc&) {}
    // The video BIOS scrolled a window of the active page, after it took effect in text
    // memory. A display that redraws by difference can move the rows the same way; what
    // the program writes to text memory itself comes with no such word.
    virtual void scrolled(const Pc&, const WindowScroll&) {}
};

// The speaker control port and the bell.
class Speaker {
public:
    virtual ~Speaker() = default;
    // A write to port 61h at the given virtual time, counted in wait units.
    virtual void portWritten(std::uint64_t time, std::uint8_t value) = 0;
    // Teletype output of 07h.
    virtual void bell() {}
};

// The standard printer device.
class Printer {
public:
    virtual ~Printer() = default;
    // False when the device reports an error; the byte is then not printed.
    [[nodiscard]] virtual bool sendByte(std::uint8_t) = 0;
};

// Told that the program is at work without calling the PC, as a search reading through
// a long file does: a front end that shows the screen in real time can bring it up to
// date now and then, so that a "please wait" on it is seen. Optional; DOS calls it on
// every file read.
class Activity {
public:
    virtual ~Activity() = default;
    virtual void progress() = 0;
};

// The standard output that DOS string output goes to.
class Console {
public:
    virtual ~Console() = default;
    virtual void print(std::string_view text) = 0;
};

}  // namespace platform
