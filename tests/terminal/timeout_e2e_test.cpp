// QEL_TIMEOUT on a real terminal, where the waits end by the steady clock: the
// function-key wait and the menu in a tmux pane, and both where there is no terminal
// to run on at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "frontends/terminal/colours.h"
#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using terminal_tests::PaneScreen;
using terminal_tests::paneText;
using terminal_tests::TmuxPane;
using testing_support::TempDir;

// Writes the milliseconds the command took into the file elapsed, after its status.
std::string timed(const std::string& command) {
    // The status must be echoed straight after the command, since the next command replaces $?.
    // elapsed is written last, as nanoseconds divided by 1000000, so 312000000 becomes 312. The
    // long sleep keeps the pane open, so its screen can still be read afterwards.
    return "start=$(date +%s%N); " + command +
           "; echo $? > status; echo $(( ($(date +%s%N) - start) / 1000000 )) > elapsed; exec sleep 600";
}

// Waits for the file, as the pane's shell writes it on its own time. If it never appears the
// result is -1, which no lower bound accepts.
int elapsedMilliseconds(const TempDir& folder) {
    const auto elapsed = terminal_tests::waitForFile(folder.path() / "elapsed");
    return elapsed ? std::stoi(*elapsed) : -1;
}

TEST(TerminalTimeout, TheFunctionKeyWaitEndsWithItsDefault) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // A limit of 0.3 seconds with default 6: with no key sent, the default comes back as the exit
    // status.
    TmuxPane pane(80, 25, timed(std::string(QEL_TERMINAL_PATH) + " '*F'"), folder.path(), {{"QEL_TIMEOUT", "0.3:6"}});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "6"));
    // Only a lower bound is checked, because a slow machine can lengthen the run but not shorten
    // it.
    EXPECT_GE(elapsedMilliseconds(folder), 300);
    EXPECT_TRUE(pane.screen().cursorVisible);
}

TEST(TerminalTimeout, KeysWithinTheLimitAreTaken) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // The default 6 differs from the 3 that F3 gives, so the status tells whether the key or the
    // limit ended the wait.
    TmuxPane pane(80, 25, timed(std::string(QEL_TERMINAL_PATH) + " '*F'"), folder.path(), {{"QEL_TIMEOUT", "60:6"}});
    // The hidden cursor is the sign that the wait has begun, so no key is sent before it.
    const PaneScreen waiting = pane.waitFor([](const PaneScreen& screen) { return !screen.cursorVisible; });
    ASSERT_FALSE(waiting.cursorVisible);
    // The first two are no function keys: the wait passes over them and ends at F3.
    pane.sendKeys({"a", "Down", "F3"});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "3"));
    // Half the 60 second limit, so a pass cannot come from the wait running out.
    EXPECT_LT(elapsedMilliseconds(folder), 30000);
}

TEST(TerminalTimeout, TheMenuTakesItsDefaultItemAsChosen) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // After the clear, two newlines put the items on rows 2, 3 and 4, counted from 0, with their
    // text from column 5. The cell checks below rely on those places.
    const std::filesystem::path script =
        folder.write("menu.sh", "#!/bin/sh\nclear\nprintf '\\n\\n     Backup\\n     Restore\\n     Quit\\n'\n" +
                                    timed("\"$QEL\" '*5 2 10 3'") + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TmuxPane pane(80, 25, script.string(), folder.path(), {{"QEL", QEL_TERMINAL_PATH}, {"QEL_TIMEOUT", "0.3:2"}});
    EXPECT_TRUE(terminal_tests::endedWithStatus(folder.path(), "2"));
    EXPECT_GE(elapsedMilliseconds(folder), 300);
    const PaneScreen now = pane.screen();
    // The second item is marked as Enter marks it, the first as the script drew it.
    for (int column = 5; column < 15; ++column) {
        // The mask drops the three background bits and keeps the top bit and the foreground: 0x9F
        // and 0xFF both give 0x8F.
        EXPECT_EQ(terminal::attributeOf(now.cells[3][static_cast<std::size_t>(column)].style) & 0x8F, 0x8F)
            << column << "\n"
            << paneText(now);
        EXPECT_EQ(now.cells[2][static_cast<std::size_t>(column)].style, terminal::CellStyle{}) << column;
    }
    EXPECT_TRUE(now.cursorVisible);
}

// Time spent stopped by Ctrl-Z is no time without a key: after fg the wait starts over.
TEST(TerminalTimeout, TimeStoppedByCtrlZIsNotCounted) {
    SKIP_WITHOUT_JOB_CONTROL();
    TempDir folder;
    // The fixed prompt "$ " is what the waits below look for on the screen.
    TmuxPane pane(80, 25, terminal_tests::jobControlShell, folder.path(), {{"PS1", "$ "}, {"QEL_TIMEOUT", "1:6"}});
    pane.waitFor([](const PaneScreen& screen) { return paneText(screen).rfind("$", 0) == 0; });
    pane.sendText(std::string(QEL_TERMINAL_PATH) + " '*F'");
    pane.sendKeys({"Enter"});
    // Ctrl-Z must arrive while the wait is running, or the test would stop something else.
    pane.waitFor([](const PaneScreen& screen) { return !screen.cursorVisible; });
    pane.sendKeys({"C-z"});
    // The inner lambda outlives this call, so it holds its own copy of the text.
    const auto says = [](const std::string& text) {
        return [text](const PaneScreen& screen) { return paneText(screen).find(text) != std::string::npos; };
    };
    // waitFor hands back a screen even when the condition was never met, so the condition is
    // tested again on what it returns.
    ASSERT_TRUE(says("Stopped")(pane.waitFor(says("Stopped")))) << paneText(pane.screen());
    // Stopped for longer than the limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pane.sendText("fg");
    pane.sendKeys({"Enter"});
    // Taken after the keys are sent, so the measured time can fall a little short of the full
    // second; hence 900 below.
    const auto resumed = std::chrono::steady_clock::now();
    // The prompt comes back once the wait has ended.
    const auto prompts = [](const PaneScreen& screen) {
        // Earlier prompts are still on the screen, so only a line starting with $ after the typed
        // fg counts.
        const std::string text = paneText(screen);
        const std::size_t fg = text.find("$ fg");
        return fg != std::string::npos && text.find("\n$", fg) != std::string::npos;
    };
    ASSERT_TRUE(prompts(pane.waitFor(prompts))) << paneText(pane.screen());
    EXPECT_GE(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(900));
    // The status of fg is that of the job it resumed, so this prints the default, 6.
    pane.sendText("echo ended $?");
    pane.sendKeys({"Enter"});
    EXPECT_TRUE(says("ended 6")(pane.waitFor(says("ended 6")))) << paneText(pane.screen());
}

TEST(TerminalTimeout, WithNoTerminalADefaultEndsTheWaitAtOnce) {
    const struct {
        const char* name;
        // Pasted into the sh command line ahead of the program, so quotes and $(...) are worked
        // out by that shell.
        const char* variables;
        const char* tail;
        int status;
        std::string says;  // the start of the one line on standard error, if any
    } cases[] = {
        {"*F with a default", "QEL_TIMEOUT=100:4", "'*F'", 4, ""},
        {"*F with default 0", "QEL_TIMEOUT=100:0", "'*F'", 0, ""},
        {"the menu's default item", "QEL_TIMEOUT=100:2", "'*5 2 10 3'", 2, ""},
        {"the menu cancelled", "QEL_TIMEOUT=100:0", "'*5 2 10 3'", 0, ""},
        {"TERM=dumb is no terminal to run on", "QEL_TIMEOUT=100:3 TERM=dumb", "'*F'", 3, ""},
        {"no default: refused as ever", "QEL_TIMEOUT=100", "'*F'", 255, "qel: needs a terminal to run on"},
        {"a view is refused as ever", "QEL_TIMEOUT=100:3", "notes.txt", 255, "qel: needs a terminal to run on"},
        {"the sweep is refused as ever", "QEL_TIMEOUT=100:3", "'*Z'", 255, "qel: needs a terminal to run on"},
        {"a default past the items", "QEL_TIMEOUT=100:4", "'*5 2 10 3'", 255,
         "qel: QEL_TIMEOUT's default is item 4, and the menu has 3 items"},
        {"a value of another form", "QEL_TIMEOUT=5:", "'*F'", 255, "qel: QEL_TIMEOUT must be SECONDS"},
        {"the value is shown escaped", "QEL_TIMEOUT=\"$(printf '1:\\033[2J')\"", "'*F'", 255,
         "qel: QEL_TIMEOUT must be SECONDS or SECONDS:DEFAULT (seconds a whole number up to 1000000 or one with a "
         "fraction, DEFAULT a whole number up to 255), not \"1:\\x1B[2J\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        // setsid: no controlling terminal; standard input and output are no terminal either.
        const std::string errors = terminal_tests::runCapturing(
            {"setsid", "-w", "sh", "-c",
             std::string("TERM=xterm ") + c.variables + " " + QEL_TERMINAL_PATH + " " + c.tail + " 2>&1"},
            &status);
        EXPECT_EQ(status, c.status);
        // Half the 100 second limit used by the cases with a default: one that sat out its limit
        // would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
        if (c.says.empty()) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_EQ(errors.rfind(c.says, 0), 0u) << errors;
            // The first newline is also the last character, so the message is exactly one finished
            // line.
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        }
    }
}

}  // namespace
