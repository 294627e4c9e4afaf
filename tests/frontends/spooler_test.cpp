// The printer as the print spooler, with a stand-in `lp` on PATH that keeps each job it
// is given in a file of its own, on a clock the test moves: the moments the printer
// asks for are checked, not how long the machine took.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/terminal/spooler.h"
#include "manual_clock.h"
#include "support/sim_runner.h"

namespace {

using namespace std::chrono_literals;

class StandInSpooler : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        std::filesystem::create_directory(folder.path() / "jobs");
        std::filesystem::create_directory(folder.path() / "bin");
        // Only the stand-in: a real spooler of this machine is never reached.
        ::setenv("PATH", (folder.path() / "bin").c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

    // An lp whose body is a shell script; $jobs is the folder for the jobs.
    void spooler(const std::string& body) {
        const std::filesystem::path file =
            folder.write("bin/lp", "#!/bin/sh\njobs='" + (folder.path() / "jobs").string() + "'\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
    }
    // A job shows under its final name only once its input has ended.
    void recordingSpooler() {
        spooler("/bin/cat > \"$jobs/partial-$$\" && /bin/mv \"$jobs/partial-$$\" \"$jobs/job-$(/bin/date +%s%N)\"");
    }

    // The jobs that were sent, in the order they ended.
    [[nodiscard]] std::vector<std::string> jobs() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "jobs"))
            if (entry.path().filename().string().starts_with("job-")) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> contents;
        for (const auto& file : files) contents.push_back(testing_support::readFile(file));
        return contents;
    }

    static bool send(terminal::SpoolerPrinter& printer, const std::string& bytes) {
        for (const char byte : bytes)
            if (!printer.sendByte(static_cast<std::uint8_t>(byte))) return false;
        return true;
    }

    // The jobs once there are count of them: the timer thread sends them in its own time.
    [[nodiscard]] std::vector<std::string> jobsOnceThereAre(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (jobs().size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        return jobs();
    }

    testing_support::TempDir folder;
    std::string savedPath;
    testing_support::ManualClock clock;
};

TEST_F(StandInSpooler, EachBurstIsOneJobSentWhenPrintingPauses) {
    recordingSpooler();
    terminal::SpoolerPrinter printer(clock, {"lp"}, 300ms);
    // Bytes closer together than the pause are one burst, however long the burst.
    ASSERT_TRUE(send(printer, "Line one\r\n"));
    clock.advance(299ms);
    ASSERT_TRUE(send(printer, "Line two\r\n"));
    clock.advance(299ms);
    ASSERT_TRUE(send(printer, "Line three\r\n"));
    EXPECT_TRUE(jobs().empty());
    // The pause sends the job while the program does nothing, as in a key wait.
    clock.advance(300ms);
    ASSERT_EQ(jobsOnceThereAre(1), std::vector<std::string>{"Line one\r\nLine two\r\nLine three\r\n"});

    // Every byte value goes through as it is; the exit sends the open job.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte.push_back(static_cast<char>(byte));
    ASSERT_TRUE(send(printer, everyByte));
    printer.finish();
    EXPECT_EQ(jobs(), (std::vector<std::string>{"Line one\r\nLine two\r\nLine three\r\n", everyByte}));
}

TEST_F(StandInSpooler, TheJobOpenAtTheEndIsSentWhenThePrinterGoes) {
    recordingSpooler();
    {
        terminal::SpoolerPrinter printer(clock);  // lp, two seconds
        ASSERT_TRUE(send(printer, "last page\f"));
    }
    EXPECT_EQ(jobs(), std::vector<std::string>{"last page\f"});
}

TEST_F(StandInSpooler, ASpoolerThatNeverEndsHoldsTheExitForOneAllowanceOnly) {
    // Takes the job, then never ends.
    spooler("echo $$ > \"$jobs/pid\"; /bin/cat > /dev/null; exec /bin/sleep 30");
    std::optional<terminal::SpoolerPrinter> printer;
    printer.emplace(clock, std::vector<std::string>{"lp"}, 5s, 1s);
    ASSERT_TRUE(send(*printer, "last page\f"));
    // As qel's main ends: finish, then the printer goes.
    const auto start = clock.now();
    printer->finish();
    const auto finishing = clock.now() - start;
    printer.reset();
    const auto ending = clock.now() - start - finishing;
    const std::string pid = testing_support::readFile(folder.path() / "jobs" / "pid");
    if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    EXPECT_GE(finishing, 1s);
    EXPECT_LE(finishing, 1s + 5ms);
    EXPECT_EQ(ending, 0s);
}

TEST_F(StandInSpooler, NoSpoolerIsAnError) {
    terminal::SpoolerPrinter printer(clock);  // nothing called lp on PATH
    EXPECT_FALSE(printer.sendByte('x'));
    EXPECT_FALSE(printer.sendByte('x'));
}

TEST_F(StandInSpooler, ASpoolerThatRefusesIsAnError) {
    spooler("exit 1");  // as lp does with no destination
    terminal::SpoolerPrinter printer(clock, {"lp"}, 300ms);
    // The refusal may take a moment to show; it shows within the burst.
    bool refused = false;
    for (int k = 0; k < 100 && !refused; ++k) {
        refused = !printer.sendByte('x');
        clock.sleepFor(2ms);
    }
    EXPECT_TRUE(refused);
}

TEST_F(StandInSpooler, AJobThatFailedIsReportedByTheNextByte) {
    spooler("/bin/cat > /dev/null; exit 1");  // takes the job, then fails to queue it
    terminal::SpoolerPrinter printer(clock, {"lp"}, 200ms);
    ASSERT_TRUE(send(printer, "page"));
    // The pause ends the job; the spooler is given its time to take it.
    clock.advance(200ms);
    printer.finish();
    EXPECT_FALSE(printer.sendByte('x'));
    // The report is given once; printing then tries a new job.
    EXPECT_TRUE(printer.sendByte('x'));
}

TEST_F(StandInSpooler, ASpoolerThatStopsReadingIsGivenUpOnInBoundedTime) {
    spooler("exec /bin/sleep 30");
    terminal::SpoolerPrinter printer(clock, {"lp"}, 5s);
    bool failed = false;
    // More than a pipe holds.
    int sent = 0;
    for (; sent < 200000 && !failed; ++sent) failed = !printer.sendByte('x');
    EXPECT_TRUE(failed);
    EXPECT_GT(sent, 4096);
    // The byte that found no room waited two seconds for it, and no longer; before it,
    // only the start of the job took a moment.
    EXPECT_GE(clock.elapsed(), 2s);
    EXPECT_LE(clock.elapsed(), 2s + 100ms);
}

TEST_F(StandInSpooler, ACommandThatTakesItsJobButDoesNotEndHasFailedIt) {
    // As QEL_PRINTER's command: a shell line, which reads the burst and then hangs.
    terminal::SpoolerPrinter printer(clock, {"/bin/sh", "-c", "/bin/cat > /dev/null; exec /bin/sleep 30"}, 200ms, 1s,
                                     true);
    ASSERT_TRUE(send(printer, "page"));
    clock.advance(200ms);
    // finish gives it the allowance, after which it is ended and its job counted lost.
    printer.finish();
    EXPECT_FALSE(printer.sendByte('x'));
    EXPECT_TRUE(printer.sendByte('x'));
}

TEST(PrinterDestination, TheVariableChoosesSpoolerClipboardOrShellCommand) {
    using Kind = terminal::PrinterDestination::Kind;
    const struct {
        const char* value;
        Kind kind;
        std::vector<std::string> command;
    } rows[] = {
        {nullptr, Kind::spooler, {"lp"}},
        {"", Kind::spooler, {"lp"}},
        {"lp", Kind::spooler, {"lp"}},
        {"osc52", Kind::clipboard, {}},
        {"OSC52", Kind::command, {"/bin/sh", "-c", "OSC52"}},
        {"lp -d office", Kind::command, {"/bin/sh", "-c", "lp -d office"}},
        {"cat >> echo.txt", Kind::command, {"/bin/sh", "-c", "cat >> echo.txt"}},
    };
    for (const auto& row : rows) {
        const terminal::PrinterDestination destination = terminal::printerDestinationOf(row.value);
        EXPECT_EQ(destination.kind, row.kind) << (row.value ? row.value : "(unset)");
        EXPECT_EQ(destination.command, row.command) << (row.value ? row.value : "(unset)");
    }
}

}  // namespace
