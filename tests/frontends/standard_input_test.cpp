// The copy of standard input in the test's own process: sockets stand in for the input
// (which cannot be spliced, so the bytes pass through the buffer) and for the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "frontends/terminal/clock.h"
#include "frontends/terminal/standard_input.h"

namespace {

using terminal::CopyOutcome;

// A connected pair of stream sockets. An end holds -1 when there is nothing to close: after
// socketpair failed, or once closeOurs has run.
struct SocketPair {
    int ours = -1, theirs = -1;
    SocketPair() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            ours = pair[0];
            theirs = pair[1];
        }
    }
    ~SocketPair() {
        if (ours >= 0) ::close(ours);
        if (theirs >= 0) ::close(theirs);
    }
    // The peer reads end of file once the bytes already sent are used up. Resetting to -1 keeps
    // the destructor from closing the same number again, which another descriptor may have taken
    // by then.
    void closeOurs() {
        ::close(ours);
        ours = -1;
    }
    void send(const std::string& bytes) const {
        // A short write counts as a failure. ASSERT_EQ returns from send alone, so the calling
        // test runs on after it.
        ASSERT_EQ(::write(ours, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

std::string contentsOf(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    // pread takes its own offset, so the whole file is read from byte 0 wherever the copy left the
    // file position.
    for (off_t at = 0; (got = ::pread(descriptor, buffer, sizeof buffer, at)) > 0; at += got)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

TEST(StandardInputCopy, TakesEverythingUntilTheInputEndsAndKeepsTheKeysTyped) {
    SocketPair input, keys;
    ASSERT_GE(input.ours, 0);
    ASSERT_GE(keys.ours, 0);
    const terminal::TemporaryFile copy = terminal::openTemporaryFile(nullptr);
    ASSERT_GE(copy.descriptor, 0) << copy.problem;
    std::string text;
    for (int line = 0; line < 20000; ++line) text += "line " + std::to_string(line) + "\n";
    // The text is 208890 bytes, and a blocking write may have to wait for the reader, so it is
    // sent from a second thread while copyInput drains the other end. The key goes in between two
    // parts of the input, and closing our end is what lets the copy finish.
    std::thread writer([&] {
        input.send(text.substr(0, 1000));
        keys.send("\x1b[B");  // Down, for the view
        input.send(text.substr(1000));
        input.closeOurs();
    });
    terminal::SteadyClock clock;
    const CopyOutcome outcome = terminal::copyInput(input.theirs, copy.descriptor, keys.theirs, 50, clock);
    writer.join();
    EXPECT_EQ(outcome.end, CopyOutcome::End::inputEnded) << outcome.problem;
    EXPECT_EQ(outcome.bytes, text.size());
    EXPECT_EQ(contentsOf(copy.descriptor), text);
    EXPECT_EQ(outcome.typed, "\x1b[B");
    // The count went to the terminal, and its line was cleared at the end.
    char shown[4096] = {};
    const ssize_t got = ::read(keys.ours, shown, sizeof shown - 1);
    ASSERT_GT(got, 0);
    const std::string screen(shown, static_cast<std::size_t>(got));
    EXPECT_NE(screen.find("reading standard input"), std::string::npos) << screen;
    // Carriage return, Esc, [ and K: four bytes, the last that the terminal got.
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K");
    ::close(copy.descriptor);
}

TEST(StandardInputCopy, EscEndsItWithWhatHasComeAndAnAltKeyDoesNot) {
    SocketPair input, keys;
    const terminal::TemporaryFile copy = terminal::openTemporaryFile(nullptr);
    ASSERT_GE(copy.descriptor, 0) << copy.problem;
    input.send("so far\n");
    // Alt-L is Esc and l: not the Esc that ends the copy. A lone Esc after it is.
    keys.send("\x1bl");
    // The input stays open throughout, so only this Esc can end the copy. The delay keeps it apart
    // from the Alt-L already queued.
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        keys.send("\x1b");
    });
    terminal::SteadyClock clock;
    const CopyOutcome outcome = terminal::copyInput(input.theirs, copy.descriptor, keys.theirs, 50, clock);
    typist.join();
    EXPECT_EQ(outcome.end, CopyOutcome::End::escPressed);
    EXPECT_EQ(outcome.bytes, 7u);
    EXPECT_EQ(contentsOf(copy.descriptor), "so far\n");
    // Both bytes of Alt-L are kept for later, but the Esc that ended the copy is not among them.
    EXPECT_EQ(outcome.typed, "\x1bl");
    ::close(copy.descriptor);
}

TEST(StandardInputCopy, ACopyThatCannotBeWrittenFailsWithTheReason) {
    SocketPair input, keys;
    // Linux's /dev/full opens normally and fails each write with ENOSPC, which gives the reason
    // expected below.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    input.send("more than the disk takes\n");
    input.closeOurs();
    terminal::SteadyClock clock;
    const CopyOutcome outcome = terminal::copyInput(input.theirs, full, keys.theirs, 50, clock);
    EXPECT_EQ(outcome.end, CopyOutcome::End::failed);
    EXPECT_EQ(outcome.problem, "cannot keep standard input for the view: No space left on device");
    ::close(full);

    const terminal::TemporaryFile nowhere = terminal::openTemporaryFile("/nonexistent-folder");
    EXPECT_EQ(nowhere.descriptor, -1);
    EXPECT_EQ(
        nowhere.problem,
        "cannot make a temporary file for standard input in /nonexistent-folder (TMPDIR): No such file or directory");
}

}  // namespace
