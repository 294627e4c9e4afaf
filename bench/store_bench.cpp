// Walking a 256 MB file through the line store one line at a time, from the first
// load to the end with stepForward and back to the start with stepBackward, as
// paging through a whole file does. Bytes processed count the file once for each
// direction walked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "store/line_store.h"
#include "testing/memory_file.h"

namespace {

constexpr std::size_t fileSize = std::size_t{256} << 20;

// Text-like lines of 0 to 120 bytes with a tab now and then, ended by CR LF.
const std::vector<std::uint8_t>& benchFile() {
    static const std::vector<std::uint8_t> file = [] {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(fileSize + 256);
        std::uint64_t state = 0x9E3779B97F4A7C15u;
        const auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        while (bytes.size() < fileSize) {
            const std::uint64_t length = next() % 121;
            for (std::uint64_t i = 0; i < length; ++i) {
                const std::uint64_t r = next();
                bytes.push_back(r % 23 == 0 ? '\t' : static_cast<std::uint8_t>(' ' + r % 95));
            }
            bytes.push_back('\r');
            bytes.push_back('\n');
        }
        bytes.resize(fileSize);
        return bytes;
    }();
    return file;
}

struct BenchStore {
    BenchStore() : file(benchFile()) {
        store.fileHandle = storetest::openHandle;
        store.fileSize = file.bytes.size();
    }
    storetest::MemoryReader file;
    store::ViewAnchors anchors;
    store::LineStore store{file, anchors};
};

std::uint64_t walkDown(store::LineStore& s, store::StorePosition p) {
    std::uint64_t lines = 0;
    while (s.stepForward(p)) ++lines;
    return lines;
}

std::uint64_t walkUp(store::LineStore& s, store::StorePosition p) {
    std::uint64_t lines = 0;
    while (s.stepBackward(p)) ++lines;
    return lines;
}

void StoreWalkForwardAndBack(benchmark::State& state) {
    BenchStore b;
    std::uint64_t lines = 0;
    for (auto _ : state) {
        b.store.resetStore();
        if (!b.store.readForward()) state.SkipWithError("first load failed");
        lines += walkDown(b.store, b.store.firstPos);
        lines += walkUp(b.store, b.store.endPos);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * fileSize));
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void StoreWalkForward(benchmark::State& state) {
    BenchStore b;
    for (auto _ : state) {
        b.store.resetStore();
        if (!b.store.readForward()) state.SkipWithError("first load failed");
        benchmark::DoNotOptimize(walkDown(b.store, b.store.firstPos));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void StoreWalkBackFromTheEnd(benchmark::State& state) {
    BenchStore b;
    for (auto _ : state) {
        if (!b.store.loadEnd()) state.SkipWithError("end load failed");
        benchmark::DoNotOptimize(walkUp(b.store, b.store.endPos));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

}  // namespace

BENCHMARK(StoreWalkForwardAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreWalkForward)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreWalkBackFromTheEnd)->Unit(benchmark::kMillisecond);
