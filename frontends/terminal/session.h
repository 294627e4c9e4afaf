// The terminal handed to qel for the run: raw mode while it lasts, and the terminal put
// back sane on every way out, including signals. A signal that would end the run and
// can be caught (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, the real-time
// signals and the rest) restores the terminal and exits with 128 + its number; a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restores it and dies of its signal; Ctrl-Z
// or SIGTSTP restores it, stops, and on SIGCONT takes raw mode again and asks for a
// repaint, as SIGWINCH does. Where asked, the terminal is told to send Alt with a key as
// an Esc before it, and to report the mouse; its own settings are put back on each of
// those ways out.
#pragma once

#include <termios.h>

#include <string_view>

namespace terminal {

class TerminalSession {
public:
    // Puts the terminal into raw mode and takes over the signals above; altAsEscape: asks
    // the terminal (xterm's modes 1036 and 1039) to send Alt as an Esc prefix; wheel: asks
    // for the mouse's reports (modes 1000 and 1006), switched off again on every way out.
    explicit TerminalSession(int descriptor, bool altAsEscape = false, bool wheel = false);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    [[nodiscard]] bool active() const { return entered; }
    // Puts the terminal's settings back now; the handlers then only end the process.
    void restore();

    // The bytes that put the terminal's screen modes back (scroll region, colours,
    // cursor), written by a handler before the process ends or stops. The display keeps
    // them current after every frame. At most 480 bytes.
    static void setRestoreSequence(std::string_view);
    // A function a handler calls before the process ends or stops, such as the
    // speaker's silence. It must be async-signal-safe. Up to 8.
    static void addEmergencyAction(void (*)());
    // Puts the terminal back from anywhere (an exception's last resort): actions,
    // restore sequence, settings.
    static void emergencyRestore();

    // A descriptor that becomes readable when a repaint was asked for; waits for keys
    // poll it beside the terminal.
    [[nodiscard]] static int wakeDescriptor();
    // Whether a repaint was asked for since the last call (SIGCONT, SIGWINCH); clears it
    // and drains the wake descriptor.
    [[nodiscard]] static bool takeRepaintRequest();
    // Whether the terminal changed its size since the last call.
    [[nodiscard]] static bool takeResize();
    // Whether the run was stopped (Ctrl-Z) and the terminal handed back, restore
    // sequence and all, since the last call.
    [[nodiscard]] static bool takeStop();

private:
    bool entered = false;
};

}  // namespace terminal
