// qel in a stock xterm (default resources, its own 80 x 24 size, a UTF-8 locale) on a
// virtual X server: Alt with a key must reach the viewer, which there takes the
// terminal's Alt-as-Esc modes, and the header is the window's title while the view lasts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_runner.h"
#include "support/tmux_pane.h"

extern char** environ;

namespace {

using testing_support::TempDir;

// A program run in the background for the test, ended with the test.
class Background {
public:
    Background(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> storage = arguments;
        std::vector<char*> argv;
        for (std::string& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (name == "TMUX" || name == "TMUX_PANE" || name == "STY" || name == "LC_ALL" || name == "LC_CTYPE" ||
                name == "LANG" || name == "DISPLAY" || name == "HOME" || name == "XENVIRONMENT")
                continue;
            variables.push_back(variable);
        }
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    [[nodiscard]] bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

bool onPath(const char* program) {
    int status = 0;
    terminal_tests::runCapturing({"sh", "-c", std::string("command -v ") + program}, &status);
    return status == 0;
}

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(StockXterm, AltPPrintsAndAltLAltMQuits) {
    for (const char* program : {"Xvfb", "xterm", "xdotool"})
        if (!onPath(program))
            GTEST_SKIP() << program << " is not installed (scripts/ensure-tools.sh installs xvfb, xterm and xdotool)";
    TempDir folder;
    const testing_support::SimResult sim = testing_support::writePrintingFixture(folder);
    ASSERT_EQ(sim.exitStatus, 0) << sim.errorOutput;

    // A display of the test's own: a number no server of this machine uses.
    int number = 100 + static_cast<int>(::getpid() % 800);
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    const std::string display = ":" + std::to_string(number);
    Background server({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); },
                          std::chrono::seconds(15)))
        << "Xvfb did not start";

    // Default resources: a HOME without any, no resources on the new server, and the
    // locale's UTF-8, where xterm sends Alt-L as the UTF-8 of U+00EC by itself.
    // No geometry: xterm opens at 80 x 24, where the view gives its header to the title.
    const std::string command = "printf '\\033]2;before the run\\007'; tty > tty; PATH=\"$PWD/bin:$PATH\" " +
                                std::string(QEL_TERMINAL_PATH) + " notes.txt; echo $? > status; exec sleep 600";
    Background xterm({"xterm", "-e", "sh", "-c", "cd '" + folder.path().string() + "' && " + command},
                     {"DISPLAY=" + display, "LANG=C.UTF-8", "HOME=" + folder.path().string()});
    ASSERT_TRUE(xterm.started());
    const auto tty = terminal_tests::waitForFile(folder.path() / "tty", std::chrono::seconds(20));
    ASSERT_TRUE(tty.has_value()) << "xterm did not start its shell";
    const std::string device = tty->substr(0, tty->find('\n'));
    // qel has the terminal once it is out of canonical mode; the modes follow at once.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string settings = terminal_tests::runCapturing({"stty", "-a", "-F", device});
            return settings.find("-icanon") != std::string::npos;
        },
        std::chrono::seconds(20)))
        << "qel did not take the terminal";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::vector<std::string> xdisplay{"DISPLAY=" + display};
    int status = 0;
    std::string window =
        terminal_tests::runCapturing({"xdotool", "search", "--sync", "--class", "xterm"}, &status, xdisplay);
    ASSERT_EQ(status, 0);
    window = window.substr(0, window.find('\n'));
    terminal_tests::runCapturing({"xdotool", "windowfocus", "--sync", window}, &status, xdisplay);
    ASSERT_EQ(status, 0);
    const auto title = [&] {
        std::string name = terminal_tests::runCapturing({"xdotool", "getwindowname", window}, nullptr, xdisplay);
        return name.substr(0, name.find('\n'));
    };
    EXPECT_TRUE(waitUntil([&] { return title().rfind("QEL notes.txt ", 0) == 0; }, std::chrono::seconds(10)))
        << title();
    // Typed through the X server's test extension, as a keyboard would: xterm ignores
    // events sent to it by other clients.
    terminal_tests::runCapturing({"xdotool", "key", "--delay", "100", "alt+p"}, &status, xdisplay);
    ASSERT_EQ(status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminal_tests::runCapturing({"xdotool", "key", "--delay", "100", "alt+l", "alt+m"}, &status, xdisplay);
    ASSERT_EQ(status, 0);

    const auto exit = terminal_tests::waitForFile(folder.path() / "status", std::chrono::seconds(20));
    ASSERT_TRUE(exit.has_value()) << "Alt-L then Alt-M did not end the run";
    EXPECT_EQ(*exit, "0\n");
    // The title xterm had is put back from its title stack.
    EXPECT_TRUE(waitUntil([&] { return title() == "before the run"; }, std::chrono::seconds(10))) << title();
    const auto printed = terminal_tests::waitForFile(folder.path() / "printed");
    ASSERT_TRUE(printed.has_value()) << "Alt-P printed nothing";
    EXPECT_EQ(*printed, testing_support::readFile(folder.path() / "expected"));
}

}  // namespace
