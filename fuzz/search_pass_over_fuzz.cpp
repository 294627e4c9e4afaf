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

#include "../tests/search/search_harness.h"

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
            if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && random.chance(500)) c = static_cast<char>(c ^ 0x20);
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

std::size_t plantOffset(std::uint8_t kind, std::uint32_t value, std::size_t size) {
    const int shift = static_cast<int>(value % 17) - 8;
    std::size_t base = 0;
    switch (kind % 6) {
    case 0: base = value % size; break;
    case 1: base = 8192 * (1 + value % (size / 8192)); break;
    case 2: base = 4096 * (1 + value % (size / 4096)); break;
    case 3: base = 131072 * (1 + value % (size / 131072 + 1)); break;
    case 4: base = size - value % 2048; break;
    default: base = value % 512; break;
    }
    const long at = static_cast<long>(base) + shift;
    return at < 0 ? 0 : static_cast<std::size_t>(at);
}

// A move; with searches, also A and the same F or S typed again.
Move someMove(FuzzedDataProvider& in, bool withSearches) {
    static constexpr Move moves[] = {Move::pageDown, Move::lineDown, Move::end,  Move::pageUp, Move::lineUp, Move::home,
                                     Move::panRight, Move::panLeft,  Move::echo, Move::again,  Move::again,  Move::search};
    return moves[in.ConsumeIntegralInRange<std::size_t>(0, withSearches ? 11 : 8)];
}

int someTimes(FuzzedDataProvider& in, Move move) {
    // Runs of pages reach across many loads. A single step scrolls the screen, which
    // costs as much as a page's redraw, so runs of them stay short.
    const int most = move == Move::pageUp || move == Move::pageDown ? 60
                     : move == Move::lineUp || move == Move::lineDown ? 20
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
std::vector<std::uint8_t> makings(const std::uint8_t* data, std::size_t size) {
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
    const std::vector<std::uint8_t> bytes = makings(data, size);
    FuzzedDataProvider in(bytes.data(), bytes.size());
    TextShape shape;
    shape.seed = in.ConsumeIntegral<std::uint32_t>();
    // Mostly 100 to 200 KB, now and then up to 1 MB: the walk passes over the file only
    // several chunks from the page and more than 16 KB from the file's end, and the
    // plain walk it is held to decodes every line of the way.
    shape.size = in.ConsumeIntegralInRange<std::size_t>(0, 15) == 0 ? in.ConsumeIntegralInRange<std::size_t>(100000, 1000000)
                                                                     : in.ConsumeIntegralInRange<std::size_t>(100000, 200000);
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

    const std::uint8_t mode = in.ConsumeBool() ? find : scan;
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

    std::string text = makeText(shape);
    Random random(shape.seed ^ 0x5EED);
    const int plantings = in.ConsumeIntegralInRange(0, 10);
    for (int i = 0; i < plantings; ++i) {
        const auto form = in.ConsumeIntegral<std::uint8_t>();
        const auto kind = in.ConsumeIntegral<std::uint8_t>();
        const auto value = in.ConsumeIntegral<std::uint32_t>();
        plant(text, plantOffset(kind, value, text.size()), plantedForm(pattern, form, static_cast<std::uint8_t>(value >> 8), random));
    }

    Run run;
    run.compareEveryMove = false;
    run.mode = mode;
    run.pattern = pattern;
    // A third of the runs start from End and pages up: a store its backward loads
    // filled, some way before the file's end.
    if (in.ConsumeIntegralInRange(0, 2) == 0) {
        run.before.push_back({Move::end, 1});
        run.before.push_back({Move::pageUp, in.ConsumeIntegralInRange(1, 90)});
    }
    for (int i = 0, n = in.ConsumeIntegralInRange(0, 4); i < n; ++i) {
        const Move move = someMove(in, false);
        run.before.push_back({move, someTimes(in, move)});
    }
    for (int i = 0, n = in.ConsumeIntegralInRange(0, 5); i < n; ++i) {
        const Move move = someMove(in, true);
        run.after.push_back({move, someTimes(in, move)});
    }
    std::string swapped = text;
    for (char& c : swapped)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
    // Now and then the file changes under the view before the search: its letters
    // change, or it becomes shorter than the size the view keeps.
    std::string change = "no change";
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        run.changeBeforeSearch = swapped;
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
            run.change = swapped;
            run.afterChange = {{Move::pageDown, 3}, {Move::lineDown, 10}, {Move::pageUp, 8},
                               {Move::lineUp, 10},  {Move::end},          {Move::pageUp, 8}};
            change = "letters changed after the moves after the search";
        }
        break;
    }

    char shapeText[400];
    std::snprintf(shapeText, sizeof shapeText,
                  "file: seed %llu, %zu bytes, lines %u-%u, ends %u %u %u %u %u, tabs %u, controls %u, high %u, "
                  "blanks %u, long %u, 253 %u, tabbed %u, words %u, %d plantings, %s",
                  static_cast<unsigned long long>(shape.seed), shape.size, shape.minLine, shape.maxLine,
                  shape.endWeights[0], shape.endWeights[1], shape.endWeights[2], shape.endWeights[3],
                  shape.endWeights[4], shape.tabs, shape.controls, shape.highBytes, shape.blanks, shape.longLines,
                  shape.exact253, shape.tabbedLong, shape.wordRate, plantings,
                  change.c_str());
    const std::string recipe = std::string(shapeText) + "\n" + (mode == find ? "Find" : "Scan") + ", pattern (hex) " +
                               hex(pattern) + "\nbefore: " + describe(run.before) + "\nafter: " + describe(run.after) + "\n";
    // A fault the program itself asserts on ends the run before any report here.
    if (std::getenv("QEL_FUZZ_VERBOSE") != nullptr) std::fprintf(stderr, "%s", recipe.c_str());

    MemoryFile file(text);
    const Outcome outcome = runBoth(file, run);
    if (!outcome.failure.empty()) {
        std::fprintf(stderr, "the walks disagree %s%s", outcome.failure.c_str(), recipe.c_str());
        std::abort();
    }
    return 0;
}
