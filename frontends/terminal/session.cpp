// Raw mode and the signal handlers. Everything a handler touches is a plain static
// object, written before the handlers can run or swapped in whole.
#include "frontends/terminal/session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "frontends/common/descriptor_writes.h"

namespace terminal {

namespace {

int terminalDescriptor = -1;
termios savedSettings{};
termios rawSettings{};
volatile sig_atomic_t settingsSaved = 0;  // savedSettings hold the terminal as found
volatile sig_atomic_t rawWanted = 0;      // raw mode is to be taken again after a stop

// Two buffers for the restore sequence: the one not in use is written, then made current.
constexpr std::size_t restoreCapacity = 480;
char restoreBuffers[2][restoreCapacity];
volatile sig_atomic_t restoreLengths[2] = {0, 0};
volatile sig_atomic_t currentRestore = 0;

void (*emergencyActions[8])() = {};
volatile sig_atomic_t emergencyActionCount = 0;

// Modes the run switches on while it has the terminal and back off whenever it hands it
// over; the handlers read their flags. They are taken only while they are not taken
// already: xterm keeps one saved value per mode, so a second save would keep the taken
// setting as the one to restore.
struct TerminalModes {
    std::string_view on, off;
    volatile sig_atomic_t wanted = 0;  // for the run, while it has the terminal
    volatile sig_atomic_t taken = 0;   // on the terminal now
};

// xterm sends Alt with a key as the key's character with the eighth bit set (in a
// UTF-8 locale, as the UTF-8 of that character) unless told to send an Esc before it:
// metaSendsEscape (1036) and altSendsEscape (1039). Their settings are saved first and
// put back on the way out; terminals that know neither ignore all three.
TerminalModes altModes{"\x1b[?1036;1039s\x1b[?1036;1039h", "\x1b[?1036;1039r"};

// The mouse's reports, asked for only when the wheel is to scroll the view: clicks and
// the wheel (1000) in the SGR form (1006), whose numbers have no limit. They are off
// whenever the terminal is not the run's, so that the mouse stays the terminal's own.
TerminalModes mouseModes{"\x1b[?1000h\x1b[?1006h", "\x1b[?1006l\x1b[?1000l"};

int wakePipe[2] = {-1, -1};
volatile sig_atomic_t repaintAsked = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stopped = 0;

// Every signal that can be caught and whose default ends the process, the real-time
// ones among them (from SIGRTMIN on), except the crashes below and SIGPIPE, which is a
// failed write here: each one puts the terminal back and exits with 128 + its number.
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Every write here may be made from a signal handler.
using descriptor_writes::writeAllFromSignal;

void take(TerminalModes& modes) {
    if (!modes.wanted || modes.taken || terminalDescriptor < 0) return;
    writeAllFromSignal(terminalDescriptor, modes.on.data(), modes.on.size());
    modes.taken = 1;
}

void giveBack(TerminalModes& modes) {
    if (!modes.taken || terminalDescriptor < 0) return;
    writeAllFromSignal(terminalDescriptor, modes.off.data(), modes.off.size());
    modes.taken = 0;
}

// Async-signal-safe: silence, the screen modes, then the settings.
void putTerminalBack() {
    const int saved = errno;
    for (sig_atomic_t i = 0; i < emergencyActionCount; ++i) emergencyActions[i]();
    if (terminalDescriptor >= 0) {
        const sig_atomic_t current = currentRestore;
        writeAllFromSignal(terminalDescriptor, restoreBuffers[current],
                           static_cast<std::size_t>(restoreLengths[current]));
        giveBack(altModes);
        giveBack(mouseModes);
        if (settingsSaved) ::tcsetattr(terminalDescriptor, TCSADRAIN, &savedSettings);
    }
    errno = saved;
}

void wake() {
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    }
}

extern "C" void onEndingSignal(int number) {
    putTerminalBack();
    ::_exit(128 + number);
}

extern "C" void onCrash(int number) {
    putTerminalBack();
    ::signal(number, SIG_DFL);
    ::raise(number);
}

void install(int number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The stop handler runs to completion before another stop or continue comes in.
    sigaddset(&action.sa_mask, SIGTSTP);
    sigaddset(&action.sa_mask, SIGCONT);
    action.sa_flags = flags;
    ::sigaction(number, &action, nullptr);
}

// An ending signal's handler runs with every other signal held off, so that a second
// one cannot cut into the terminal being put back.
void installEnding(int number) {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigfillset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

extern "C" void onContinue(int);

extern "C" void onStop(int) {
    const int saved = errno;
    // Run from a script, the script's shell stops at the same Ctrl-Z, and the shell
    // above it may take the terminal back before this runs. Putting the terminal back
    // must not then stop the run on SIGTTOU: the stop below would come after fg and
    // leave it stopped for good. With SIGTTOU held, the terminal's modes are put back.
    sigset_t terminalOutput, before;
    sigemptyset(&terminalOutput);
    sigaddset(&terminalOutput, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &terminalOutput, &before);
    putTerminalBack();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    stopped = 1;
    // Stop as the default action would, with this handler out of the way meanwhile.
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Running again.
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    install(SIGTSTP, onStop, SA_RESTART);
    onContinue(SIGCONT);
    errno = saved;
}

extern "C" void onContinue(int) {
    const int saved = errno;
    // Whoever had the terminal meanwhile may have changed its settings.
    if (rawWanted && terminalDescriptor >= 0) {
        ::tcsetattr(terminalDescriptor, TCSADRAIN, &rawSettings);
        take(altModes);
        take(mouseModes);
    }
    repaintAsked = 1;
    wake();
    errno = saved;
}

extern "C" void onResize(int) {
    const int saved = errno;
    resized = 1;
    repaintAsked = 1;
    wake();
    errno = saved;
}

// A closed standard output (qel | head) is a failed write, not the end of the run with
// the terminal left raw. A handler rather than SIG_IGN, so that programs started from
// here get the default back.
extern "C" void onBrokenPipe(int) {}

[[noreturn]] void onTerminate() {
    putTerminalBack();
    std::abort();
}

}  // namespace

TerminalSession::TerminalSession(int descriptor, bool altAsEscape, bool wheel) {
    terminalDescriptor = descriptor;
    if (::tcgetattr(descriptor, &savedSettings) != 0) return;
    settingsSaved = 1;
    rawSettings = savedSettings;
    rawSettings.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON));
    rawSettings.c_oflag &= static_cast<tcflag_t>(~OPOST);
    rawSettings.c_cflag |= CS8;
    // Signals stay on for Ctrl-Z only: Ctrl-C and Ctrl-\ are keys the program reads,
    // as they were on the PC.
    rawSettings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN));
    rawSettings.c_lflag |= ISIG;
    rawSettings.c_cc[VINTR] = _POSIX_VDISABLE;
    rawSettings.c_cc[VQUIT] = _POSIX_VDISABLE;
    rawSettings.c_cc[VMIN] = 1;
    rawSettings.c_cc[VTIME] = 0;

    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    for (const int number : endingSignals) installEnding(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) installEnding(number);
    for (const int number : crashSignals) install(number, onCrash, SA_RESETHAND | SA_NODEFER);
    install(SIGTSTP, onStop, SA_RESTART);
    install(SIGCONT, onContinue, SA_RESTART);
    install(SIGWINCH, onResize, SA_RESTART);
    install(SIGPIPE, onBrokenPipe, SA_RESTART);
    std::set_terminate(onTerminate);

    // Keys typed ahead stay: the decoder reads them at once.
    if (::tcsetattr(descriptor, TCSANOW, &rawSettings) != 0) return;
    rawWanted = 1;
    entered = true;
    if (altAsEscape) {
        altModes.wanted = 1;
        take(altModes);
    }
    if (wheel) {
        mouseModes.wanted = 1;
        take(mouseModes);
    }
}

TerminalSession::~TerminalSession() { restore(); }

void TerminalSession::restore() {
    if (!entered) return;
    rawWanted = 0;
    altModes.wanted = 0;
    giveBack(altModes);
    mouseModes.wanted = 0;
    giveBack(mouseModes);
    if (settingsSaved) ::tcsetattr(terminalDescriptor, TCSADRAIN, &savedSettings);
    // From here on a signal only ends the process: the terminal is already back.
    restoreLengths[0] = 0;
    restoreLengths[1] = 0;
    settingsSaved = 0;
    entered = false;
}

void TerminalSession::setRestoreSequence(std::string_view bytes) {
    const sig_atomic_t next = 1 - currentRestore;
    const std::size_t length = bytes.size() < restoreCapacity ? bytes.size() : restoreCapacity;
    if (length > 0) std::memcpy(restoreBuffers[next], bytes.data(), length);
    restoreLengths[next] = static_cast<sig_atomic_t>(length);
    currentRestore = next;
}

void TerminalSession::addEmergencyAction(void (*action)()) {
    if (emergencyActionCount >= 8) return;
    emergencyActions[emergencyActionCount] = action;
    emergencyActionCount = emergencyActionCount + 1;
}

void TerminalSession::emergencyRestore() { putTerminalBack(); }

int TerminalSession::wakeDescriptor() { return wakePipe[0]; }

bool TerminalSession::takeRepaintRequest() {
    // Drained first, so that a wake-up written after the flag was set is never left over.
    char drain[64];
    while (wakePipe[0] >= 0 && ::read(wakePipe[0], drain, sizeof drain) > 0) {
    }
    if (!repaintAsked) return false;
    repaintAsked = 0;
    return true;
}

bool TerminalSession::takeStop() {
    if (!stopped) return false;
    stopped = 0;
    return true;
}

bool TerminalSession::takeResize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

}  // namespace terminal
