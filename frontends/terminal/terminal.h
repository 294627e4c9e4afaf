// The real terminal as the PC's devices: raw keyboard input decoded into PC keys, the
// screen drawn from text memory, the bell, and standard output as the console.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/devices.h"
#include "platform/pc.h"

namespace terminal {

// Raw mode for as long as the object lives. The terminal is put back as it was when the
// object goes, and also when the process is ended by SIGINT, SIGTERM or SIGHUP.
class RawSession {
public:
    RawSession();
    ~RawSession();
    RawSession(const RawSession&) = delete;
    RawSession& operator=(const RawSession&) = delete;
    [[nodiscard]] bool active() const { return entered; }

private:
    bool entered = false;
};

// Raised when the terminal can deliver no further key (it was hung up or closed).
// Only qel's main catches it; the run cannot go on without a keyboard.
struct InputEnded {};

class TerminalKeys final : public platform::KeySource {
public:
    std::uint16_t waitForKey() override;

private:
    std::string pending;  // bytes read but not yet decoded
};

// Shows the PC's screen. Until the program sets a video mode, output through teletype
// is written straight to the terminal at its own cursor, as a DOS program's console
// output is; from the first mode set on, the whole 80 x 25 page is drawn on the
// terminal's alternate screen, cell by cell where it changed.
class TerminalDisplay final : public platform::Display {
public:
    TerminalDisplay();
    ~TerminalDisplay() override;
    void show(const platform::Pc&) override;
    void teletype(const platform::Pc&, std::uint8_t) override;
    void modeSet(const platform::Pc&) override;
    // Puts the terminal's screen and cursor back; called once when the run ends.
    void finish(const platform::Pc&);

private:
    void showCursorShape(std::uint16_t shape);
    void flush();

    bool fullScreen = false;
    bool drawnOnce = false;
    bool cursorHidden = false;
    std::array<platform::Cell, 80 * 25> shown{};
    std::string out;
};

class TerminalSpeaker final : public platform::Speaker {
public:
    void portWritten(std::uint64_t, std::uint8_t) override {}
    void bell() override;
};

// No printer is attached to a terminal; every byte reports an error.
class NoPrinter final : public platform::Printer {
public:
    [[nodiscard]] bool sendByte(std::uint8_t) override { return false; }
};

class StandardOutput final : public platform::Console {
public:
    void print(std::string_view text) override;
};

}  // namespace terminal
