// Fuzzes the search's walk that passes over the file against the plain line-by-line
// walk. The input gives the makings of a file (its size, line lengths, line-end forms,
// tabs, control bytes, bytes above 7Fh, words from the pattern mixed in, the pattern
// planted whole, split by a cut or a tab, or only in part, at chunk edges and
// elsewhere), a pattern and a mode, the moves that bring the view to where the search
// starts and the moves after it. Two views of the file make the same moves, one
// searching each way; any difference in what they keep aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/search_harness.h"

namespace {

using namespace search_harness;

// The pattern as planted in one of the ways that make a display line hold it or not.
std::string plantedForm(const std::string& pattern, std::uint8_t form, std::uint8_t detail, Random& random) {
    switch (form % 8) {
    case 0:  // a line of its own
        return "\n" + pattern + "\n";
    case 1:  // inside a line
        return "x" + pattern + "y";
    case 2: {  // letters in the other case: Find still matches, Scan does not
        std::string t = pattern;
        for (char& c : t)
            if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && random.chance(500))
                c = static_cast<char>(c ^ 0x20);
        return "\n" + t + "\n";
    }
    case 3: {  // every run of blanks as one tab, at some column
        std::string t(detail % 8, 'k');
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == ' ') {
                while (i + 1 < pattern.size() && pattern[i + 1] == ' ') ++i;
                t += '\t';
            } else {
                t += pattern[i];
            }
        }
        return "\n" + t + "\n";
    }
    case 4: {  // split by the cut at 253 characters, or just after it
        const std::size_t before = 253 - std::min<std::size_t>(pattern.size(), detail % 41);
        return "\n" + std::string(before, 'q') + pattern + "\n";
    }
    case 5: {  // the pattern's longest run only: a candidate that may not match
        std::size_t best = 0, bestLength = 0;
        for (std::size_t i = 0; i < pattern.size();) {
            if (pattern[i] == ' ') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] != ' ') ++j;
            if (j - i > bestLength) {
                best = i;
                bestLength = j - i;
            }
            i = j;
        }
        return "z" + pattern.substr(best, bestLength) + "z";
    }
    case 6:  // after a tab near column 245, which may go to the next line
        return "\n" + std::string(240 + detail % 10, 'r') + "\t" + pattern + "\n";
    default:  // all but the last byte
        return "\n" + pattern.substr(0, pattern.size() - 1) + "\n";
    }
}

// Where a planting goes: anywhere, by a chunk's or half a chunk's edge, by the
// read-ahead's, near the file's end or its start. An offset past the end plants nothing.
std::size_t plantOffset(std::uint8_t kind, std::uint32_t value, std::size_t size) {
    if (size == 0) return 0;
    const int shift = static_cast<int>(value % 17) - 8;
    auto edge = [&](std::size_t step) { return step * (1 + value % std::max<std::size_t>(size / step, 1)); };
    std::size_t base = 0;
    switch (kind % 6) {
    case 0: base = value % size; break;
    case 1: base = edge(store::chunkBufferSize); break;
    case 2: base = edge(store::chunkBufferSize / 2); break;
    case 3: base = edge(store::readAheadSize); break;
    case 4: base = size - value % std::min<std::size_t>(size, 2048); break;
    default: base = value % 512; break;
    }
    const long at = static_cast<long>(base) + shift;
    return at < 0 ? 0 : static_cast<std::size_t>(at);
}

// A move; with searches, also A and the same F or S typed again.
Move someMove(FuzzedDataProvider& in, bool withSearches) {
    static constexpr Move moves[] = {Move::pageDown, Move::lineDown, Move::end,      Move::pageUp,
                                     Move::lineUp,   Move::home,     Move::panRight, Move::panLeft,
                                     Move::echo,     Move::again,    Move::again,    Move::search};
    return moves[in.ConsumeIntegralInRange<std::size_t>(0, withSearches ? 11 : 8)];
}

int someTimes(FuzzedDataProvider& in, Move move) {
    // Runs of pages reach across loads: eight pages of ordinary lines are about a
    // chunk. A page or a single step costs a screen's redraw in each view, so runs of
    // them stay short.
    const int most = move == Move::pageUp || move == Move::pageDown   ? 8
                     : move == Move::lineUp || move == Move::lineDown ? 4
                                                                      : 3;
    return in.ConsumeIntegralInRange(1, most);
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (const char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(c));
        out += b;
    }
    return out;
}

// The bytes the run is made from: the input, and when it is short (as every input of
// a short run from an empty corpus is) bytes drawn from a seed made of it, so that
// each input gives a whole file, pattern and set of moves and not their defaults.
SEARCH_HARNESS_UNTRACED std::vector<std::uint8_t> makings(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t enough = 320;
    std::vector<std::uint8_t> bytes(data, data + size);
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3u;
    Random random(hash);
    while (bytes.size() < enough) bytes.push_back(static_cast<std::uint8_t>(random.next() >> 56));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool verbose = std::getenv("QEL_FUZZ_VERBOSE") != nullptr;
    const std::vector<std::uint8_t> bytes = makings(data, size);
    FuzzedDataProvider in(bytes.data(), bytes.size());
    TextShape shape;
    shape.seed = in.ConsumeIntegral<std::uint32_t>();
    // The walk passes over the file only a chunk past a full store and more than two
    // chunks from the file's end, so mostly 28 to 72 KB: as small as still lets it pass
    // over a stretch, since the plain walk it is held to decodes every line of the way.
    // Now and then a file the store holds whole or nearly (nothing to pass over), or
    // one past the read-ahead's 128 KB, which the passing walk must refill, up to one
    // its ring of slots comes round in.
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: shape.size = in.ConsumeIntegralInRange<std::size_t>(0, 24 * 1024); break;
    case 1: shape.size = in.ConsumeIntegralInRange<std::size_t>(store::readAheadSize, 640 * 1024); break;
    default: shape.size = in.ConsumeIntegralInRange<std::size_t>(28 * 1024, 72 * 1024); break;
    }
    shape.minLine = in.ConsumeIntegralInRange<std::uint16_t>(0, 80);
    shape.maxLine = static_cast<std::uint16_t>(shape.minLine + in.ConsumeIntegralInRange<std::uint16_t>(0, 220));
    for (std::uint8_t& w : shape.endWeights) w = in.ConsumeIntegralInRange<std::uint8_t>(0, 7);
    shape.tabs = in.ConsumeIntegralInRange<std::uint16_t>(0, 120);
    shape.controls = in.ConsumeIntegralInRange<std::uint16_t>(0, 60);
    shape.highBytes = in.ConsumeIntegralInRange<std::uint16_t>(0, 80);
    shape.blanks = in.ConsumeIntegralInRange<std::uint16_t>(0, 300);
    shape.longLines = in.ConsumeIntegralInRange<std::uint8_t>(0, 12);
    shape.exact253 = in.ConsumeIntegralInRange<std::uint8_t>(0, 8);
    shape.tabbedLong = in.ConsumeIntegralInRange<std::uint8_t>(0, 8);
    shape.endsWithLineEnd = in.ConsumeBool();

    const search::SearchMode mode = in.ConsumeBool() ? find : scan;
    std::string pattern = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 40));
    // Mostly the text's own letters and blanks, so that lines of the text match too;
    // bytes 80h to BFh stay as they are. Only bytes 20h and above can be typed.
    static constexpr char alphabet[] = "etaoin shrdlu ETAOIN cmfwyp 0123 .,:-_/= #@";
    for (char& c : pattern) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 || b >= 0xC0) c = alphabet[b % (sizeof alphabet - 1)];
    }
    if (pattern.empty()) pattern = "#";

    // The pattern's runs and its front as words of the text give many candidates.
    shape.wordRate = in.ConsumeIntegralInRange<std::uint16_t>(0, 40);
    if (shape.wordRate > 0) {
        std::size_t start = 0;
        while (start < pattern.size()) {
            const std::size_t blank = pattern.find(' ', start);
            const std::size_t end = blank == std::string::npos ? pattern.size() : blank;
            if (end > start) shape.words.push_back(pattern.substr(start, end - start));
            start = end + 1;
        }
        if (pattern.size() > 1) shape.words.push_back(pattern.substr(0, pattern.size() - 1));
        if (shape.words.empty()) shape.words.push_back(" ");
    }

    // The file's bytes, and those of a changed file, in strings kept from run to run:
    // tens of KB made afresh each time would take fresh pages each time, since the
    // sanitizer holds freed memory back for a while.
    static std::string text;
    makeText(shape, text);
    Random random(shape.seed ^ 0x5EED);
    const int plantings = in.ConsumeIntegralInRange(0, 10);
    for (int i = 0; i < plantings; ++i) {
        const auto form = in.ConsumeIntegral<std::uint8_t>();
        const auto kind = in.ConsumeIntegral<std::uint8_t>();
        const auto value = in.ConsumeIntegral<std::uint32_t>();
        plant(text, plantOffset(kind, value, text.size()),
              plantedForm(pattern, form, static_cast<std::uint8_t>(value >> 8), random));
    }

    static Run run;
    run.before.clear();
    run.after.clear();
    run.change.clear();
    run.afterChange.clear();
    run.changeBeforeSearch.clear();
    run.shrinkTo = UINT64_MAX;
    run.compareEveryMove = false;
    run.mode = mode;
    run.pattern = pattern;
    // A third of the runs start from End and pages up: a store its backward loads
    // filled, some way before the file's end.
    if (in.ConsumeIntegralInRange(0, 2) == 0) {
        run.before.push_back({Move::end, 1});
        run.before.push_back({Move::pageUp, in.ConsumeIntegralInRange(1, 20)});
    }
    for (int i = 0, n = in.ConsumeIntegralInRange(0, 3); i < n; ++i) {
        const Move move = someMove(in, false);
        run.before.push_back({move, someTimes(in, move)});
    }
    for (int i = 0, n = in.ConsumeIntegralInRange(0, 5); i < n; ++i) {
        const Move move = someMove(in, true);
        run.after.push_back({move, someTimes(in, move)});
    }
    // Now and then the file changes under the view before the search: its letters
    // change, or it becomes shorter than the size the view keeps.
    std::string change = "no change";
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        run.changeBeforeSearch = text;
        swapCase(run.changeBeforeSearch);
        change = "letters changed before the search";
        break;
    case 1:
        run.shrinkTo = text.size() * in.ConsumeIntegralInRange(30, 95) / 100;
        change = "cut to " + std::to_string(run.shrinkTo) + " bytes after the first page";
        break;
    default:
        // Or the letters change after the moves that follow the search, and the views
        // move on without searching, which tells whether both hold the same chunk of
        // the file.
        if (in.ConsumeBool()) {
            run.change = text;
            swapCase(run.change);
            run.afterChange = {{Move::pageDown, 2}, {Move::lineDown, 3}, {Move::pageUp, 4},
                               {Move::lineUp, 3},   {Move::end},         {Move::pageUp, 4}};
            change = "letters changed after the moves after the search";
        }
        break;
    }

    // What the run was made of, for a report; written only when one is wanted.
    auto recipe = [&] {
        char shapeText[400];
        std::snprintf(shapeText, sizeof shapeText,
                      "file: seed %llu, %zu bytes, lines %u-%u, ends %u %u %u %u %u, tabs %u, controls %u, high %u, "
                      "blanks %u, long %u, 253 %u, tabbed %u, words %u, %d plantings, %s",
                      static_cast<unsigned long long>(shape.seed), shape.size, shape.minLine, shape.maxLine,
                      shape.endWeights[0], shape.endWeights[1], shape.endWeights[2], shape.endWeights[3],
                      shape.endWeights[4], shape.tabs, shape.controls, shape.highBytes, shape.blanks, shape.longLines,
                      shape.exact253, shape.tabbedLong, shape.wordRate, plantings, change.c_str());
        return std::string(shapeText) + "\n" + (mode == find ? "Find" : "Scan") + ", pattern (hex) " + hex(pattern) +
               "\nbefore: " + describe(run.before) + "\nafter: " + describe(run.after) + "\n";
    };
    // A fault the program itself asserts on ends the run before any report here.
    if (verbose) std::fprintf(stderr, "%s", recipe().c_str());

    // One file in memory for the whole process, its bytes replaced for each run.
    static MemoryFile file("");
    file.replace(text);
    static ViewRoom room;
    const Outcome outcome = runBoth(file, run, room);
    if (!outcome.failure.empty()) {
        std::fprintf(stderr, "the walks disagree %s%s", outcome.failure.c_str(), recipe().c_str());
        std::abort();
    }
    return 0;
}
