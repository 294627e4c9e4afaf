// A detached tmux pane of an exact size on a tmux server of the test's own, for running
// qel on a real terminal: keys go in with send-keys, and what the pane shows comes back
// from capture-pane as cells with their colours.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontends/terminal/colours.h"

namespace terminal_tests {

// Whether tmux can be run here; why not, when it cannot.
[[nodiscard]] bool tmuxAvailable(std::string* why);

// One cell as the pane shows it. capture-pane leaves out the blanks at the end of a
// row that an erase made (it writes only the cells written with a character), so their
// background cannot be seen: reported is false for them.
struct PaneCell {
    std::string glyph = " ";
    terminal::CellStyle style;
    bool reported = false;
};

struct PaneScreen {
    std::array<std::array<PaneCell, 80>, 25> cells;
    int cursorColumn = 0, cursorRow = 0;
    bool cursorVisible = true;
    [[nodiscard]] std::string rowText(int row) const;
};

// Parses capture-pane -p -e -N: rows of glyphs and SGR sequences, the style carried
// from one row to the next.
[[nodiscard]] PaneScreen parseCapture(const std::string& capture);

class TmuxPane {
public:
    // Starts a server and a session whose one pane runs command through the shell, in
    // folder, with the variables given exported to it.
    TmuxPane(int columns, int rows, const std::string& command, const std::filesystem::path& folder,
             const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Keys by tmux's names (Down, NPage, F7, M-p, Escape, Enter).
    void sendKeys(const std::vector<std::string>& keys);
    void sendText(const std::string& text);
    // Bytes as they are, in one write to the pane's program (send-keys -H).
    void sendBytes(const std::string& bytes);
    [[nodiscard]] std::string capture();
    // Makes the window, and so the pane, this size.
    void resize(int columns, int rows);
    // The pane's terminal device (/dev/pts/N).
    [[nodiscard]] std::string terminalPath();
    // The pane's title, as the program in it set it (OSC 2) or tmux's own.
    [[nodiscard]] std::string title();
    // A tmux format for the pane (#{mouse_any_flag}), as display-message gives it.
    [[nodiscard]] std::string format(const std::string& text);
    // From now on every byte the pane's program writes is appended to the file.
    void recordOutput(const std::filesystem::path&);
    [[nodiscard]] PaneScreen screen();
    // Waits until the screen satisfies done or the time is up; gives the last screen.
    PaneScreen waitFor(const std::function<bool(const PaneScreen&)>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    std::string tmux(const std::vector<std::string>& arguments, int* status = nullptr);
    std::string socket;
};

// Waits until the file exists and is not empty; its contents, or none on timeout.
[[nodiscard]] std::optional<std::string> waitForFile(const std::filesystem::path&,
                                                     std::chrono::milliseconds limit = std::chrono::seconds(10));

// The pane's rows as text, one line each, for a failure's message.
[[nodiscard]] std::string paneText(const PaneScreen&);

// Waits for the status line a pane's script writes when qel has ended, and says whether
// it is the status expected (a number, as `echo $?` writes it).
[[nodiscard]] ::testing::AssertionResult endedWithStatus(const std::filesystem::path& folder,
                                                         const std::string& expected);

// Runs a program found on PATH with the arguments; gives what it wrote on standard
// output, and its exit status through status.
std::string runCapturing(const std::vector<std::string>& arguments, int* status = nullptr,
                         const std::vector<std::string>& environment = {});

// The tests of Ctrl-Z and fg run qel under an interactive bash in the pane, which has
// job control; without line editing, so that at its prompt the terminal is in the
// settings qel found.
inline constexpr const char* jobControlShell = "bash --norc --noprofile --noediting -i";

}  // namespace terminal_tests

// Skips the test, saying why, where tmux cannot be run.
#define SKIP_WITHOUT_TMUX()                                            \
    do {                                                               \
        std::string why;                                               \
        if (!terminal_tests::tmuxAvailable(&why)) GTEST_SKIP() << why; \
    } while (false)

// Skips a test of job control where bash or tmux is missing (jobControlShell).
#define SKIP_WITHOUT_JOB_CONTROL()                                                                      \
    do {                                                                                                \
        SKIP_WITHOUT_TMUX();                                                                            \
        int bashStatus = 0;                                                                             \
        terminal_tests::runCapturing({"bash", "--version"}, &bashStatus);                               \
        if (bashStatus != 0) GTEST_SKIP() << "bash is not installed; its job control drives this test"; \
    } while (false)
