// The one whole-buffer write, on a pipe: what it does when the pipe is full, with and
// without a wait and a limit, and when no one reads at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "frontends/common/descriptor_writes.h"

namespace {

using descriptor_writes::WhenFull;
using descriptor_writes::writeAll;
using descriptor_writes::writeAllFromSignal;
using Clock = std::chrono::steady_clock;

// A pipe whose write end does not block, made as small as the kernel allows.
struct Pipe {
    Pipe() {
        if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
        ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    }
    ~Pipe() {
        for (const int end : ends)
            if (end >= 0) ::close(end);
    }
    std::size_t drain() {
        char buffer[65536];
        std::size_t total = 0;
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(got);
        return total;
    }
    int ends[2] = {-1, -1};
};

TEST(DescriptorWrites, AFullPipeFailsAtOnceOrIsWaitedOnWithinTheLimit) {
    const std::string bytes(1 << 16, 'x');
    {
        Pipe pipe;
        const auto start = Clock::now();
        EXPECT_EQ(writeAll(pipe.ends[1], bytes.data(), bytes.size()), EAGAIN);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    }
    {
        Pipe pipe;
        const auto start = Clock::now();
        EXPECT_EQ(writeAll(pipe.ends[1], bytes.data(), bytes.size(), WhenFull::wait, std::chrono::milliseconds(80)),
                  EAGAIN);
        // The limit is at most what is waited, counted in whole milliseconds: it may end
        // within the last one.
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(79));
        EXPECT_LT(took, std::chrono::seconds(2));
    }
}

TEST(DescriptorWrites, AWaitedWriteEndsWhole) {
    const std::string bytes(1 << 18, 'y');
    Pipe pipe;
    std::size_t read = 0;
    std::thread reader([&] {
        char buffer[4096];
        ::fcntl(pipe.ends[0], F_SETFL, ::fcntl(pipe.ends[0], F_GETFL) & ~O_NONBLOCK);
        while (read < bytes.size()) {
            const ssize_t got = ::read(pipe.ends[0], buffer, sizeof buffer);
            if (got <= 0) break;
            read += static_cast<std::size_t>(got);
        }
    });
    EXPECT_EQ(writeAll(pipe.ends[1], bytes.data(), bytes.size(), WhenFull::wait), 0);
    reader.join();
    EXPECT_EQ(read, bytes.size());
}

TEST(DescriptorWrites, APipeNoOneReadsGivesItsError) {
    Pipe pipe;
    ::close(pipe.ends[0]);
    pipe.ends[0] = -1;
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    EXPECT_EQ(writeAll(pipe.ends[1], "abc", 3, WhenFull::wait), EPIPE);
    ::sigaction(SIGPIPE, &before, nullptr);
}

TEST(DescriptorWrites, TheSignalHandlersWriteStopsAtAFullPipe) {
    const std::string bytes(1 << 16, 'z');
    Pipe pipe;
    writeAllFromSignal(pipe.ends[1], bytes.data(), bytes.size());
    ::fcntl(pipe.ends[0], F_SETFL, ::fcntl(pipe.ends[0], F_GETFL) | O_NONBLOCK);
    const std::size_t written = pipe.drain();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, bytes.size());
}

}  // namespace
