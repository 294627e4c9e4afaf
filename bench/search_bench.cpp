// The search and End on big files, through the program's own code (no simulator):
//
// - Scan through a 1 GiB file of ordinary log lines for a text that is absent and for
//   one that first occurs on the last line: both walk the whole file a chunk at a
//   time. Each is reported in MB/s beside `grep -c -F` of the same text on the same
//   file, timed in the same run (qel_MB/s and grep_MB/s).
// - End on that file and on a 100 GB sparse file: the end load must read one chunk,
//   whatever the size. Reported as bytes read and read calls per End, and its time.
//
// The log file is made once in $QEL_BENCH_DIR (default: the temporary folder's
// qel-bench) and reused while its size is right. QEL_BENCH_BYTES sets its size
// (default 1 GiB) and QEL_BENCH_SPARSE_BYTES the sparse file's (default 100 GB), so a
// quick run can use small files:
//
//     QEL_BENCH_BYTES=50000000 build/bench/search_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/common/descriptor_writes.h"
#include "testing/viewer_rig.h"
#include "viewer/viewer_screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- Fixtures ------------------------------------------------------------------------

std::uint64_t sizeFromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

fs::path benchFolder() {
    const char* dir = std::getenv("QEL_BENCH_DIR");
    fs::path folder = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::temp_directory_path() / "qel-bench";
    fs::create_directories(folder);
    return folder;
}

// Only the last line of the log holds lastLineText; absentText is in no line.
constexpr const char* lastLineText = "checksum mismatch in journal";
constexpr const char* absentText = "checksum mismatch in archive";
constexpr const char* lastLine = "2024-03-31 23:59:59.999 ERROR [main-00] checksum mismatch in journal, giving up\n";

// Ordinary log lines of 60 to 150 bytes, ended by LF.
class LogLines {
public:
    std::string next() {
        static constexpr const char* levels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
        static constexpr const char* threads[] = {"worker", "http", "db-pool", "scheduler", "cache"};
        char line[256];
        const std::uint64_t seconds = step++ / 40;
        int n =
            std::snprintf(line, sizeof line, "2024-03-%02u %02u:%02u:%02u.%03u %s [%s-%02u] ",
                          static_cast<unsigned>(1 + seconds / 86400 % 28), static_cast<unsigned>(seconds / 3600 % 24),
                          static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), below(1000),
                          levels[below(6)], threads[below(5)], below(32));
        const auto at = static_cast<std::size_t>(n);
        switch (below(6)) {
        case 0:
            n = std::snprintf(line + at, sizeof line - at, "GET /api/v1/items/%u status=200 bytes=%u time=%ums",
                              below(100000), below(65536), below(900));
            break;
        case 1:
            n = std::snprintf(line + at, sizeof line - at, "cache miss for key user:%u:profile, loading from store",
                              below(1000000));
            break;
        case 2:
            n = std::snprintf(line + at, sizeof line - at, "connection from 10.%u.%u.%u:%u closed after %u requests",
                              below(256), below(256), below(256), 1024 + below(60000), below(500));
            break;
        case 3:
            n = std::snprintf(line + at, sizeof line - at, "retrying upload of chunk %u of %u (attempt %u)",
                              below(5000), 5000 + below(5000), 1 + below(5));
            break;
        case 4:
            n = std::snprintf(line + at, sizeof line - at, "slow query on table orders: %u ms, rows examined %u",
                              200 + below(5000), below(10000000));
            break;
        default: n = std::snprintf(line + at, sizeof line - at, "session %08x expired", below(0xFFFFFFFFu)); break;
        }
        std::string text(line, at + static_cast<std::size_t>(n));
        text.push_back('\n');
        return text;
    }

private:
    unsigned below(unsigned n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<unsigned>(state % n);
    }
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint64_t step = 0;
};

bool hasSize(const fs::path& path, std::uint64_t size) {
    std::error_code error;
    return fs::is_regular_file(path, error) && fs::file_size(path, error) == size;
}

void writeAll(int descriptor, const std::string& bytes) {
    if (descriptor_writes::writeAll(descriptor, bytes.data(), bytes.size()) != 0)
        throw std::runtime_error("cannot write the bench file");
}

// Log lines up to exactly `size` bytes, the last of them lastLine.
void writeLog(int descriptor, std::uint64_t size) {
    const std::uint64_t end = size > std::strlen(lastLine) ? size - std::strlen(lastLine) : 0;
    LogLines lines;
    std::string block;
    std::uint64_t written = 0;
    for (;;) {
        std::string line = lines.next();
        if (written + block.size() + line.size() > end) {
            // Pad to the exact size with one line of dots.
            const std::uint64_t gap = end - written - block.size();
            if (gap > 0) block += std::string(gap - 1, '.') + "\n";
            break;
        }
        block += line;
        if (block.size() >= (4u << 20)) {
            writeAll(descriptor, block);
            written += block.size();
            block.clear();
        }
    }
    block += std::string(lastLine).substr(0, size - written - block.size());
    writeAll(descriptor, block);
}

// Made under a temporary name and renamed, so a run cut short leaves nothing to reuse.
template <typename Make>
fs::path fixture(const std::string& name, std::uint64_t size, Make make) {
    const fs::path path = benchFolder() / name;
    if (hasSize(path, size)) return path;
    const fs::path partial = path.string() + ".partial";
    const int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0) throw std::runtime_error("cannot create " + partial.string());
    std::fprintf(stderr, "making %s (%llu bytes)\n", path.c_str(), static_cast<unsigned long long>(size));
    make(descriptor, size);
    ::close(descriptor);
    fs::rename(partial, path);
    return path;
}

// Reads the whole file once, so the search and grep both start from the page cache.
void warmCache(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1u << 20);
    while (::read(descriptor, buffer.data(), buffer.size()) > 0) {
    }
    ::close(descriptor);
}

const fs::path& logFile() {
    static const fs::path path = [] {
        const std::uint64_t size = sizeFromEnvironment("QEL_BENCH_BYTES", std::uint64_t{1} << 30);
        fs::path made = fixture("log-" + std::to_string(size) + ".txt", size, writeLog);
        warmCache(made);
        return made;
    }();
    return path;
}

// A hole, then 64 KB of log lines at the end.
const fs::path& sparseFile() {
    static const fs::path path = [] {
        const std::uint64_t size = sizeFromEnvironment("QEL_BENCH_SPARSE_BYTES", 100'000'000'000u);
        return fixture("sparse-" + std::to_string(size) + ".txt", size, [](int descriptor, std::uint64_t bytes) {
            const std::uint64_t tail = std::min<std::uint64_t>(bytes, 65536);
            if (::ftruncate(descriptor, static_cast<off_t>(bytes - tail)) != 0 ||
                ::lseek(descriptor, static_cast<off_t>(bytes - tail), SEEK_SET) < 0)
                throw std::runtime_error("cannot make the sparse file");
            writeLog(descriptor, tail);
        });
    }();
    return path;
}

// ---- The program, on devices that do nothing ------------------------------------------

// One file in the viewer, started and searched by the viewer's own code.
class View : public testing_support::ViewerRig<testing_support::QuietDevices> {
public:
    explicit View(const fs::path& path) { open(path.string(), fs::file_size(path)); }

    // The file opened afresh and its first page drawn, as the viewer starts every file.
    void showFirstPage() { reopen(); }
};

struct GrepRun {
    double seconds = 0;
    long count = -1;
};

GrepRun timeGrep(const char* text, const fs::path& path, bool ignoreCase) {
    const std::string command = std::string("LC_ALL=C grep -c -F ") + (ignoreCase ? "-i " : "") + "-- '" +
                                std::string(text) + "' '" + path.string() + "'";
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    GrepRun run;
    if (pipe == nullptr) return run;
    char output[64] = {};
    if (std::fgets(output, sizeof output, pipe) != nullptr) run.count = std::strtol(output, nullptr, 10);
    ::pclose(pipe);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// ---- Benchmarks -------------------------------------------------------------------------

// The search walks passing over what cannot match, or line by line (the plain walk
// the faster one is held to), shown beside it for comparison.
using search::Walk;

void searchWholeFile(benchmark::State& state, const char* text, bool presentOnLastLine, bool find, Walk walk) {
    const fs::path& path = logFile();
    View view(path);
    const double megabytes = static_cast<double>(view.program.lineStore.fileSize) / 1e6;
    double seconds = 0;
    for (auto _ : state) {
        view.showFirstPage();
        const auto start = Clock::now();
        view.search(find ? search::SearchMode::find : search::SearchMode::scan, text, walk);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        if (presentOnLastLine ? !view.matchedLastLine() : view.program.anchors.hasMatch()) {
            state.SkipWithError(presentOnLastLine ? "the last line was not found" : "an absent text was found");
            return;
        }
    }
    const GrepRun grep = timeGrep(text, path, find);
    if (grep.count != (presentOnLastLine ? 1 : 0)) {
        state.SkipWithError("grep counted an unexpected number of lines");
        return;
    }
    state.counters["qel_MB/s"] = megabytes * static_cast<double>(state.iterations()) / seconds;
    state.counters[find ? "grep-i_MB/s" : "grep_MB/s"] = megabytes / grep.seconds;
    state.counters["file_MB"] = megabytes;
}

void ScanAbsentText(benchmark::State& state) { searchWholeFile(state, absentText, false, false, Walk::passingOver); }
void ScanTextOnLastLine(benchmark::State& state) {
    searchWholeFile(state, lastLineText, true, false, Walk::passingOver);
}
void FindAbsentText(benchmark::State& state) { searchWholeFile(state, absentText, false, true, Walk::passingOver); }
void FindTextOnLastLine(benchmark::State& state) {
    searchWholeFile(state, lastLineText, true, true, Walk::passingOver);
}
void ScanAbsentTextLineByLine(benchmark::State& state) {
    searchWholeFile(state, absentText, false, false, Walk::lineByLine);
}
void FindAbsentTextLineByLine(benchmark::State& state) {
    searchWholeFile(state, absentText, false, true, Walk::lineByLine);
}

BENCHMARK(ScanAbsentText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScanTextOnLastLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FindAbsentText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FindTextOnLastLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScanAbsentTextLineByLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FindAbsentTextLineByLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Holding PgDn to the end of the log, and End then PgUp to its start: the store's
// steps through the whole file, a chunk load every few kilobytes.
void walkWholeFile(benchmark::State& state, bool down) {
    const fs::path& path = logFile();
    View view(path);
    store::LineStore& lines = view.program.lineStore;
    const double megabytes = static_cast<double>(lines.fileSize) / 1e6;
    double seconds = 0;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        view.showFirstPage();
        if (!down && !lines.loadEnd()) {
            state.SkipWithError("the end load failed");
            return;
        }
        store::StorePosition p = down ? lines.firstPos : lines.endPos;
        const auto start = Clock::now();
        if (down)
            while (lines.stepForward(p)) ++steps;
        else
            while (lines.stepBackward(p)) ++steps;
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        if (down ? lines.endOffset != lines.fileSize : lines.startOffset != 0) {
            state.SkipWithError("the walk stopped short of the file's edge");
            return;
        }
    }
    state.counters["qel_MB/s"] = megabytes * static_cast<double>(state.iterations()) / seconds;
    state.counters["lines"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}

void WalkDownTheLog(benchmark::State& state) { walkWholeFile(state, true); }
void WalkUpTheLogFromItsEnd(benchmark::State& state) { walkWholeFile(state, false); }

BENCHMARK(WalkDownTheLog)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WalkUpTheLogFromItsEnd)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// End from the first page, as goEnd does it for a file whose end is not in the store:
// the end load, then the last page found 23 lines back from the store's end.
void endOf(benchmark::State& state, const fs::path& path) {
    View view(path);
    testing_support::CountingReader& reader = view.counter;
    store::ViewAnchors anchors;
    store::LineStore lines(reader, anchors);
    lines.fileHandle = view.program.lineStore.fileHandle;
    lines.fileSize = view.program.lineStore.fileSize;
    std::uint64_t reads = 0, bytes = 0, moves = 0;
    for (auto _ : state) {
        lines.resetStore();
        anchors.matchLine = store::noPosition;
        (void)lines.readForward();
        reader.moves = reader.reads = reader.bytes = 0;
        const auto start = Clock::now();
        const bool loaded = lines.loadEnd();
        store::StorePosition top = lines.endPos;
        const std::uint16_t back = lines.walkBack(top, viewer::textRows);
        anchors.topLine = top;
        anchors.topIndex = store::wrap16(lines.lineCount + 1 - back);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(anchors);
        if (!loaded || lines.endOffset != lines.fileSize || back != viewer::textRows) {
            state.SkipWithError("the end load did not give the last page");
            return;
        }
        reads += reader.reads;
        bytes += reader.bytes;
        moves += reader.moves;
    }
    const auto perEnd = [&](std::uint64_t total) {
        return static_cast<double>(total) / static_cast<double>(state.iterations());
    };
    state.counters["bytes_read"] = perEnd(bytes);
    state.counters["read_calls"] = perEnd(reads);
    state.counters["seeks"] = perEnd(moves);
    state.counters["file_GB"] = static_cast<double>(lines.fileSize) / 1e9;
    const auto ends = static_cast<std::uint64_t>(state.iterations());
    state.SetLabel(bytes == ends * store::chunkBufferSize && reads == ends ? "one chunk" : "MORE THAN ONE CHUNK");
}

void EndOfLogFile(benchmark::State& state) { endOf(state, logFile()); }
void EndOfSparseFile(benchmark::State& state) { endOf(state, sparseFile()); }

BENCHMARK(EndOfLogFile)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EndOfSparseFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
