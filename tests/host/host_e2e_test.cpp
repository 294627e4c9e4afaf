// qel-host in a bare terminal, no multiplexer anywhere: the menu picker reads its items
// through the host; bytes pass through unchanged; keys, signals, resizes and the exit
// status reach the command as a real terminal's would; and every way a read-back can
// fail ends in one line and status 255.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bare_terminal.h"
#include "frontends/common/host_protocol.h"
#include "frontends/terminal/readback.h"
#include "support/sim_runner.h"

namespace {

using host_tests::BareTerminal;
using testing_support::TempDir;
using namespace std::chrono_literals;

const std::vector<std::pair<std::string, std::string>> programs = {{"QEL", QEL_TERMINAL_PATH},
                                                                   {"QEL_HOST", QEL_HOST_PATH}};

std::filesystem::path script(const TempDir& folder, const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder.write(name, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

std::string screenText(const BareTerminal& terminal) {
    std::string text;
    for (int row = 0; row < 25; ++row) text += terminal.rowText(row) + "\n";
    return text;
}

using testing_support::menuScript;

// The menu script with lines of the test's own run first.
std::string menuScriptAfter(const std::string& lines) {
    return "#!/bin/sh\n" + lines + std::string(menuScript).substr(std::strlen("#!/bin/sh\n"));
}

// Waits for the menu the script wrote to be read through the host (its first item
// highlighted), types the key and gives what the script then wrote to its status file;
// empty, with the test failed, when either does not come.
std::string chooseFromMenu(BareTerminal& terminal, const TempDir& folder, const std::string& key) {
    if (!terminal.waitFor([&] { return terminal.attributeAt(5, 2) == 0x1F; })) {
        ADD_FAILURE() << "the menu was not read:\n" << screenText(terminal);
        return "";
    }
    terminal.type(key);
    if (!terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "status"); })) {
        ADD_FAILURE() << "no status:\n" << screenText(terminal);
        return "";
    }
    terminal.pump(100ms);
    return testing_support::readFile(folder.path() / "status");
}

TEST(HostMenu, KeysPickTheItemsTheScriptWroteAndTheChoiceStaysMarked) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        const char* status;
        int markedRow;  // -1: nothing marked
        int rows = 25;  // the terminal's, and so the host's model's
    };
    const Case cases[] = {
        {"arrows and Enter", {"\x1b[B", "\r"}, "2\n", 3},
        {"hotkey", {"q"}, "3\n", 4},
        {"Esc", {"\x1b[B", "\x1b"}, "0\n", -1},
        // The host's answer holds the 24 rows its terminal has.
        {"arrows and Enter on 80 x 24", {"\x1b[B", "\r"}, "2\n", 3, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        script(folder, "menu.sh", menuScript);
        BareTerminal terminal(80, c.rows, "exec \"$QEL_HOST\" ./menu.sh", folder.path(), programs);
        // The first item highlighted: the picker has read the screen through the host.
        ASSERT_TRUE(terminal.waitFor([&] { return terminal.attributeAt(5, 2) == 0x1F; })) << screenText(terminal);
        for (const std::string& key : c.keys) {
            terminal.type(key);
            terminal.pump(100ms);
        }
        ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "status"); }))
            << screenText(terminal);
        terminal.pump(200ms);
        EXPECT_EQ(testing_support::readFile(folder.path() / "status"), c.status);
        EXPECT_EQ(terminal.rowText(3).substr(5, 7), "Restore");
        // The mark flips blink and bright; of the blanks after an item's text, a terminal
        // shows only the background, which stays black.
        for (int row = 2; row <= 4; ++row)
            for (int column = 5; column < 15; ++column) {
                const std::uint8_t attribute = terminal.attributeAt(column, row);
                if (terminal.rowText(row)[static_cast<std::size_t>(column)] == ' ')
                    EXPECT_EQ(attribute & 0x70, 0) << row << "," << column;
                else
                    EXPECT_EQ(attribute & 0x8F, row == c.markedRow ? 0x8F : 0x07) << row << "," << column << "\n"
                                                                                  << screenText(terminal);
            }
        EXPECT_TRUE(terminal.cursorVisible());
        // The marker went to the host, never on to the terminal.
        EXPECT_EQ(terminal.received().find("qel-host;"), std::string::npos);
    }
}

TEST(HostMenu, TheScriptsOwnLineStartsItUnderTheHostAndIsANoOpInside) {
    TempDir folder;
    script(folder, "menu.sh",
           menuScriptAfter("\"$QEL_HOST\" --needed && exec \"$QEL_HOST\" \"$0\" \"$@\"\n"
                           "echo \"$QEL_HOST_TTY\" > hosted\n"));
    BareTerminal terminal(80, 25, "./menu.sh; echo $? > outer; exec sleep 600", folder.path(), programs);
    EXPECT_EQ(chooseFromMenu(terminal, folder, "r"), "2\n");
    // Started once, under one host.
    EXPECT_EQ(testing_support::readFile(folder.path() / "hosted").rfind("/dev/pts/", 0), 0u);
}

TEST(HostMenu, TheReadmesLineStartsAScriptUnderTheHostHoweverItIsStarted) {
    // The line as the README gives it, with qel and qel-host found on PATH; the script
    // says which host it runs under and what arguments it got, then ends with the
    // menu's status, which the host passes on to whatever started it.
    const std::string wrapped =
        "qel-host --needed && exec qel-host --script \"$0\" \"$@\"\n"
        "echo \"$QEL_HOST_TTY\" >> hosted\n"
        "printf '%s|' \"$@\" > arguments\n"
        "clear\n"
        "printf '\\n\\n     Backup\\n     Restore\\n     Quit\\n'\n"
        "qel '*5 2 10 3'\n"
        "status=$?\n"
        "echo $status > status\n"
        "exit $status\n";
    struct Case {
        const char* name;
        const char* start;  // run by /bin/sh in the folder
    };
    const Case cases[] = {
        {"by its path", "./menu.sh"},
        {"by sh, not executable", "sh plain.sh"},
        {"by bash, not executable", "bash plain.sh"},
        {"by name from PATH", "listed.sh"},
        // The interpreter the script names runs it, not the shell that read its top.
        {"a bash script by sh", "sh bashy.sh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::filesystem::create_directories(folder.path() / "bin");
        std::filesystem::create_symlink(QEL_HOST_PATH, folder.path() / "bin/qel-host");
        std::filesystem::create_symlink(QEL_TERMINAL_PATH, folder.path() / "bin/qel");
        script(folder, "menu.sh", "#!/bin/sh\n" + wrapped);
        folder.write("plain.sh", "#!/bin/sh\n" + wrapped);
        script(folder, "bin/listed.sh", "#!/bin/sh\n" + wrapped);
        // Arrays are bash's alone: dash would stop at the line after the wrapper's.
        folder.write("bashy.sh", "#!/usr/bin/env bash\n" + wrapped.substr(0, wrapped.find('\n') + 1) +
                                     "list=(1 2) || exit 9\n" + wrapped.substr(wrapped.find('\n') + 1));
        const char* path = std::getenv("PATH");
        BareTerminal terminal(80, 25, std::string(c.start) + " 'two words' x; echo $? > outer; exec sleep 600",
                              folder.path(), {{"PATH", (folder.path() / "bin").string() + ":" + path}});
        EXPECT_EQ(chooseFromMenu(terminal, folder, "r"), "2\n");
        ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "outer"); }))
            << screenText(terminal);
        EXPECT_EQ(testing_support::readFile(folder.path() / "outer"), "2\n");
        EXPECT_EQ(testing_support::readFile(folder.path() / "arguments"), "two words|x|");
        // Started once, under one host.
        const std::string hosted = testing_support::readFile(folder.path() / "hosted");
        EXPECT_EQ(hosted.rfind("/dev/pts/", 0), 0u) << hosted;
        EXPECT_EQ(std::count(hosted.begin(), hosted.end(), '\n'), 1) << hosted;
    }
}

TEST(HostMenu, AScriptTheLineCannotRunIsSaidSoWithTheShellsStatus) {
    struct Case {
        const char* name;
        const char* script;
        const char* status;
        const char* said;
    };
    const Case cases[] = {
        {"not there", "gone.sh", "127\n", "qel-host: no script gone.sh here or on PATH\n"},
        {"no interpreter named", "bare.sh", "126\n", "qel-host: ./bare.sh: its #! line names no interpreter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        folder.write("bare.sh", "#! \n");
        BareTerminal terminal(80, 25, std::string("\"$QEL_HOST\" --script ") + c.script + " 2> said; echo $? > status",
                              folder.path(), programs);
        EXPECT_EQ(terminal.waitForExit(), 0);
        EXPECT_EQ(testing_support::readFile(folder.path() / "status"), c.status);
        EXPECT_EQ(testing_support::readFile(folder.path() / "said"), c.said);
    }
}

TEST(HostMenu, NeededOnlyWhereNothingElseReadsTheScreenBack) {
    // kitty's replies to get-text as it ships (remote control off) and with it on.
    const std::string kittyRefuses = "\x1bP@kitty-cmd{\"ok\": false, \"error\": \"Remote control is disabled\"}\x1b\\";
    const std::string kittyAnswers = "\x1bP@kitty-cmd{\"ok\": true, \"data\": \"menu\\n\"}\x1b\\";
    struct Case {
        const char* name;
        const char* command;
        const char* status;  // 0: the host is needed
        std::string kittyAnswer = "";
        bool answersQueries = true;
    };
    const Case cases[] = {
        {"bare terminal", "\"$QEL_HOST\" --needed", "0"},
        {"no terminal", "\"$QEL_HOST\" --needed </dev/null", "1"},
        {"inside the host", "\"$QEL_HOST\" sh -c '\"$QEL_HOST\" --needed; echo $? > result'", "1"},
        {"another host's variables", "QEL_HOST_SOCKET=/x QEL_HOST_TTY=/dev/null \"$QEL_HOST\" --needed", "0"},
        // tmux is asked which pane it shows; no server answers this one.
        {"tmux's variable, no tmux", "TMUX=/nowhere/tmux,1,0 TMUX_PANE=%0 \"$QEL_HOST\" --needed", "0"},
        {"GNU screen's variable", "STY=1.pts \"$QEL_HOST\" --needed", "1"},
        {"WezTerm's variable", "WEZTERM_PANE=0 \"$QEL_HOST\" --needed", "1"},
        {"kitty's variable, the terminal ignores kitty's request", "KITTY_WINDOW_ID=1 \"$QEL_HOST\" --needed", "0"},
        {"kitty's variable, the terminal answers nothing", "KITTY_WINDOW_ID=1 \"$QEL_HOST\" --needed", "0", "", false},
        {"kitty with remote control off", "KITTY_WINDOW_ID=1 \"$QEL_HOST\" --needed", "0", kittyRefuses},
        {"kitty with remote control on", "KITTY_WINDOW_ID=1 \"$QEL_HOST\" --needed", "1", kittyAnswers},
        // Both emulators' variables: the one that set TERM is the one asked.
        {"kitty's TERM beside WezTerm's variable",
         "KITTY_WINDOW_ID=1 WEZTERM_PANE=0 TERM=xterm-kitty \"$QEL_HOST\" --needed", "0"},
        {"WezTerm beside kitty's inherited variable", "KITTY_WINDOW_ID=1 WEZTERM_PANE=0 \"$QEL_HOST\" --needed", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::string command = c.command;
        if (command.find("> result") == std::string::npos) command += "; echo $? > result";
        BareTerminal terminal(80, 25, command, folder.path(), programs);
        terminal.kittyAnswer = c.kittyAnswer;
        terminal.answersQueries = c.answersQueries;
        const auto start = std::chrono::steady_clock::now();
        terminal.waitForExit();
        EXPECT_EQ(testing_support::readFile(folder.path() / "result"), std::string(c.status) + "\n");
        // A terminal that answers nothing costs the half second kitty is given, no more.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        // The probe's echo and line editing are put back: nothing of it shows.
        EXPECT_EQ(terminal.rowText(0).find("kitty"), std::string::npos) << screenText(terminal);
    }
}

TEST(HostMenu, TheDissolveReadsTheScreenThroughTheHostAndEndsGrey) {
    TempDir folder;
    script(folder, "dissolve.sh",
           "#!/bin/sh\nprintf '\\033[44;93mSome text in colour\\033[m\\n\\342\\224\\214\\342\\224\\200 lines\\n'\n"
           "\"$QEL\" '*D'\necho $? > status\nexec sleep 600\n");
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" ./dissolve.sh", folder.path(), programs);
    ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "status"); }, 20s));
    terminal.pump(200ms);
    EXPECT_EQ(testing_support::readFile(folder.path() / "status"), "0\n");
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(terminal.rowText(row)[static_cast<std::size_t>(column)], ' ') << screenText(terminal);
            ASSERT_EQ(terminal.attributeAt(column, row) & 0x70, 0) << row << "," << column;
        }
    EXPECT_EQ(terminal.received().find("qel-host;"), std::string::npos);
}

TEST(HostPassThrough, BytesArriveUnchangedMarkersNoRequestAskedForAmongThem) {
    TempDir folder;
    // A colour, a string that only starts like a marker, a whole marker that no request
    // asked for, and the start of one that nothing completes: all of it arrives.
    const std::string shown = "\x1b[31mred\x1b[m \x1b_qel-host;zz\x1b\\ \xe2\x94\x80 ";
    const std::string marker = "\x1b_qel-host;0123456789abcdef\x1b\\";
    const std::string cutShort = "\x1b_qel-host;0123";
    folder.write("bytes", shown + marker + "after" + cutShort);
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" cat bytes", folder.path(), programs);
    EXPECT_EQ(terminal.waitForExit(), 0);
    const std::string clear = "\x1b[H\x1b[2J";
    EXPECT_EQ(terminal.received(), clear + shown + marker + "after" + cutShort);
}

TEST(HostPassThrough, ExitStatusIsTheCommandsAndTheTerminalIsPutBack) {
    struct Case {
        const char* name;
        const char* command;
        int status;
    };
    const Case cases[] = {
        {"exit code", "exec \"$QEL_HOST\" sh -c 'exit 7'", 7},
        {"a signal ended it", "exec \"$QEL_HOST\" sh -c 'kill -TERM $$'", 128 + SIGTERM},
        {"no command runs SHELL", "SHELL=./shell exec \"$QEL_HOST\"", 5},
        {"not found", "exec \"$QEL_HOST\" ./no-such-program", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        script(folder, "shell", "#!/bin/sh\nexit 5\n");
        BareTerminal terminal(80, 25, c.command, folder.path(), programs);
        EXPECT_EQ(terminal.waitForExit(), c.status);
    }
}

TEST(HostSignals, SigtermIsPassedOnAndTheTerminalComesBack) {
    TempDir folder;
    script(folder, "wait.sh",
           "#!/bin/sh\ntrap 'echo caught > term; exit 3' TERM\necho $$ > ready\n"
           "while :; do sleep 0.05; done\n");
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" ./wait.sh", folder.path(), programs);
    ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "ready"); }));
    termios during{};
    ASSERT_EQ(tcgetattr(terminal.masterDescriptor(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while the host runs";
    kill(terminal.pid(), SIGTERM);
    EXPECT_EQ(terminal.waitForExit(), 3);
    EXPECT_EQ(testing_support::readFile(folder.path() / "term"), "caught\n");
    termios after{};
    ASSERT_EQ(tcgetattr(terminal.masterDescriptor(), &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(HostSignals, SighupAndTheTerminalClosingReachTheCommandAsAHangUp) {
    struct Case {
        const char* name;
        std::function<void(BareTerminal&)> hangUp;
    };
    const Case cases[] = {
        {"SIGHUP sent to the host", [](BareTerminal& terminal) { kill(terminal.pid(), SIGHUP); }},
        {"the real terminal closing", [](BareTerminal& terminal) { terminal.hangUp(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        script(folder, "wait.sh",
               "#!/bin/sh\ntrap 'echo caught > hup; exit 3' HUP\necho $$ > ready\n"
               "while :; do sleep 0.05; done\n");
        BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" ./wait.sh", folder.path(), programs);
        ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "ready"); }));
        c.hangUp(terminal);
        EXPECT_EQ(terminal.waitForExit(), 3);
        EXPECT_EQ(testing_support::readFile(folder.path() / "hup"), "caught\n");
    }
}

TEST(HostSignals, CtrlCAndCtrlZReachTheForegroundJob) {
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash drives this test's job control";
    TempDir folder;
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" bash --norc --noprofile -i", folder.path(),
                          {{"QEL_HOST", QEL_HOST_PATH}, {"PS1", "$ "}});
    auto shown = [&](const std::string& text) {
        return terminal.waitFor([&] { return screenText(terminal).find(text) != std::string::npos; });
    };
    ASSERT_TRUE(shown("$ ")) << screenText(terminal);
    terminal.type("sleep 100\r");
    terminal.pump(300ms);
    terminal.type("\x03");
    terminal.type("echo interrupted $?\r");
    ASSERT_TRUE(shown("interrupted 130")) << screenText(terminal);
    terminal.type("cat\r");
    terminal.pump(300ms);
    terminal.type("\x1a");
    ASSERT_TRUE(shown("Stopped")) << screenText(terminal);
    terminal.type("fg\r");
    terminal.pump(300ms);
    terminal.type("back again\r");
    ASSERT_TRUE(terminal.waitFor([&] {
        const std::string text = screenText(terminal);
        const std::size_t first = text.find("back again");
        return first != std::string::npos && text.find("back again", first + 1) != std::string::npos;
    })) << screenText(terminal);
    terminal.type("\x04");
    terminal.pump(300ms);
    terminal.type("exit 4\r");
    EXPECT_EQ(terminal.waitForExit(), 4) << screenText(terminal);
}

TEST(HostSignals, AResizeReachesTheCommandAndTheModel) {
    TempDir folder;
    script(folder, "resized.sh",
           "#!/bin/sh\nwhile [ ! -e go ]; do sleep 0.05; done\nstty size > size\nclear\n"
           "printf '\\n\\n     Backup\\n     Restore\\n     Quit\\n'\n\"$QEL\" '*5 2 10 3'\necho $? > status\n"
           "exec sleep 600\n");
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" ./resized.sh", folder.path(), programs);
    terminal.pump(300ms);
    terminal.resize(100, 30);
    terminal.pump(300ms);
    folder.write("go", "");
    ASSERT_TRUE(terminal.waitFor([&] { return terminal.attributeAt(5, 2) == 0x1F; })) << screenText(terminal);
    EXPECT_EQ(testing_support::readFile(folder.path() / "size"), "30 100\n");
    terminal.type("\x1b[B\x1b[B\r");
    ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "status"); }));
    terminal.pump(100ms);
    EXPECT_EQ(testing_support::readFile(folder.path() / "status"), "3\n");
}

// ---- refusals ----

// A socket of the test's own in place of the host: a child process listens on it and
// answers each request as told (an empty answer is none at all: the connection is held
// open, silent), or never takes a connection, its queue filled as a stopped host's is.
// The socket is bound by the test's own user; the child may listen as another, whose
// credentials are then the ones a connection sees.
class FakeHost {
public:
    enum class Listening { accepts, neverAccepts };
    FakeHost(const std::filesystem::path& path, const std::string& answer, Listening how,
             std::optional<uid_t> listensAs) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        child = ::fork();
        if (child == 0) {
            if (listensAs && ::setresuid(*listensAs, *listensAs, *listensAs) != 0) ::_exit(1);
            if (::listen(socket, how == Listening::accepts ? 8 : 0) != 0) ::_exit(1);
            [[maybe_unused]] const ssize_t said = ::write(ready[1], "r", 1);
            if (how == Listening::neverAccepts)
                for (;;) ::pause();
            for (;;) {
                const int client = ::accept(socket, nullptr, nullptr);
                if (client < 0) ::_exit(0);
                char request[64];
                [[maybe_unused]] const ssize_t got = ::read(client, request, sizeof request);
                if (answer.empty()) continue;
                [[maybe_unused]] const ssize_t wrote = ::write(client, answer.data(), answer.size());
                ::close(client);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        listening = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::close(socket);
        // A listener's queue takes one connection past its length; the next is refused
        // for now, and a blocking connect would wait for it without end.
        for (int tries = 0; listening && how == Listening::neverAccepts && tries < 16; ++tries) {
            const int queued = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(queued);
                queueFull = errno == EAGAIN;
                break;
            }
            waiting.push_back(queued);
        }
    }
    ~FakeHost() {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        for (const int queued : waiting) ::close(queued);
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    bool listening = false;
    bool queueFull = false;

private:
    pid_t child = -1;
    std::vector<int> waiting;
};

// Every way the host can fail or be no host of the user's ends the menu in one line of
// plain text on standard error and 255, within the 2 s the exchange may take in all.
TEST(HostRefusal, AHostThatFailsEndsTheMenuWithOneLineAnd255) {
    // Well-formed, but of a model 81 columns wide on a terminal of 80.
    static host_protocol::Screen wider;
    wider.modelColumns = 81;
    wider.modelRows = 25;
    wider.columns = 80;
    wider.rows = 25;
    static char text[host_protocol::maxAnswerLength];
    const std::string otherSizeAnswer(text, host_protocol::formatAnswer(wider, text));
    // What a socket that is not to be trusted answers: a check that let it through would
    // show it.
    const char* untrusted = "qel-host 1 refused not checked\n";
    const std::string longRefusal = "qel-host 1 refused " + std::string(300, 'w') + "\n";
    const std::string longRefusalShown = "refused (" + std::string(200, 'w') + "...)";
    constexpr uid_t nobody = 65534;
    enum class Place { folder, folderOpenToOthers, folderALink, folderOfNobody, socketOfNobody };
    using Listening = FakeHost::Listening;
    struct Case {
        const char* name;
        const char* answer;  // nullptr: no socket at all
        const char* said;
        Listening how = Listening::accepts;
        Place place = Place::folder;
        bool servedByNobody = false;
        bool terminalStopped = false;  // output held, as by Ctrl-S
    };
    const Case cases[] = {
        {"host gone", nullptr, "the host is gone"},
        {"no answer", "", "no answer within 2 s"},
        {"a queue full, never taken", "", "takes no connection within 2 s", Listening::neverAccepts},
        {"a terminal that takes no output", "", "the terminal takes no output within 2 s", Listening::accepts,
         Place::folder, false, true},
        {"answer that does not parse", "qel-host 1 screen 80 25 0 0 80 25\nnonsense\n", "does not parse"},
        {"refused", "qel-host 1 refused not this user's\n", "refused (not this user's)"},
        {"a refusal full of escapes",
         "qel-host 1 refused \x1b]0;owned\x07\x1b[2J\x9b"
         "31mgone\\\n",
         "refused (\\x1B]0;owned\\x07\\x1B[2J\\x9B31mgone\\x5C)"},
        {"a refusal too long for a line", longRefusal.c_str(), longRefusalShown.c_str()},
        {"answer of a model another size", otherSizeAnswer.c_str(), "does not fit this terminal"},
        {"a folder open to others", untrusted, "its socket's folder is open to other users", Listening::accepts,
         Place::folderOpenToOthers},
        {"a folder that is a link", untrusted, "its socket's folder is not a real folder", Listening::accepts,
         Place::folderALink},
        {"a folder of another user", untrusted, "its socket's folder belongs to another user", Listening::accepts,
         Place::folderOfNobody},
        {"a socket of another user", untrusted, "its socket belongs to another user", Listening::accepts,
         Place::socketOfNobody},
        {"served by another user", untrusted, "the process serving its socket is another user's", Listening::accepts,
         Place::folder, true},
    };
    // Only root can make a file or a process of another user.
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool asRoot = ::geteuid() == 0;
        if (!asRoot && (c.servedByNobody || c.place == Place::folderOfNobody || c.place == Place::socketOfNobody)) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        TempDir folder;
        std::filesystem::path hostFolder = folder.path() / "host";
        std::filesystem::create_directory(hostFolder);
        std::filesystem::permissions(hostFolder, std::filesystem::perms::owner_all);
        const std::filesystem::path socket = hostFolder / "socket";
        std::optional<FakeHost> fake;
        if (c.answer != nullptr) {
            fake.emplace(socket, c.answer, c.how, c.servedByNobody ? std::optional<uid_t>(nobody) : std::nullopt);
            ASSERT_TRUE(fake->listening);
            ASSERT_EQ(fake->queueFull, c.how == Listening::neverAccepts);
        }
        switch (c.place) {
        case Place::folder: break;
        case Place::folderOpenToOthers: ::chmod(hostFolder.c_str(), 0750); break;
        case Place::folderALink:
            std::filesystem::create_directory_symlink(hostFolder, folder.path() / "link");
            hostFolder = folder.path() / "link";
            break;
        case Place::folderOfNobody: ASSERT_EQ(::chown(hostFolder.c_str(), nobody, nobody), 0); break;
        case Place::socketOfNobody: ASSERT_EQ(::chown(socket.c_str(), nobody, nobody), 0); break;
        }
        // qel alone is timed: from the moment it starts to its status.
        script(folder, "menu.sh",
               "#!/bin/sh\nprintf 'Backup\\n'\nwhile [ ! -e go ]; do sleep 0.02; done\nstart=$(date +%s%N)\n"
               "QEL_HOST_TTY=$(tty) QEL_HOST_SOCKET=" +
                   (hostFolder / "socket").string() +
                   " \"$QEL\" '*0 0 6 1' 2> said\necho $? > status\n"
                   "echo $(( ($(date +%s%N) - start) / 1000000 )) > took\n");
        BareTerminal terminal(80, 25, "./menu.sh", folder.path(), programs);
        ASSERT_TRUE(terminal.waitFor([&] { return terminal.rowText(0).rfind("Backup", 0) == 0; }));
        if (c.terminalStopped) {
            terminal.type("\x13");
            terminal.pump(100ms);
        }
        folder.write("go", "");
        const bool ended = terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "took"); });
        if (c.terminalStopped) terminal.type("\x11");
        if (!ended) {
            ADD_FAILURE() << "qel is still waiting on the host after 10 s";
            continue;
        }
        EXPECT_EQ(terminal.waitForExit(), 0);
        EXPECT_LT(std::stoi(testing_support::readFile(folder.path() / "took")), 3000);
        EXPECT_EQ(testing_support::readFile(folder.path() / "status"), "255\n");
        const std::string said = testing_support::readFile(folder.path() / "said");
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // One line of plain text, started below the cursor.
        EXPECT_EQ(said.front(), '\n') << said;
        EXPECT_EQ(said.find('\n', 1), said.size() - 1) << said;
        for (const char byte : said)
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << static_cast<int>(byte) << " in " << said;
    }
    if (!skipped.empty())
        GTEST_SKIP() << "not root: another user's socket, folder and listener untried (" << skipped << ")";
}

TEST(HostRefusal, AVariableOfAnotherTerminalIsIgnored) {
    TempDir folder;
    script(folder, "menu.sh",
           "#!/bin/sh\nQEL_HOST_TTY=/dev/null QEL_HOST_SOCKET=/nowhere \"$QEL\" '*0 0 6 1' 2> said\n"
           "echo $? > status\n");
    BareTerminal terminal(80, 25, "./menu.sh", folder.path(), programs);
    terminal.waitForExit();
    EXPECT_EQ(testing_support::readFile(folder.path() / "status"), "255\n");
    // The terminal's own refusal, not the host's: the host was never asked.
    EXPECT_EQ(testing_support::readFile(folder.path() / "said"), terminal::unreadableScreenMessage);
}

TEST(HostRefusal, TheHostAnswersOnlyItsOwnTerminalOnASocketOfItsUsersAlone) {
    TempDir folder;
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" sh -c 'echo \"$QEL_HOST_SOCKET\" > socket; exec sleep 600'",
                          folder.path(), programs);
    ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "socket"); }));
    terminal.pump(100ms);
    std::string path = testing_support::readFile(folder.path() / "socket");
    ASSERT_FALSE(path.empty());
    path.pop_back();
    struct stat information {};
    ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &information), 0);
    EXPECT_EQ(information.st_mode & 0777, 0700u);
    EXPECT_EQ(information.st_uid, ::geteuid());

    // This test's process is not on the host's terminal.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    char request[host_protocol::requestLength];
    host_protocol::formatRequest(0x1234, request);
    // The host may refuse and close as it accepts, before the request is written.
    [[maybe_unused]] const ssize_t sent = ::send(socket, request, sizeof request, MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(socket, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(socket);
    const host_protocol::Answer parsed = host_protocol::parseAnswer(answer);
    EXPECT_EQ(parsed.kind, host_protocol::Answer::Kind::refused) << answer;
}

}  // namespace

namespace robustness {

// The host's model process: the child of the host named for it.
pid_t modelOf(pid_t host) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = testing_support::readFile(entry.path() / "stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (stat.substr(open + 1, close - open - 1) != "qel-host-model") continue;
        // After ") S " comes the parent.
        if (std::stoi(stat.substr(close + 4)) == host) return std::stoi(name);
    }
    return -1;
}

std::string hostile() {
    std::string bytes;
    for (int k = 0; k < 200; ++k) bytes += "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;m\n";
    return bytes + "\x1b[b" + std::string("\x1b[\0b\0", 5) + "\x1bP$qj\x1b\\" + "\xe2\x94[[\xc3" + "\x1b[m";
}

}  // namespace robustness

TEST(HostModel, OutputThatBreaksTheLibraryPassesThroughAndTheMenuStillReadsTheScreen) {
    TempDir folder;
    folder.write("hostile", robustness::hostile());
    script(folder, "menu.sh", menuScriptAfter("cat hostile\n"));
    BareTerminal terminal(83, 27, "exec \"$QEL_HOST\" ./menu.sh", folder.path(), programs);
    EXPECT_EQ(chooseFromMenu(terminal, folder, "q"), "3\n");
    // Passed on unchanged (the pseudo-terminal makes each LF a CR LF), and the model never
    // given up: the first model answered.
    std::string expected = robustness::hostile();
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_NE(terminal.received().find(expected), std::string::npos);
}

TEST(HostModel, AModelThatStopsOrCrashesIsStartedAgainAndAnswersOnceTheScreenIsCleared) {
    for (const int signal : {SIGSTOP, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir folder;
        script(folder, "menus.sh",
               menuScriptAfter("echo > ready\nwhile [ ! -e go ]; do sleep 0.05; done\n"
                               "printf 'some output for the model\\n'\n"
                               "\"$QEL\" '*5 2 10 3' 2> refusal; echo $? > first\n"));
        BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" ./menus.sh", folder.path(), programs);
        ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "ready"); }));
        const pid_t model = robustness::modelOf(terminal.pid());
        ASSERT_GT(model, 0);
        kill(model, signal);
        folder.write("go", "");
        ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "first"); }));
        terminal.pump(100ms);
        // Refused in one line, and at once rather than at qel's own limit.
        EXPECT_EQ(testing_support::readFile(folder.path() / "first"), "255\n");
        const std::string refusal = testing_support::readFile(folder.path() / "refusal");
        EXPECT_NE(refusal.find("qel-host"), std::string::npos) << refusal;
        EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 2) << refusal;  // a blank line, then the line
        // The script clears the screen: the model started again knows it, and answers.
        EXPECT_EQ(chooseFromMenu(terminal, folder, "q"), "3\n");
        const pid_t second = robustness::modelOf(terminal.pid());
        EXPECT_GT(second, 0);
        EXPECT_NE(second, model);
    }
}

TEST(HostMarkers, MarkerShapedOutputBesideRealRequestsNeitherBreaksThemNorIsSwallowed) {
    TempDir folder;
    // A background writer of marker-shaped bytes, and eight menus one after another.
    script(folder, "menus.sh",
           "#!/bin/sh\n"
           "(while [ ! -e done ]; do printf '\\033_qel-host;0123456789abcdef\\033\\\\'; sleep 0.005; done) &\n"
           "for n in 1 2 3 4 5 6 7 8; do\n"
           "  clear; printf '\\n\\n     Backup\\n     Restore\\n     Quit\\n'\n"
           "  \"$QEL\" '*5 2 10 3'; echo $? >> statuses\n"
           "  while [ ! -e next$n ]; do sleep 0.02; done\n"
           "done\n"
           "echo > done; wait; exec sleep 600\n");
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" ./menus.sh", folder.path(), programs);
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(terminal.waitFor([&] { return terminal.attributeAt(5, 2) == 0x1F; })) << screenText(terminal);
        terminal.type("q");
        ASSERT_TRUE(terminal.waitFor([&] {
            const std::string statuses = testing_support::readFile(folder.path() / "statuses");
            return std::count(statuses.begin(), statuses.end(), '\n') == n;
        }));
        folder.write("next" + std::to_string(n), "");
    }
    EXPECT_EQ(testing_support::readFile(folder.path() / "statuses"), "3\n3\n3\n3\n3\n3\n3\n3\n");
    EXPECT_NE(terminal.received().find("\x1b_qel-host;0123456789abcdef\x1b\\"), std::string::npos);
}

TEST(HostPassThrough, AFloodArrivesWholeWithReadBacksAnsweredAndCtrlCReachingItsMidst) {
    TempDir folder;
    // NULs change no screen: a flood of them in the background, from before the menu
    // reads its items until it has been answered, then one in the foreground that
    // only Ctrl-C ends.
    script(folder, "flood.sh",
           "#!/bin/sh\n"
           "(n=0; while [ ! -e done ] && [ $n -lt 64 ]; do\n"
           "  head -c 131072 /dev/zero; echo >> chunks; n=$((n + 1)); done; echo > flooded) &\n"
           "while [ ! -s chunks ]; do sleep 0.01; done\n"
           "clear; printf '\\n\\n     Backup\\n     Restore\\n     Quit\\n'\n"
           "\"$QEL\" '*5 2 10 3'; echo $? > status; echo > done\n"
           "while [ ! -e go ]; do sleep 0.01; done\n"
           "trap 'echo > interrupted' INT\n"
           "echo > flooding; cat /dev/zero\n"
           "exec sleep 600\n");
    BareTerminal terminal(80, 25, "exec \"$QEL_HOST\" ./flood.sh", folder.path(), programs);
    ASSERT_TRUE(terminal.waitFor([&] { return terminal.attributeAt(5, 2) == 0x1F; })) << screenText(terminal);
    terminal.type("q");
    ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "flooded"); }));
    EXPECT_EQ(testing_support::readFile(folder.path() / "status"), "3\n");
    // Every byte of the flood passed on, and none of the markers among it.
    const std::string chunks = testing_support::readFile(folder.path() / "chunks");
    const auto expected = static_cast<std::ptrdiff_t>(std::count(chunks.begin(), chunks.end(), '\n')) * 131072;
    auto nuls = [&] { return std::count(terminal.received().begin(), terminal.received().end(), '\0'); };
    terminal.waitFor([&] { return nuls() >= expected; });
    EXPECT_EQ(nuls(), expected);
    EXPECT_EQ(terminal.received().find("\x1b_qel-host;"), std::string::npos);

    folder.write("go", "");
    ASSERT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "flooding"); }));
    terminal.pump(300ms);
    terminal.type("\x03");
    EXPECT_TRUE(terminal.waitFor([&] { return std::filesystem::exists(folder.path() / "interrupted"); }));
}
