// The reader threads a search starts stay for the rest of the run; while the view waits
// for a key they must sleep, taking no processor time. These run the program in this
// process, so that its threads can be watched between keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/pc_keys.h"
#include "startup/startup.h"
#include "support/sim_runner.h"
#include "testing/fake_devices.h"

namespace {

// Keys, with something done just before the last of them is delivered.
class WatchedKeys final : public platform::KeySource {
public:
    std::vector<std::uint16_t> keys;
    std::function<void()> beforeLast;
    std::size_t next = 0;

    std::uint16_t waitForKey() override {
        if (next == keys.size()) throw std::runtime_error("the view asked for more keys than the test gave");
        if (next + 1 == keys.size() && beforeLast) beforeLast();
        return keys[next++];
    }
};

struct ThreadTimes {
    int threads = 0;
    long ticks = 0;  // user and system, in clock ticks, of every thread
};

// The processor time of every thread of this process, from /proc/self/task/*/stat: the
// 14th and 15th fields, counted after the command's closing parenthesis.
ThreadTimes threadTimes() {
    ThreadTimes times;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k) {
            if (k == 14) utime = std::stol(field);
            if (k == 15) stime = std::stol(field);
        }
        ++times.threads;
        times.ticks += utime + stime;
    }
    return times;
}

TEST(IdleReaders, TakeNoProcessorTimeWhileTheViewWaits) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "long.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 60000; ++i) out << "an ordinary line of text, number " << i << ", of no interest\n";
        out << "the #last# line\n";
        for (int i = 0; i < 30; ++i) out << "after\n";
    }
    WatchedKeys keys;
    for (const char c : std::string("s#last#")) keys.keys.push_back(*platform::keyForCharacter(c));
    keys.keys.push_back(*platform::namedKey("Enter"));
    keys.keys.push_back(*platform::namedKey("Esc"));
    ThreadTimes before, after;
    keys.beforeLast = [&] {
        before = threadTimes();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        after = threadTimes();
    };
    testing_support::SilentDisplay display;
    testing_support::TracingSpeaker speaker;
    testing_support::MemoryPrinter printer;
    testing_support::MemoryConsole console;
    platform::Pc pc(keys, display, speaker);
    platform::Dos dos(printer, console, file.string(), {file.string()});
    try {
        startup::runProgram(pc, dos);
    } catch (const platform::ProcessEnded&) {
    }
    ASSERT_EQ(keys.next, keys.keys.size());
    // The search read ahead, so the readers are there to be watched.
    EXPECT_GT(before.threads, 1);
    EXPECT_EQ(after.threads, before.threads);
    // A thread that spun for the 200 ms would show some 20 ticks; a tick or so may come
    // from the test's own sampling.
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    EXPECT_LE(after.ticks - before.ticks, 1 + ticksPerSecond / 100)
        << "ticks over 200 ms idle, at " << ticksPerSecond << " a second";
}

}  // namespace
