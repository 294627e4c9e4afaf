// The tmux pane of the end-to-end tests.
#include "tmux_pane.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Drives a private tmux server through the tmux command line and reads back what its pane shows.
// The methods of a pane end in one private call, which puts the object's socket in front of the
// arguments and hands them to a spawner that returns the program's standard output. A screen is a
// capture parsed into cells, plus a second query for the cursor; waiting repeats that until a
// condition holds or the time is up. The socket path is the only state a pane keeps, set before
// its first command.
extern char** environ;

namespace terminal_tests {

namespace {

// The tests' own environment, without a tmux of the developer's around them or a key
// timeout of theirs, in UTF-8.
std::vector<std::string> cleanEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // Each prefix ends in "=", so only the exact name is dropped: TMUX_TMPDIR, for one, passes
        // through.
        if (variable.rfind("TMUX=", 0) == 0 || variable.rfind("TMUX_PANE=", 0) == 0 ||
            variable.rfind("LC_ALL=", 0) == 0 || variable.rfind("QEL_TIMEOUT=", 0) == 0)
            continue;
        variables.push_back(variable);
    }
    variables.push_back("LC_ALL=C.UTF-8");
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
}

}  // namespace

// Reads the output to its end before waiting for the exit, because a child that fills the pipe
// would block and never end. A program that cannot be spawned gives empty text and status 127.
std::string runCapturing(const std::vector<std::string>& arguments, int* status,
                         const std::vector<std::string>& environment) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp takes non-const pointers, so they point into copies, which must stay alive and
    // unchanged until the spawn returns.
    std::vector<std::string> storage = arguments;
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = cleanEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent's write end is closed next; while it stayed open, the read below would never see
    // end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(output[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int result = 127;
    if (spawned == 0) {
        int wait = 0;
        ::waitpid(pid, &wait, 0);
        // A child ended by a signal is given as a shell would give it: SIGTERM, 15, becomes 143.
        result = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    }
    if (status != nullptr) *status = result;
    return text;
}

// Asks only for the version, which needs no server. The reason is written only on failure, and why
// may be null.
bool tmuxAvailable(std::string* why) {
    int status = 0;
    runCapturing({"tmux", "-V"}, &status);
    if (status == 0) return true;
    if (why != nullptr)
        *why = "tmux is not installed here (scripts/ensure-tools.sh installs it from Debian's packages)";
    return false;
}

// Cells never reported add their default blank, so columns keep their place; a glyph of several
// bytes still makes byte offsets differ from columns. The row must be 0 to 24.
std::string PaneScreen::rowText(int row) const {
    std::string text;
    for (const PaneCell& cell : cells[static_cast<std::size_t>(row)]) text += cell.glyph;
    return text;
}

PaneScreen parseCapture(const std::string& capture) {
    PaneScreen screen;
    terminal::CellStyle style;
    int row = 0, column = 0;
    std::size_t i = 0;
    while (i < capture.size() && row < 25) {
        const auto byte = static_cast<unsigned char>(capture[i]);
        if (byte == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        // Only a sequence ending in m changes the style; any other is skipped whole. One cut off
        // at the end of the text leaves end at the size, which ends the loop.
        if (byte == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
            if (end < capture.size() && capture[end] == 'm')
                terminal::applySgr(style, capture.substr(i + 2, end - i - 2));
            i = end + 1;
            continue;
        }
        // The first byte of a UTF-8 character tells its length: 0xE2 starts one of 3 bytes, kept
        // together as one glyph in one cell. Glyphs past column 79 are consumed but not stored.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        if (column < 80)
            screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                PaneCell{capture.substr(i, length), style, true};
        ++column;
        i += length;
    }
    return screen;
}

TmuxPane::TmuxPane(int columns, int rows, const std::string& command, const std::filesystem::path& folder,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
    // The process id and this counter keep sockets apart between test processes and between panes
    // of one process, as in qel-tmux-4321-0 and qel-tmux-4321-1.
    static std::atomic<int> count{0};
    socket = (std::filesystem::temp_directory_path() /
              ("qel-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(count++)))
                 .string();
    // The variables are set by the pane's shell itself: tmux puts its own TERM and the
    // server's PATH over what new-session -e gives.
    std::string exports = "export LC_ALL=C.UTF-8";
    for (const auto& [name, value] : environment) {
        std::string quoted;
        // Inside single quotes the shell takes all but the quote itself literally, so a quote
        // closes the string, adds an escaped one and reopens it: it's becomes 'it'\''s'. Names go
        // in unquoted and must be valid shell names.
        for (const char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        exports += " " + name + "='" + quoted + "'";
    }
    std::vector<std::string> arguments{
        "new-session",           "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", folder.string(),
        exports + "; " + command};
    int status = 0;
    tmux(arguments, &status);
    if (status != 0) throw std::runtime_error("tmux would not start a session");
}

// Ending the server ends the pane with it. The removal takes an error code so that the destructor
// does not throw.
TmuxPane::~TmuxPane() {
    tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
}

std::string TmuxPane::tmux(const std::vector<std::string>& arguments, int* status) {
    // The same socket must go with every command to reach this server; the empty configuration
    // keeps a user's own tmux settings out.
    std::vector<std::string> all{"tmux", "-S", socket, "-f", "/dev/null"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runCapturing(all, status);
}

void TmuxPane::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"send-keys", "-t", "0"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(arguments);
}

// With -l the text is typed letter by letter, so "Enter" is five letters and not the key.
void TmuxPane::sendText(const std::string& text) { tmux({"send-keys", "-t", "0", "-l", text}); }

void TmuxPane::sendBytes(const std::string& bytes) {
    std::vector<std::string> arguments{"send-keys", "-t", "0", "-H"};
    char hex[3];
    for (const char byte : bytes) {
        // Without the unsigned cast a byte such as 0xE2 could be widened as a negative number and
        // print as ffffffe2, cut to "ff" by the buffer.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
        arguments.emplace_back(hex);
    }
    tmux(arguments);
}

// -N keeps trailing spaces, which the parser needs to mark those cells as reported with their
// style.
std::string TmuxPane::capture() { return tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}); }

void TmuxPane::resize(int columns, int rows) {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxPane::terminalPath() {
    std::string path = tmux({"display-message", "-p", "-t", "0", "#{pane_tty}"});
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
}

std::string TmuxPane::title() { return format("#{pane_title}"); }

std::string TmuxPane::format(const std::string& text) {
    std::string value = tmux({"display-message", "-p", "-t", "0", text});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

void TmuxPane::recordOutput(const std::filesystem::path& file) {
    std::string quoted;
    for (const char c : file.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    tmux({"pipe-pane", "-O", "-t", "0", "cat >> '" + quoted + "'"});
}

PaneScreen TmuxPane::screen() {
    PaneScreen screen = parseCapture(capture());
    std::istringstream cursor(tmux({"display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y} #{cursor_flag}"}));
    // The reply reads like "12 3 1": column, row, and 0 or 1 for a shown cursor. With an empty
    // reply the defaults stay, a visible cursor at 0, 0.
    int visible = 1;
    cursor >> screen.cursorColumn >> screen.cursorRow >> visible;
    screen.cursorVisible = visible != 0;
    return screen;
}

// The screen is tested before the clock, so at least one capture is made even with a limit of
// zero. On timeout the returned screen does not satisfy the condition, so callers test it again.
PaneScreen TmuxPane::waitFor(const std::function<bool(const PaneScreen&)>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        PaneScreen now = screen();
        if (done(now) || std::chrono::steady_clock::now() > deadline) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<std::string> waitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::error_code error;
        // For a missing file file_size returns the largest value, which is above 0, so the error
        // has to be checked as well. An empty file counts as not yet written.
        if (std::filesystem::file_size(path, error) > 0 && !error) {
            // A shell writes its line at once; a moment more lets a slow writer finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string paneText(const PaneScreen& pane) {
    std::string text;
    for (int row = 0; row < static_cast<int>(pane.cells.size()); ++row) text += pane.rowText(row) + "\n";
    return text;
}

::testing::AssertionResult endedWithStatus(const std::filesystem::path& folder, const std::string& expected) {
    // The whole file must be the number and one line end: "0" matches "0\n" only.
    const auto status = waitForFile(folder / "status");
    if (!status) return ::testing::AssertionFailure() << "qel did not end: no status was written";
    if (*status != expected + "\n") return ::testing::AssertionFailure() << "status " << *status;
    return ::testing::AssertionSuccess();
}

}  // namespace terminal_tests
