// The search's walk that passes over stretches of the file the raw filter rules out
// must leave everything exactly as the plain line-by-line walk leaves it: the store's
// bytes and fields, its last chunk, the line buffer, the anchors, the viewer's state,
// the screen and the printer, after the search and after every move that follows it.
// Each case views one generated file twice, brings both views to the same state with
// the same moves, searches with each walk, then runs the same moves on both.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/search_harness.h"

namespace {

using namespace search_harness;
using namespace std::string_literals;

// ---- Files ---------------------------------------------------------------------------

// Ordinary text: LF ends, letters, digits and blanks only.
TextShape ordinary(std::uint64_t seed, std::size_t size) {
    TextShape shape;
    shape.seed = seed;
    shape.size = size;
    shape.minLine = 10;
    shape.maxLine = 110;
    shape.endWeights = {1, 0, 0, 0, 0};
    shape.tabs = shape.controls = shape.highBytes = 0;
    shape.longLines = shape.exact253 = shape.tabbedLong = 0;
    return shape;
}

// Everything the decoders treat specially: every line-end form and runs of them, tabs,
// lines over 245 characters with tabs, lines of exactly 253 and longer ones, control
// bytes (NUL among them) and bytes above 7Fh.
TextShape mixed(std::uint64_t seed, std::size_t size) {
    TextShape shape;
    shape.seed = seed;
    shape.size = size;
    shape.minLine = 0;
    shape.maxLine = 140;
    shape.endWeights = {4, 3, 2, 2, 2};
    shape.tabs = 40;
    shape.controls = 15;
    shape.highBytes = 15;
    shape.longLines = 4;
    shape.exact253 = 3;
    shape.tabbedLong = 3;
    return shape;
}

std::string text(const TextShape& shape) { return makeText(shape); }

// The file with each text written over it at its offset.
std::string planted(std::string file, const std::vector<std::pair<std::size_t, std::string>>& texts) {
    for (const auto& [offset, t] : texts) plant(file, offset, t);
    return file;
}

// The file with its last bytes replaced by the text.
std::string atEnd(std::string file, const std::string& t) {
    plant(file, file.size() - t.size(), t);
    return file;
}

std::string repeated(const std::string& unit, std::size_t size) {
    std::string out;
    while (out.size() < size) out += unit;
    out.resize(size);
    return out;
}

// ---- Moves ---------------------------------------------------------------------------

// After the search: Again, a page and lines up across backward loads, the echo with
// Down across forward loads, End, Home and a pan, with Again and the same search
// typed again among them.
const std::vector<Step> followUps = {
    {Move::again}, {Move::again},       {Move::pageUp, 12},  {Move::lineUp, 80}, {Move::echo},   {Move::lineDown, 70},
    {Move::echo},  {Move::again},       {Move::end},         {Move::pageUp, 3},  {Move::again},  {Move::home},
    {Move::again}, {Move::pageDown, 3}, {Move::panRight, 2}, {Move::again},      {Move::search}, {Move::again},
};
// After the file's letters change under the view: a load keeps the bytes of the chunk
// it holds where the new chunk overlaps it and reads only the rest, so these moves
// show whether both views hold the same chunk of the file, not only the same bytes.
const std::vector<Step> afterChange = {
    {Move::pageDown, 4}, {Move::lineDown, 40}, {Move::pageUp, 8}, {Move::lineUp, 60},
    {Move::end},         {Move::pageUp, 10},   {Move::home},      {Move::pageDown, 2},
};

enum class Expect { notFound, found, either };
enum class PassOver { yes, no, either };

struct Case {
    const char* name;
    std::string file;
    search::SearchMode mode;
    std::string pattern;
    Expect expect;
    std::string matchHolds;  // text the matched line holds, when found
    PassOver passOver = PassOver::yes;
    std::vector<Step> before = {};
    std::vector<Step> after = followUps;
    std::uint64_t shrinkTo = UINT64_MAX;
    // The file's letters change after the moves before the search.
    bool changeBeforeSearch = false;
};

// Everything wrong with one case, as lines of text.
std::vector<std::string> problems(const Case& c) {
    MemoryFile file(c.file);
    Run run;
    run.before = c.before;
    run.mode = c.mode;
    run.pattern = c.pattern;
    run.after = c.after;
    run.shrinkTo = c.shrinkTo;
    if (c.changeBeforeSearch) {
        run.changeBeforeSearch = caseSwapped(c.file);
    } else if (c.shrinkTo == UINT64_MAX) {
        run.change = caseSwapped(c.file);
        run.afterChange = afterChange;
    }
    const Outcome outcome = runBoth(file, run);
    std::vector<std::string> found;
    if (!outcome.failure.empty())
        found.push_back("the walks disagree (moves before the search: " + describe(c.before) + ") " + outcome.failure);
    if (c.expect != Expect::either && outcome.found != (c.expect == Expect::found))
        found.push_back(outcome.found ? "found a line: " + outcome.matchText : "found no line");
    if (c.expect == Expect::found && outcome.found && outcome.matchText.find(c.matchHolds) == std::string::npos)
        found.push_back("the match line does not hold \"" + c.matchHolds + "\": " + outcome.matchText);
    // The comparison means something only where the walk really passed over the file.
    if (c.passOver == PassOver::yes && outcome.passingReads * 2 >= outcome.plainReads)
        found.push_back("the walk did not pass over the file: " + std::to_string(outcome.passingReads) +
                        " reads against " + std::to_string(outcome.plainReads));
    if (c.passOver == PassOver::no && outcome.passingReads != outcome.plainReads)
        found.push_back("the walk read differently with nothing to filter on: " + std::to_string(outcome.passingReads) +
                        " reads against " + std::to_string(outcome.plainReads));
    return found;
}

void runCase(const Case& c) {
    for (const std::string& problem : problems(c)) ADD_FAILURE() << c.name << ": " << problem;
}

constexpr std::size_t MB = 1000000;

TEST(SearchPassOver, FindsWhatThePlainWalkFinds) {
    const std::string log = text(ordinary(11, MB));
    const std::string busy = text(mixed(12, MB));
    const Case cases[] = {
        {"Scan: one match deep in a plain file", planted(log, {{800000, "\nerror #4711 at disk\n"}}), scan, "#4711 at",
         Expect::found, "error #4711 at disk"},
        {"Find: the letters in any case", planted(busy, {{600000, "\nError #4711 AT Disk\n"}}), find,
         "error #4711 at disk", Expect::found, "Error #4711 AT Disk"},
        {"Scan takes only the exact case", planted(busy, {{300000, "\nError #4711\n"}, {700000, "\nerror #4711\n"}}),
         scan, "error #4711", Expect::found, "error #4711"},
        {"an absent pattern ends at the file's end", busy, scan, "#nowhere#", Expect::notFound, ""},
        {"an absent pattern in Find", busy, find, "no#where", Expect::notFound, ""},
        {"a pattern of 40 bytes with blanks",
         planted(log, {{900000, "\nx0123456789 abcdefghij KLMNOPQRST uvwxyz#@!x\n"}}), scan,
         "0123456789 abcdefghij KLMNOPQRST uvwxyz#", Expect::found, "uvwxyz#@!"},
        {"a file of 2 MB, the match near its end", planted(text(mixed(13, 2 * MB)), {{1990000, "\n#two#megs#\n"}}),
         find, "#TWO#megs#", Expect::found, "#two#megs#"},
        {"every line-end form in short lines",
         planted(text([] {
                     TextShape s = mixed(14, 600000);
                     s.minLine = 0;
                     s.maxLine = 6;
                     s.endWeights = {1, 1, 1, 1, 3};
                     return s;
                 }()),
                 {{450000, "\r\n#x#y\n\r"}, {520000, "\r\r\n#x#y\r\r\n"}}),
         scan, "#x#y", Expect::found, "#x#y"},
        {"LF lines that are all empty", planted(repeated("\n", 400000), {{390000, "#mark#"}}), scan, "#mark#",
         Expect::found, "#mark#"},
        {"CR LF lines that are all empty", planted(repeated("\r\n", 400000), {{350001, "#mark#"}}), scan, "#mark#",
         Expect::found, "#mark#"},
        {"runs of CR CR LF", planted(repeated("\r\r\n", 400000), {{300002, "#mark#"}}), scan, "#mark#", Expect::found,
         "#mark#"},
        {"runs of LF CR LF", planted(repeated("a\n\r\n", 400000), {{300003, "#mark#"}}), scan, "#mark#", Expect::found,
         "#mark#"},
        {"NUL bytes and bytes above 7Fh, Scan",
         planted(text([] {
                     TextShape s = mixed(15, MB);
                     s.controls = 60;
                     s.highBytes = 80;
                     return s;
                 }()),
                 {{650000, "\n\x01\xB0\xDB \xFE\x80\0\n"s}}),
         scan, "\xB0\xDB \xFE\x80", Expect::found, "\xB0\xDB \xFE\x80"},
        {"bytes above 7Fh beside letters, Find",
         planted(busy, {{400000, "\n\xE9t\xE9 #q\n"}, {800000, "\n\xE9T\xE9 #Q\n"}}), find, "\xE9t\xE9 #q",
         Expect::found, "\xE9t\xE9 #q"},
        {"Find does not fold bytes above 7Fh", planted(busy, {{500000, "\n\xC9T\xC9 #q\n"}}), find, "\xE9t\xE9 #q",
         Expect::notFound, ""},
        {"a pattern of blanks only has nothing to filter on",
         planted(text([] {
                     TextShape s = ordinary(16, 600000);
                     s.blanks = 0;
                     return s;
                 }()),
                 {{500000, "\nx     y\n"}}),
         scan, "     ", Expect::found, "x     y", PassOver::no},
        {"the pattern on the file's first line", planted(log, {{0, "#first# line\n"}, {900000, "\n#first# again\n"}}),
         scan, "#first#", Expect::found, "#first# line", PassOver::no},
        {"the pattern on the last line, before its line end", atEnd(log, "\nlast #line# here.\n"), scan, "#line#",
         Expect::found, "last #line# here."},
        {"the pattern on a last line without a line end", atEnd(log, "\nat last #line# end"), find, "#LINE# END",
         Expect::found, "at last #line# end"},
        {"a match a few lines before the end moves the page up", planted(log, {{log.size() - 300, "\n#near#end#\n"}}),
         scan, "#near#end#", Expect::found, "#near#end#"},
    };
    for (const Case& c : cases) runCase(c);
}

// Lines the raw bytes seem to hold the pattern in, which the display lines do not:
// the walk must test them as the plain walk does and go on.
TEST(SearchPassOver, FalseCandidates) {
    const std::string log = text(ordinary(21, MB));
    // 250 characters and then the pattern: its 254th character starts a new line.
    const std::string cutInside = "\n" + std::string(250, 'q') + "#cut#mark#\n";
    const std::string cutBefore = "\n" + std::string(253, 'q') + "#cut#mark#\n";
    const std::string exactly253 = "\n" + std::string(243, 'q') + "#end#mark#\r\n";
    // A tab past column 245 goes to the next line, where it makes 8 blanks; at column
    // 245 it still expands, and the pattern then runs into the cut.
    const std::string tabPast245 = "\n" + std::string(246, 'q') + "\t#tab#mark#\n";
    const std::string tabAt245 = "\n" + std::string(245, 'q') + "\t#tab#mark#\n";
    std::vector<std::pair<std::size_t, std::string>> cuts, tabs, aligned;
    for (std::size_t at = 60000; at < 900000; at += 97000) {
        cuts.push_back({at, cutInside});
        tabs.push_back({at, tabAt245});
        // "alpha" and a tab give 3 blanks only at column 0; after "x" they give 2.
        aligned.push_back({at, "\nxalpha\t#beta\n"});
        aligned.push_back({at + 3000, "\nalpha\t\t#beta\n"});
    }
    auto with = [](std::vector<std::pair<std::size_t, std::string>> list, std::size_t at, const std::string& t) {
        list.push_back({at, t});
        return list;
    };
    // The pattern's longest run stands on every line; the whole pattern on the last one.
    TextShape common = ordinary(22, MB);
    common.words = {"ERRORS "};
    common.wordRate = 30;
    const std::string noisy = text(common);
    const Case cases[] = {
        {"a pattern split by a cut at 253 is not found", planted(log, cuts), scan, "#cut#mark#", Expect::notFound, ""},
        {"the line after the cut holds it whole", planted(log, with(cuts, 950000, cutBefore)), scan, "#cut#mark#",
         Expect::found, "#cut#mark#"},
        {"a line of exactly 253 characters ending in it", planted(log, with(cuts, 940000, exactly253)), scan,
         "#end#mark#", Expect::found, "#end#mark#"},
        {"a tab at column 245 pushes it into the cut", planted(log, tabs), scan, "#tab#mark#", Expect::notFound, ""},
        {"a tab past column 245 starts the line that holds it", planted(log, with(tabs, 930000, tabPast245)), scan,
         " #tab#mark#", Expect::found, "        #tab#mark#"},
        {"a tab gives the pattern's blanks only at the right column",
         planted(log, with(aligned, 910000, "\nalpha\t#beta\n")), find, "ALPHA   #BETA", Expect::found,
         "alpha   #beta"},
        {"a tab never matches a pattern with fewer blanks", planted(log, with(aligned, 910000, "\nalpha\t#beta\n")),
         find, "alpha #beta", Expect::notFound, ""},
        {"the run on many lines, the whole pattern on the last",
         planted(noisy, {{noisy.size() - 30, "\nthe last ERRORS #dsk"}}), scan, "ERRORS #dsk", Expect::found,
         "ERRORS #dsk", PassOver::either},
        {"the run on many lines, the whole pattern nowhere", noisy, scan, "ERRORS #dsk", Expect::notFound, "",
         PassOver::either},
        {"the rest of the pattern missing, Find", planted(log, cuts), find, "#CUT#MARK#X", Expect::notFound, ""},
    };
    for (const Case& c : cases) runCase(c);
}

// Matches around the edges of chunks (8192 bytes), of the discard (4096) and of the
// filter's reads (128 KB), each found by Again in turn.
TEST(SearchPassOver, MatchesAtEdges) {
    for (const search::SearchMode mode : {scan, find}) {
        SCOPED_TRACE(mode == scan ? "Scan" : "Find");
        std::vector<std::pair<std::size_t, std::string>> marks;
        auto near = [](long base, int shift) { return static_cast<std::size_t>(base + shift); };
        long k = 3;
        for (const int shift : {-6, -5, -3, -1, 0, 1, 2}) {
            marks.push_back({near(8192 * k, shift), "#edge#"});
            marks.push_back({near(4096 * (k + 70), shift), "#edge#"});
            marks.push_back({near(131072 * (k / 3), shift), "#edge#"});
            k += 3;
        }
        Case c{"every mark in turn", planted(text(mixed(31, MB)), marks), mode, "#edge#", Expect::found, "#edge#",
               PassOver::either};
        c.after = {{Move::again, 25}, {Move::pageUp, 2}, {Move::again, 3}};
        runCase(c);
    }
}

// The search starts from wherever the view stands: the store at the area's start or
// its end, the page in the middle of it, panned, or deep in the file.
TEST(SearchPassOver, FromEveryKindOfStart) {
    const std::string file = planted(
        text(mixed(41, MB)), {{100000, "\n#late# one\n"}, {560000, "\n#late# two\n"}, {950000, "\n#late# three\n"}});
    const std::vector<std::vector<Step>> starts = {
        {},
        {{Move::pageDown, 30}},
        {{Move::pageDown, 10}, {Move::lineDown, 7}, {Move::panRight, 3}},
        {{Move::lineDown, 300}},
        {{Move::end}, {Move::pageUp, 2}},
        {{Move::end}, {Move::pageUp, 250}},
        {{Move::end}, {Move::pageUp, 250}, {Move::lineUp, 5}, {Move::lineDown, 40}},
        {{Move::end}, {Move::home}, {Move::pageDown, 3}},
        {{Move::echo}, {Move::lineDown, 30}},
    };
    for (const auto& before : starts) {
        for (const search::SearchMode mode : {scan, find}) {
            Case c{"from a start", file, mode, "#late#", Expect::either, "#late#", PassOver::either, before};
            runCase(c);
        }
        Case absent{
            "an absent pattern from a start", file, find, "#early#", Expect::notFound, "", PassOver::either, before};
        runCase(absent);
    }
}

// The shapes the speed of the walk is measured on, small, with the pattern on the last
// line and nowhere: log lines with LF ends and with CR LF ends, short lines with tabs
// among the words, lines cut at 253 many times over, and LF alone. Each also from a
// start some way down, so that the read-ahead's blocks of 128 KiB and the loads' chunks
// of 8 KB fall elsewhere across the lines, their pairs and their tabs.
// Bytes of every value but CR and LF.
std::string noLineEnds(std::uint64_t seed, std::size_t size) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const auto b = static_cast<std::uint8_t>(seed >> 56);
        c = static_cast<char>(b == '\n' || b == '\r' ? b | 0x80 : b);
    }
    return out;
}

// Lines of 0 to longest bytes (one line the whole size where longest is 0), each with a
// density of tabs of its own, from none to every other byte, letters and blanks else.
std::string tabbedLines(std::uint64_t seed, std::size_t size, unsigned longest) {
    std::string out;
    const auto next = [&seed](unsigned n) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>((seed >> 33) % n);
    };
    while (out.size() < size) {
        const std::size_t length = longest == 0 ? size : next(longest + 1);
        const unsigned tabsIn64 = next(4) == 0 ? 0 : next(33);
        for (std::size_t k = 0; k < length && out.size() < size; ++k) {
            const unsigned r = next(64);
            out += r < tabsIn64 ? '\t' : r % 6 == 0 ? ' ' : static_cast<char>('a' + r % 26);
        }
        if (longest != 0) out += '\n';
    }
    return out;
}

TEST(SearchPassOver, TheMeasuredShapes) {
    auto shaped = [](std::uint64_t seed, std::uint16_t low, std::uint16_t high, std::array<std::uint8_t, 5> ends,
                     std::uint16_t tabs) {
        TextShape shape = ordinary(seed, MB);
        shape.minLine = low;
        shape.maxLine = high;
        shape.endWeights = ends;
        shape.tabs = tabs;
        return text(shape);
    };
    const std::pair<const char*, std::string> shapes[] = {
        {"log lines, LF", shaped(81, 70, 106, {1, 0, 0, 0, 0}, 0)},
        {"log lines, CR LF", shaped(82, 70, 106, {0, 1, 0, 0, 0}, 0)},
        {"short lines, tabs", shaped(83, 30, 60, {1, 0, 0, 0, 0}, 100)},
        {"lines of 1,800 to 2,200", shaped(84, 1800, 2200, {1, 0, 0, 0, 0}, 0)},
        {"LF alone", repeated("\n", MB)},
        // Stretches with no line end, which the pass over cuts at 253 characters with no
        // mark to go by, and lines whose tabs pass column 245 again and again.
        {"no line end: a hole of NUL bytes", std::string(MB, '\0')},
        {"no line end: bytes of every value but CR and LF", noLineEnds(85, MB)},
        {"one line of words and tabs", tabbedLines(86, MB, 0)},
        {"lines of any length thick with tabs", tabbedLines(87, MB, 3000)},
    };
    const std::vector<std::vector<Step>> starts = {{}, {{Move::pageDown, 7}, {Move::lineDown, 5}}};
    for (const auto& [name, file] : shapes) {
        SCOPED_TRACE(name);
        for (const auto& before : starts)
            for (const search::SearchMode mode : {scan, find}) {
                Case last{"the pattern on the last line",
                          atEnd(file, "\ncheck mismatch in journal\n"),
                          mode,
                          "check mismatch in journal",
                          Expect::found,
                          "check mismatch in journal",
                          PassOver::yes,
                          before,
                          {{Move::again}, {Move::pageUp, 3}}};
                runCase(last);
                Case absent{"the pattern nowhere",
                            file,
                            mode,
                            "check mismatch in journal",
                            Expect::notFound,
                            "",
                            PassOver::either,
                            before,
                            {{Move::pageUp, 3}}};
                runCase(absent);
            }
    }
}

// Where lines end, cut or break at a tab right at the edges of the read-ahead's blocks
// and the loads' chunks: lines of every length up to 300 with each line-end form (so
// that a pair, and the byte after a lone end, stands at every offset), tabs after 238 to
// 253 characters, runs of empty lines of each form, and lines too short and many for a
// block's reader to size them all; each from several starts, which
// move the blocks' edges, and found by Again at marks across the file.
TEST(SearchPassOver, LinesAcrossBlockAndChunkEdges) {
    auto cycled = [](const std::string& end, int step, int longest) {
        std::string out;
        for (int n = 0; out.size() < 700000; n = (n + step) % (longest + 1)) out += std::string(n, 'x') + end;
        return out;
    };
    std::string tabbed;
    for (int n = 238; tabbed.size() < 700000; n = n == 253 ? 238 : n + 1) tabbed += std::string(n, 'y') + "\tab\t\r\n";
    std::string emptyRuns;
    for (int k = 0; emptyRuns.size() < 700000; ++k)
        emptyRuns += std::string(1 + k * 37 % 3001, "\n\r"[k % 2]) + (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n\r" : "q");
    const std::pair<const char*, std::string> files[] = {
        {"every length, CR LF", cycled("\r\n", 7, 300)},
        {"every length, LF CR", cycled("\n\r", 11, 300)},
        {"every length, lone CR", cycled("\r", 13, 300)},
        {"tabs near the limit", tabbed},
        {"runs of empty lines", emptyRuns},
        // More lines to a block than its reader sizes: the walk takes over where they end.
        {"short lines, more to a block than are sized, LF", cycled("\n", 5, 12)},
        {"short lines, more to a block than are sized, CR LF", cycled("\r\n", 3, 14)},
    };
    std::vector<std::pair<std::size_t, std::string>> marks;
    for (std::size_t at = 150000; at < 690000; at += 131071) marks.push_back({at, "\n#edge#\n"});
    const std::vector<std::vector<Step>> starts = {
        {}, {{Move::lineDown, 40}}, {{Move::pageDown, 3}}, {{Move::pageDown, 11}}};
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        for (const auto& before : starts) {
            Case c{"every mark in turn",
                   planted(file, marks),
                   scan,
                   "#edge#",
                   Expect::found,
                   "#edge#",
                   PassOver::yes,
                   before,
                   {{Move::again, 5}, {Move::pageUp, 2}}};
            runCase(c);
        }
    }
}

// Each block of the read-ahead is searched by the thread that read it, and the places a
// needle begins before a block (reaching into it or not) by the walk: a needle beginning
// a few bytes either side of where a block begins is found, with the pattern's blanks
// around it, in the first blocks after the first page and once the ring of slots has
// come round.
TEST(SearchPassOver, NeedlesAtTheEdgesOfTheBlocksRead) {
    // Long enough for the ring to come round twice.
    const std::string base = text(ordinary(53, (2 * store::readAheadSlots + 4) * store::readAheadBlock));
    // The first search reads ahead from the end of the store the first page leaves.
    std::uint64_t firstRead = 0;
    {
        MemoryFile file(base);
        const View view(file, base.size());
        firstRead = view.program().lineStore.endOffset;
    }
    for (const std::uint64_t block : {1u, 2u, 2u * store::readAheadSlots + 1})
        for (const int shift : {-9, -6, -5, -3, -1, 0, 1}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", shift " + std::to_string(shift));
            const std::size_t at = firstRead + block * store::readAheadBlock + shift;
            Case alone{"the needle alone", planted(base, {{at, "#edge#"}}), scan, "#edge#", Expect::found, "#edge#",
                       PassOver::either};
            alone.after = {{Move::again}};
            runCase(alone);
            Case framed{"the needle among blanks",
                        planted(base, {{at - 4, "ab  #edge# cd"}}),
                        find,
                        "B  #EDGE# C",
                        Expect::found,
                        "#edge#",
                        PassOver::either};
            framed.after = {{Move::again}};
            runCase(framed);
        }
}

// Files too small for the walk to pass over anything still end alike.
TEST(SearchPassOver, SmallFiles) {
    const Case cases[] = {
        {"a file that fits on one screen", "one\ntwo\n#hit#\nfour\n", scan, "#hit#", Expect::found, "#hit#",
         PassOver::no},
        {"a fitting file without the pattern", "one\ntwo\nthree\n", scan, "#hit#", Expect::notFound, "", PassOver::no},
        {"a file of 40 KB", planted(text(mixed(51, 40000)), {{30000, "\n#hit#\n"}}), scan, "#hit#", Expect::found,
         "#hit#", PassOver::either},
        {"a file of 40 KB without the pattern", text(mixed(52, 40000)), scan, "#hit#", Expect::notFound, "",
         PassOver::either},
    };
    for (const Case& c : cases) runCase(c);
}

// The view keeps the size the find listed; the file then shrinks before the search.
// Both walks must end at the same place: the line-by-line walk reaches the file's
// real end and the last-page load, which reads past it, fails.
TEST(SearchPassOver, FileShrunkSinceListed) {
    const std::string log = planted(text(ordinary(61, MB)), {{300000, "\n#kept#\n"}, {800000, "\n#gone#\n"}});
    const Case cases[] = {
        {"found before the new end",
         log,
         scan,
         "#kept#",
         Expect::found,
         "#kept#",
         PassOver::either,
         {},
         followUps,
         500000},
        {"only past the new end", log, scan, "#gone#", Expect::notFound, "", PassOver::either, {}, followUps, 500000},
        {"absent", log, scan, "#none#", Expect::notFound, "", PassOver::either, {}, followUps, 500000},
    };
    for (const Case& c : cases) runCase(c);
}

// A store that PgUp filled holds lines its backward loads cut: a line of 300
// characters is stored as its first 47 and then its last 253, where the forward
// decoder cuts it after 253. A search from there first loads forward, which drops the
// page and keeps most of those lines, and then passes over the file before a match a
// few chunks on; the store it leaves must still hold the lines as the backward loads
// cut them. Run apart, since a store that checks itself aborts the process.
TEST(SearchPassOver, AfterBackwardLoads) {
    std::string file = repeated(std::string(300, 'x') + "\n", MB);
    // The match one, two and many chunks past the store: the last far enough for the
    // walk to pass over the file once the backward pieces are gone.
    for (const auto& [at, passOver] : {std::pair{680000u, PassOver::either}, std::pair{700000u, PassOver::either},
                                       std::pair{900000u, PassOver::yes}}) {
        SCOPED_TRACE("the match at " + std::to_string(at));
        const Case c{"End, PgUp x100, Scan",
                     planted(file, {{at, "#hit#"}}),
                     scan,
                     "#hit#",
                     Expect::found,
                     "#hit#",
                     passOver,
                     {{Move::end}, {Move::pageUp, 100}}};
        EXPECT_EXIT(
            {
                const std::vector<std::string> found = problems(c);
                for (const std::string& problem : found) std::fprintf(stderr, "%s\n", problem.c_str());
                std::exit(found.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

// The file is rewritten (same size, other letters) between two commands, and the
// search is the first command after it. A load may keep the bytes of the chunk it
// holds where the new chunk overlaps it; a walk that ends without the loads the plain
// walk makes must not leave its end load keeping bytes from before the change that
// the plain walk's end load reads anew. PgUp shows the end load's chunk.
TEST(SearchPassOver, FileRewrittenBetweenCommands) {
    const std::string log = text(ordinary(71, MB));
    Case c{"End, PgUp x8, rewrite, Scan for an absent text, PgUp x8",
           log,
           scan,
           "#none#",
           Expect::notFound,
           "",
           PassOver::either,
           {{Move::end}, {Move::pageUp, 8}},
           {{Move::pageUp, 8}}};
    c.changeBeforeSearch = true;
    runCase(c);
    // The pattern just past the store after PgDn, in the part of the last chunk the
    // store had no room for, which the next forward load keeps rather than reads.
    const std::vector<Step> down = {{Move::pageDown, 20}};
    std::uint64_t storeEnd = 0, chunkEnd = 0;
    {
        MemoryFile scratch(log);
        View view(scratch, log.size());
        for (int i = 0; i < 20; ++i) runMove(view, Move::pageDown, passingOver);
        const store::LineStore& lines = view.program().lineStore;
        storeEnd = lines.endOffset;
        // Where the chunk it holds came from: its bytes stand only there in the file.
        const std::string held(reinterpret_cast<const char*>(lines.chunk.data()), lines.chunkLength);
        chunkEnd = log.find(held) + held.size();
    }
    ASSERT_LT(storeEnd + 100, chunkEnd) << "the store's last load left no part of its chunk";
    Case d{"PgDn x20, rewrite, Scan for a text only the old file held past the store",
           planted(log, {{storeEnd + 40, "\nabc#def\n"}}),
           scan,
           "abc#def",
           Expect::notFound,
           "",
           PassOver::either,
           down,
           {{Move::again}}};
    d.changeBeforeSearch = true;
    runCase(d);
}

// The file changes while a search passes over it, with blocks read ahead of the walk:
// the change is made from the reads' break handler once they reach an offset, so it
// lands behind, inside or ahead of the blocks being read. Cut short, the file leaves
// blocks begun past its new end: the search must end all the same, and a search that
// finds nothing leaves the view as the line-by-line walk over the shorter file does.
// Rewritten in place with lines of other lengths, it leaves blocks read before the
// change beside blocks read after it: the match must still be the line that holds the
// text.
TEST(SearchPassOver, FileChangedDuringTheSearch) {
    struct ChangeWhenReached final : platform::BreakHandler {
        std::uint64_t at = 0;
        std::function<void()> change;
        bool breakRequested(std::uint64_t reached) override {
            if (change && reached >= at) std::exchange(change, nullptr)();
            return false;
        }
    };
    const std::string log = text(ordinary(83, 4 * MB));
    const struct {
        std::uint64_t at, cutTo;
    } cuts[] = {{1 * MB, 500000},
                {2 * MB, 2 * MB - 70000},
                {2 * MB + 4097, 2 * MB + 300001},
                {3 * MB, 3 * MB + 12345},
                {4 * MB - 100000, 3 * MB}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE("cut to " + std::to_string(cut.cutTo) + " once the reads reach " + std::to_string(cut.at));
        MemoryFile file(log);
        ViewRoom room;
        View& passing = room.passing.emplace(file, log.size());
        View& plain = room.plain.emplace(file, log.size());
        ChangeWhenReached handler;
        handler.at = cut.at;
        handler.change = [&] { file.truncate(cut.cutTo); };
        passing.rig.machine.dos.setBreakHandler(&handler);
        passing.search(scan, "#none#", passingOver);
        passing.rig.machine.dos.setBreakHandler(nullptr);
        EXPECT_FALSE(handler.change) << "the reads never reached the offset";
        plain.search(scan, "#none#", lineByLine);
        EXPECT_FALSE(passing.program().anchors.hasMatch());
        const Differences d = compare(passing, plain);
        EXPECT_TRUE(d.empty()) << d.text();
        for (const Move move : {Move::end, Move::pageUp, Move::home}) {
            runMove(passing, move, passingOver);
            runMove(plain, move, lineByLine);
        }
        const Differences after = compare(passing, plain);
        EXPECT_TRUE(after.empty()) << after.text();
    }
    // Rewritten with lines of another length, the text on a line of its own at the same
    // offset in both.
    const std::string before = planted(log, {{3 * MB, "\n#hit#\n"}});
    const std::string rewritten = planted(text(ordinary(84, 4 * MB)), {{3 * MB, "\n#hit#\n"}});
    for (std::uint64_t at = 3 * MB - 512 * 1024; at <= 3 * MB + 512 * 1024; at += 64 * 1024) {
        SCOPED_TRACE("rewritten once the reads reach " + std::to_string(at));
        MemoryFile file(before);
        ViewRoom room;
        View& passing = room.passing.emplace(file, before.size());
        ChangeWhenReached handler;
        handler.at = at;
        handler.change = [&] { file.overwrite(0, rewritten); };
        passing.rig.machine.dos.setBreakHandler(&handler);
        passing.search(scan, "#hit#", passingOver);
        passing.rig.machine.dos.setBreakHandler(nullptr);
        const store::ViewAnchors& anchors = passing.program().anchors;
        ASSERT_TRUE(anchors.hasMatch());
        const store::LineStore& lines = passing.program().lineStore;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(lines.lineCharacters(anchors.matchLine)),
                              lines.lineLength(anchors.matchLine)),
                  "#hit#");
    }
}

}  // namespace
