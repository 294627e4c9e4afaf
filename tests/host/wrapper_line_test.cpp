// The line at a script's top that starts it under qel-host: how --script finds the
// script and its interpreter, the host's options, and the one line as every text gives
// it. The line at work, started in each way a script is started, is in host_e2e_test.cpp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "frontends/host/script_command.h"
#include "frontends/terminal/readback.h"
#include "support/sim_runner.h"
#include "support/tmux_pane.h"

namespace {

using testing_support::TempDir;

// These tests check the line that restarts a script under qel-host from both sides: the functions
// that read an interpreter line and find the script, called directly, and the built programs, run
// as child processes whose output and exit status are captured. What the programs print is then
// compared with the documents and scripts in the source tree. That tree is reached from the path
// this source was compiled under, two folders up from its own. Each test works in a temporary
// folder of its own where it needs files.
const std::filesystem::path sourceRoot = std::filesystem::path(__FILE__).parent_path() / "../..";

// Everything after the interpreter's name, less the blanks around it, is a single optional
// argument. "-e -x" therefore stays one string and is not split into two options.
TEST(ScriptCommand, TheInterpreterLineIsReadAsTheKernelReadsIt) {
    using host::Interpreter;
    const struct {
        const char* name;
        // A std::string and not a const char*, because one case holds a NUL. That case gives its
        // length, 12, since the text would otherwise end after the 9 bytes of "#!/bin/sh".
        std::string start;
        // Empty where the line names no interpreter. The two long cases turn on the line end:
        // "#!/bin/sh " is 10 bytes, so 244 letters and the line feed make 255 bytes and fit within
        // 256, while 250 letters put the line feed at offset 260, out of sight.
        std::optional<Interpreter> interpreter;
    } cases[] = {
        {"a program alone", "#!/bin/sh\necho\n", Interpreter{"/bin/sh", std::nullopt}},
        {"blanks around, one argument", "#! /usr/bin/env bash \t\nx", Interpreter{"/usr/bin/env", "bash"}},
        {"the rest of the line is one argument", "#!/bin/sh -e -x\n", Interpreter{"/bin/sh", "-e -x"}},
        {"a tab between", "#!/bin/bash\t-e\n", Interpreter{"/bin/bash", "-e"}},
        {"a file of its line alone", "#!/bin/sh", Interpreter{"/bin/sh", std::nullopt}},
        {"CR before the line end stays", "#!/bin/sh\r\n", Interpreter{"/bin/sh\r", std::nullopt}},
        {"no #!", "echo hi\n", std::nullopt},
        {"#! alone", "#!\n", std::nullopt},
        {"#! and blanks", "#!   \n", std::nullopt},
        {"a NUL in the line", std::string("#!/bin/sh\0x\n", 12), std::nullopt},
        {"no line end within the limit", "#!/bin/sh " + std::string(300, 'a'), std::nullopt},
        {"a line end just past the limit", "#!/bin/sh " + std::string(250, 'a') + "\n", std::nullopt},
        {"the longest line taken", "#!/bin/sh " + std::string(244, 'a') + "\n",
         Interpreter{"/bin/sh", std::string(244, 'a')}},
    };
    // The cut to the limit is made here by the caller. A start shorter than the limit passes
    // whole, so the case without a line end is judged as a complete file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The kernel looks at the first 256 bytes only; so does the host.
        EXPECT_EQ(host::interpreterOf(std::string_view(c.start).substr(0, host::interpreterLineLimit)), c.interpreter);
    }
}

TEST(ScriptCommand, TheScriptIsFoundAsTheShellThatReadItFoundIt) {
    TempDir folder;
    folder.write("here.sh", "#!/bin/sh\n");
    // Makes bin as well as a folder named like a script inside it, so the search meets a matching
    // name that it has to pass over.
    std::filesystem::create_directories(folder.path() / "bin" / "folder.sh");
    folder.write("bin/listed.sh", "#!/bin/sh\n");
    folder.write("bin/here.sh", "#!/bin/sh\n");
    // The current folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string bin = (folder.path() / "bin").string();
    // Three entries: a folder that does not exist, an empty one between the two colons, and bin.
    // "listed.sh" is only in bin, so the search has to get past the first two to find it.
    const std::string path = "/nonexistent::" + bin;
    const struct {
        const char* name;
        const char* given;
        // Null stands for a PATH that is not set, which differs from the empty string given in the
        // "bin/listed.sh" case.
        const char* path;
        std::optional<std::string> found;
    } cases[] = {
        {"sh here.sh: the current folder, before PATH", "here.sh", path.c_str(), "./here.sh"},
        {"./here.sh as given", "./here.sh", path.c_str(), "./here.sh"},
        {"a path is never looked up on PATH", "bin/listed.sh", "", "bin/listed.sh"},
        {"bash listed.sh: PATH after the folder", "listed.sh", path.c_str(), bin + "/listed.sh"},
        {"no PATH at all", "listed.sh", nullptr, std::nullopt},
        {"a folder is no script", "folder.sh", path.c_str(), std::nullopt},
        {"nowhere", "gone.sh", path.c_str(), std::nullopt},
        {"an empty name", "", path.c_str(), std::nullopt},
    };
    // here.sh is both in the current folder and in bin, so the answer "./here.sh" shows which of
    // the two is tried first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::findScript(c.given, c.path), c.found);
    }
    // The checks above are EXPECT and not ASSERT, so a failing case still reaches this line. It
    // runs while the temporary folder still exists.
    std::filesystem::current_path(before);
}

TEST(HostOptions, HelpAndVersionAsQelsAndBadOptionsRefused) {
    int status = -1;
    // setsid gives the host a session without a controlling terminal, so these options have to
    // work where there is no screen to take over. With -w it waits and passes on the host's exit
    // status.
    const std::string help = terminal_tests::runCapturing({"setsid", "-w", QEL_HOST_PATH, "--help"}, &status);
    EXPECT_EQ(status, 0);
    for (const char* part : {"Usage: qel-host [COMMAND [ARGS...]]", "--script FILE", "--needed", "--version",
                             "qel-host --needed && exec qel-host --script \"$0\" \"$@\"", "qel-host(1)"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    EXPECT_EQ(terminal_tests::runCapturing({"setsid", "-w", QEL_HOST_PATH, "-h"}, &status), help);
    EXPECT_EQ(status, 0);
    // The version is qel's own.
    const std::string qel = terminal_tests::runCapturing({QEL_TERMINAL_PATH, "--version"});
    // Only the program's name may differ: the text after the first space of qel's answer is put
    // behind "qel-host ".
    EXPECT_EQ(terminal_tests::runCapturing({"setsid", "-w", QEL_HOST_PATH, "--version"}, &status),
              "qel-host " + qel.substr(qel.find(' ') + 1));
    EXPECT_EQ(status, 0);
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // The order of the redirections matters. Standard error is first joined to the captured
        // output, and only then does standard output go to /dev/full, where every write fails for
        // want of space. The other way round, the message would be lost there too.
        const std::string full = terminal_tests::runCapturing(
            {"sh", "-c", std::string(QEL_HOST_PATH) + " " + option + " 2>&1 >/dev/full"}, &status);
        EXPECT_EQ(status, 255);
        EXPECT_EQ(full, "qel-host: cannot write standard output: No space left on device\n");
    }
    // The shell splits these at blanks, so "--needed now" arrives as an option with a word too
    // many, and "--script" arrives without its file.
    for (const char* bad : {"--bogus", "--needed now", "--script"}) {
        SCOPED_TRACE(bad);
        const std::string said =
            terminal_tests::runCapturing({"sh", "-c", std::string(QEL_HOST_PATH) + " " + bad + " 2>&1"}, &status);
        EXPECT_EQ(status, 2);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the program's name.
        EXPECT_EQ(said.rfind("qel-host: ", 0), 0u) << said;
        EXPECT_NE(said.find("Usage: qel-host"), std::string::npos) << said;
    }
}

TEST(WrapperLine, NotNeededInATmuxPaneButInATerminalStartedFromOne) {
    SKIP_WITHOUT_TMUX();
    TempDir folder;
    // script(1) gives its command a terminal of its own, as an xterm started from the
    // pane would, with tmux's variables inherited.
    terminal_tests::TmuxPane pane(80, 25,
                                  "\"$QEL_HOST\" --needed; echo $? > inside; "
                                  "script -qec '\"$QEL_HOST\" --needed; echo $? > started' /dev/null; "
                                  "echo done > finished; exec sleep 600",
                                  folder.path(), {{"QEL_HOST", QEL_HOST_PATH}});
    // The pane's command writes this file last, so once it is there both status files are
    // complete.
    ASSERT_TRUE(terminal_tests::waitForFile(folder.path() / "finished").has_value());
    // Status 1 stops the line at its "&&", so the script runs on in the pane. The 0 expected from
    // the terminal that script(1) opens lets the exec happen.
    EXPECT_EQ(testing_support::readFile(folder.path() / "inside"), "1\n");
    EXPECT_EQ(testing_support::readFile(folder.path() / "started"), "0\n");
}

TEST(WrapperLine, EveryTextGivesTheSameLine) {
    const std::string line = "qel-host --needed && exec qel-host --script \"$0\" \"$@\"";
    // The manual pages write each '-' as "\-".
    const std::string paged = "qel-host \\-\\-needed && exec qel-host \\-\\-script \"$0\" \"$@\"";
    // The line feeds on both sides require the line to stand alone in the README, ready to be
    // copied whole.
    EXPECT_NE(testing_support::readFile(sourceRoot / "README.md").find("\n" + line + "\n"), std::string::npos);
    EXPECT_NE(testing_support::readFile(sourceRoot / "docs/qel.1").find(paged), std::string::npos);
    EXPECT_NE(testing_support::readFile(sourceRoot / "docs/qel-host.1").find(paged), std::string::npos);
    EXPECT_NE(std::string(terminal::unreadableScreenMessage).find(line), std::string::npos);
    EXPECT_NE(terminal_tests::runCapturing({QEL_HOST_PATH, "--help"}).find(line), std::string::npos);
}

TEST(RunScript, BuildsBothProgramsWithTheJobsCmakeBuildParallelLevelSays) {
    // scripts/run.sh in a tree of its own, with a cmake that notes what it is asked and a
    // qel that says it ran.
    TempDir folder;
    std::filesystem::create_directories(folder.path() / "tree/scripts");
    std::filesystem::create_directories(folder.path() / "tree/build");
    std::filesystem::create_directories(folder.path() / "bin");
    for (const char* name : {"run.sh", "ensure-tools.sh"})
        std::filesystem::copy_file(sourceRoot / "scripts" / name, folder.path() / "tree/scripts" / name);
    const auto executable = [&](const char* name, const std::string& text) {
        std::filesystem::permissions(folder.write(name, text), std::filesystem::perms::owner_all);
    };
    // Only calls that start with --build are noted. The exit 0 makes every other call succeed too;
    // without it the failed test would be the script's status.
    executable("bin/cmake", "#!/bin/sh\n[ \"$1\" = --build ] && echo \"$@\" >> \"$NOTES\"\nexit 0\n");
    executable("tree/build/qel", "#!/bin/sh\necho ran\n");
    const std::string run = (folder.path() / "tree/scripts/run.sh").string();
    const std::string environment = "PATH='" + (folder.path() / "bin").string() + ":" + std::getenv("PATH") +
                                    "' NOTES='" + (folder.path() / "notes").string() + "' ";
    int status = -1;
    EXPECT_EQ(terminal_tests::runCapturing(
                  {"sh", "-c", environment + "CMAKE_BUILD_PARALLEL_LEVEL=3 " + run + " 2>/dev/null"}, &status),
              "ran\n");
    EXPECT_EQ(status, 0);
    EXPECT_NE(testing_support::readFile(folder.path() / "notes").find("--target qel qel-host -j 3"), std::string::npos)
        << testing_support::readFile(folder.path() / "notes");
    std::filesystem::remove(folder.path() / "notes");
    // The variable is unset in the shell because the test process may itself have been started
    // with it.
    EXPECT_EQ(terminal_tests::runCapturing(
                  {"sh", "-c", "unset CMAKE_BUILD_PARALLEL_LEVEL; " + environment + run + " 2>/dev/null"}, &status),
              "ran\n");
    const std::string nproc = terminal_tests::runCapturing({"nproc"});
    EXPECT_NE(testing_support::readFile(folder.path() / "notes").find("-j " + nproc.substr(0, nproc.find('\n'))),
              std::string::npos)
        << testing_support::readFile(folder.path() / "notes");
}

}  // namespace
