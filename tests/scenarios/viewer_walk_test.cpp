// Walks through whole files in qel-sim as a reader pages through them: PgDn from the
// first page to the end and PgUp back to the start, End and then PgUp and PgDn, and
// Down and Up a line at a time, with a dump after every key. The rows met on the way,
// put together page by page, must be every display line of the file, in order,
// exactly once each way: nothing lost, repeated or split wrongly at the chunk and
// store boundaries the walk crosses many times.
//
// Lines read straight down from the first load are forward decodings and must be the
// forward reference exactly; lines read straight up from the end load must be the
// backward reference exactly. A walk that turns back meets lines that the other
// decoder made, and a long line (or a tab in a line over 247 characters) can come out
// in other pieces; such walks are checked for tiling: the rows, read as the pieces
// of either decoder, must cover the file from its first byte to its last.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/store_support.h"
#include "support/viewer_support.h"

namespace {

using namespace testing_support;
using storetest::Bytes;
using storetest::expandAsBackward;
using storetest::lineEndByte;

constexpr int pageRows = 23;
constexpr std::size_t backwardLimit = 253;  // file bytes of a backward line

// What one text row holds: the first 80 characters of its line, blanks after them.
using Row = std::array<std::uint8_t, 80>;
using Page = std::array<Row, pageRows>;

Row rowOf(const std::string& text) {
    Row row;
    row.fill(' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), row.size()), row.begin());
    return row;
}

const Row blankRow = rowOf("");

std::string shown(const Row& row) {
    std::string text;
    for (const std::uint8_t c : row) {
        if (c >= 0x20 && c < 0x7F) text.push_back(static_cast<char>(c));
        else text += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return "\"" + text + "\"";
}

Page pageOf(const Dump& dump) {
    Page page;
    for (int row = 0; row < pageRows; ++row) page[row] = dump.characters[static_cast<std::size_t>(row + 1)];
    return page;
}

std::vector<Row> rowsOf(const std::vector<storetest::Line>& lines) {
    std::vector<Row> rows;
    for (const auto& line : lines) rows.push_back(rowOf(line.text));
    return rows;
}

// ---- Fixtures ---------------------------------------------------------------------

struct Recipe {
    std::uint32_t seed = 1;
    std::size_t size = 0;
    int shortMax = 60;    // content bytes of an ordinary line, after its number
    int longPercent = 0;  // lines that are long instead
    int longMin = 254, longMax = 254;
    int tabPercent = 8;
    int controlPercent = 3;  // NUL, 1Ah, ESC, BEL, BS, FF, DEL, FFh
};

// Lines that begin with their own number ("00042:"), so that no two rows of content
// look alike, then random printable, control and tab bytes, ended by every line-end
// form and by runs of them that make empty lines (LF CR LF, CR CR LF and so on).
Bytes numberedFile(const Recipe& recipe) {
    std::mt19937 random(recipe.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static constexpr std::uint8_t controls[] = {0x00, 0x1A, 0x1B, 0x07, 0x08, 0x0C, 0x7F, 0xFF};
    static constexpr const char* ends[] = {"\r\n", "\n",     "\r",     "\n\r",   "\r\n", "\n",      "\r",
                                           "\n\r", "\n\r\n", "\r\r\n", "\r\n\r", "\n\n", "\r\n\r\n"};
    Bytes file;
    for (int number = 0; file.size() < recipe.size; ++number) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%05d:", number % 100000);
        file.insert(file.end(), prefix, prefix + 6);
        const int length = below(100) < recipe.longPercent ? recipe.longMin + below(recipe.longMax - recipe.longMin + 1)
                                                           : below(recipe.shortMax + 1);
        for (int i = 0; i < length; ++i) {
            const int roll = below(100);
            if (roll < recipe.tabPercent) file.push_back('\t');
            else if (roll < recipe.tabPercent + recipe.controlPercent) file.push_back(controls[below(8)]);
            else file.push_back(static_cast<std::uint8_t>(' ' + below(95)));
        }
        for (const char* e = ends[below(13)]; *e; ++e) file.push_back(static_cast<std::uint8_t>(*e));
    }
    return file;
}

// ---- Tiling ---------------------------------------------------------------------------

// One display line as forward decoding makes it from `start`: where it ends (after
// its line end, if it took one) and its text.
struct Piece {
    std::size_t end = 0;
    std::string text;
};

Piece forwardPiece(const Bytes& file, std::size_t start) {
    const storetest::Line line = storetest::referenceForwardAt(file, start);
    return {start + static_cast<std::size_t>(line.source), line.text};
}

// The file cut into runs of content bytes and runs of line-end bytes. For a run of
// line-end bytes, the number of line ends in it: CR LF and LF CR pair up, read from
// either side the count is the same, so it is fixed whichever decoder met them.
class FileShape {
public:
    explicit FileShape(const Bytes& file) : file(file) {
        for (std::size_t i = 0; i < file.size();) {
            std::size_t j = i;
            const bool ends = lineEndByte(file[i]);
            while (j < file.size() && lineEndByte(file[j]) == ends) ++j;
            Run run{i, j, 0, false, false};
            if (ends) {
                for (std::size_t k = i; k < j; ++run.lineEnds) k += (k + 1 < j && file[k + 1] != file[k]) ? 2 : 1;
            } else {
                // Forward decoding from the line's start: where it cuts, and whether its
                // last piece stops right before the line end.
                bool forwardCut = false;
                for (std::size_t p = i; p < j;) {
                    const Piece piece = forwardPiece(file, p);
                    if (piece.end < j) {
                        forwardCuts.insert(piece.end);
                        forwardCut = true;
                    }
                    if (piece.end == j && j < file.size()) run.forwardStopsBeforeEnd = true;
                    p = piece.end;
                }
                run.cuttable = forwardCut || j - i > backwardLimit;
            }
            runs.push_back(run);
            i = j;
        }
    }

    struct Run {
        std::size_t start, end;
        int lineEnds;
        bool cuttable;               // either decoder may show it in more than one piece
        bool forwardStopsBeforeEnd;  // its forward last piece leaves the line end to an empty line
    };

    [[nodiscard]] const Run& runAt(std::size_t offset) const {
        auto it =
            std::upper_bound(runs.begin(), runs.end(), offset, [](std::size_t o, const Run& r) { return o < r.end; });
        return *it;
    }
    [[nodiscard]] bool isForwardCut(std::size_t offset) const { return forwardCuts.count(offset) != 0; }

private:
    const Bytes& file;
    std::vector<Run> runs;
    std::set<std::size_t> forwardCuts;
};

// Whether the rows, in file order, are the display lines of the whole file as the two
// decoders may have made them between them. Each row is a piece: forward decoding
// from where the previous one ended, or a backward piece (at most 253 bytes, which
// begins at its line's start or 253 bytes before where it ends). A long line may be
// cut anywhere a decoder cuts; a line short of every limit only ever shows whole. A
// backward piece never follows a forward one in file order: backward loads place
// their lines in front of what the store holds, forward loads append after it.
::testing::AssertionResult tilesFile(const std::vector<Row>& rows, const Bytes& file) {
    const FileShape shape(file);
    struct State {
        std::size_t position;
        int blankRowsDue;  // the empty lines of a run of line ends still to come
        bool forwardOnly;
        auto operator<=>(const State&) const = default;
    };
    std::set<State> states{{0, 0, false}};
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        std::map<std::pair<std::size_t, int>, bool> next;  // -> whether a backward piece led there
        auto reach = [&](std::size_t position, int blanks, bool backward) {
            auto [it, added] = next.try_emplace({position, blanks}, backward);
            if (!added) it->second = it->second || backward;
        };
        // Past a piece whose content ends at `contentEnd` and which took the line end
        // there: the rest of the run's line ends are empty lines.
        auto afterContent = [&](std::size_t contentEnd, bool backward) {
            if (contentEnd == file.size()) {
                reach(contentEnd, 0, backward);
                return;
            }
            const FileShape::Run& ends = shape.runAt(contentEnd);
            reach(ends.end, ends.lineEnds - 1, backward);
        };
        for (const State& s : states) {
            if (s.blankRowsDue > 0) {
                if (row == blankRow) reach(s.position, s.blankRowsDue - 1, !s.forwardOnly);
                continue;
            }
            if (s.position >= file.size()) continue;
            const FileShape::Run& run = shape.runAt(s.position);
            if (lineEndByte(file[s.position])) {
                // An empty line left by a piece cut right before its line end. Only
                // forward decoding makes one (backward decoding gives the line end to
                // the piece before it), except at the start of the file.
                if (row == blankRow) reach(run.end, run.lineEnds - 1, s.position == 0 && !s.forwardOnly);
                continue;
            }
            const Piece forward = forwardPiece(file, s.position);
            if (rowOf(forward.text) == row) {
                if (forward.end > run.end) afterContent(run.end, false);
                else reach(forward.end, 0, false);
            }
            if (s.forwardOnly) continue;
            // Backward pieces beginning here: at the line's start, or 253 bytes before
            // their end.
            const std::size_t last = std::min(run.end, s.position + backwardLimit);
            const std::size_t first = s.position == run.start ? s.position + 1 : last;
            for (std::size_t c = first; c <= last; ++c) {
                if (s.position != run.start && c - s.position != backwardLimit) continue;
                const bool whole = c == run.end;
                if (!whole && !(run.cuttable && (run.end - run.start > backwardLimit || shape.isForwardCut(c))))
                    continue;
                const Bytes content(file.begin() + static_cast<std::ptrdiff_t>(s.position),
                                    file.begin() + static_cast<std::ptrdiff_t>(c));
                if (rowOf(expandAsBackward(content)) != row) continue;
                if (!whole) {
                    reach(c, 0, true);
                } else {
                    afterContent(c, true);
                    // The store began at the empty line that a forward cut right before
                    // the line end had made.
                    if (c < file.size() && run.forwardStopsBeforeEnd) reach(c, 0, true);
                }
            }
        }
        std::set<State> reached;
        for (const auto& [key, backward] : next) reached.insert({key.first, key.second, !backward});
        if (reached.empty()) {
            std::string where;
            for (const State& s : states) where += " " + std::to_string(s.position);
            return ::testing::AssertionFailure() << "row " << n << " of " << rows.size() << ", " << shown(row)
                                                 << ", is no display line of the file at offset" << where
                                                 << (n > 0 ? ", after " + shown(rows[n - 1]) : std::string());
        }
        states = std::move(reached);
    }
    for (const State& s : states)
        if (s.position == file.size() && s.blankRowsDue == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the " << rows.size() << " rows end at file offset "
                                         << states.begin()->position << " of " << file.size();
}

// Whether the rows are exactly the reference's lines.
::testing::AssertionResult sameRows(const std::vector<Row>& rows, const std::vector<Row>& reference) {
    for (std::size_t n = 0; n < std::min(rows.size(), reference.size()); ++n) {
        if (rows[n] != reference[n])
            return ::testing::AssertionFailure()
                   << "row " << n << " shows " << shown(rows[n]) << " where line " << n << " is " << shown(reference[n])
                   << (n > 0 ? ", after " + shown(rows[n - 1]) : std::string());
    }
    if (rows.size() != reference.size())
        return ::testing::AssertionFailure()
               << rows.size() << " rows met, the file has " << reference.size() << " display lines";
    return ::testing::AssertionSuccess();
}

using Check = std::function<::testing::AssertionResult(const std::vector<Row>&)>;

Check exactly(const std::vector<storetest::Line>& reference) {
    return [rows = rowsOf(reference)](const std::vector<Row>& met) { return sameRows(met, rows); };
}

Check tiling(const Bytes& file) {
    return [&file](const std::vector<Row>& met) { return tilesFile(met, file); };
}

// ---- Walks ----------------------------------------------------------------------------

// The pages of a walk, one per key, after the presses that found the file's edge and
// left the page as it was have been taken off; there must be at least one of those.
::testing::AssertionResult trimEdgePresses(std::vector<Page>& pages) {
    std::size_t still = 0;
    while (pages.size() > 1 && pages[pages.size() - 1] == pages[pages.size() - 2]) {
        pages.pop_back();
        ++still;
    }
    if (still == 0) return ::testing::AssertionFailure() << "the walk never stopped at the file's edge";
    return ::testing::AssertionSuccess();
}

// PgDn (down) or PgUp from the first page: each move shows the 23 lines next to the
// page, except the last, which stops at the file's edge after m lines and keeps
// 23 - m rows of the page before it. The rows of all pages in file order must pass
// the check for one such m.
::testing::AssertionResult pageWalkShows(std::vector<Page> pages, bool down, const Check& check) {
    if (auto stopped = trimEdgePresses(pages); !stopped) return stopped;
    if (pages.size() == 1) return check(std::vector<Row>(pages[0].begin(), pages[0].end()));
    if (!down) std::reverse(pages.begin(), pages.end());
    // In file order now; the short move is between the first two pages (up) or the
    // last two (down).
    const Page& edge = down ? pages.back() : pages.front();
    const Page& beside = down ? pages[pages.size() - 2] : pages[1];
    ::testing::AssertionResult firstFailure = ::testing::AssertionFailure() << "no page move fits: the last page "
                                                                               "shares no rows with the one before";
    bool failed = false;
    for (int m = 1; m <= pageRows; ++m) {
        const int kept = pageRows - m;
        const bool overlaps = down ? std::equal(edge.begin(), edge.begin() + kept, beside.begin() + m)
                                   : std::equal(edge.begin() + m, edge.end(), beside.begin());
        if (!overlaps) continue;
        std::vector<Row> rows;
        for (std::size_t k = 0; k < pages.size(); ++k) {
            const Page& page = pages[k];
            if (down && k + 1 == pages.size()) rows.insert(rows.end(), page.begin() + kept, page.end());
            else if (!down && k == 0) rows.insert(rows.end(), page.begin(), page.begin() + m);
            else rows.insert(rows.end(), page.begin(), page.end());
        }
        auto result = check(rows);
        if (result) return result;
        if (!failed)
            firstFailure = ::testing::AssertionFailure() << "last move of " << m << " lines: " << result.message();
        failed = true;
    }
    return firstFailure;
}

// Down (down) or Up from the first page: each key scrolls by one line, bringing one
// new row in, until the file's edge stops it.
::testing::AssertionResult lineWalkShows(std::vector<Page> pages, bool down, const Check& check) {
    if (auto stopped = trimEdgePresses(pages); !stopped) return stopped;
    std::vector<Row> rows(pages[0].begin(), pages[0].end());
    std::vector<Row> above;
    for (std::size_t k = 1; k < pages.size(); ++k) {
        const Page& before = pages[k - 1];
        const Page& after = pages[k];
        const bool scrolled = down ? std::equal(after.begin(), after.end() - 1, before.begin() + 1)
                                   : std::equal(after.begin() + 1, after.end(), before.begin());
        if (!scrolled)
            return ::testing::AssertionFailure() << "key " << k << " did not scroll by one line: row 1 shows "
                                                 << shown(after[0]) << ", before it " << shown(before[0]);
        if (down) rows.push_back(after.back());
        else above.push_back(after.front());
    }
    rows.insert(rows.begin(), above.rbegin(), above.rend());
    return check(rows);
}

// Runs qel-sim on the file with a dump before the first key and after every key;
// returns the pages of the dumps, and checks that every dump is a viewer page.
std::vector<Page> runWalk(const Bytes& file, const std::vector<std::string>& keys) {
    TempDir folder;
    folder.write("walk.txt", std::string(file.begin(), file.end()));
    std::string script = "snap";
    for (const std::string& key : keys) script += " " + key + " snap";
    folder.write("keys", script);
    const SimResult result = runSim({"walk.txt", "--keys-file", (folder.path() / "keys").string()}, folder.path());
    EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
    std::vector<Page> pages;
    for (const Dump& dump : result.dumps) {
        if (dump.status != "snap") continue;
        EXPECT_EQ(rowText(dump, 24).substr(0, 8), "Command:");
        pages.push_back(pageOf(dump));
    }
    EXPECT_EQ(pages.size(), keys.size() + 1);
    return pages;
}

std::vector<std::string> presses(const std::string& key, std::size_t count) {
    return std::vector<std::string>(count, key);
}

std::size_t pageMovesFor(std::size_t lines) { return (lines - pageRows + pageRows - 1) / pageRows; }

std::vector<Page> slice(const std::vector<Page>& pages, std::size_t from, std::size_t to) {
    return {pages.begin() + static_cast<std::ptrdiff_t>(from), pages.begin() + static_cast<std::ptrdiff_t>(to)};
}

// One file of a walk: its description, and how to make it: a numbered file from a
// recipe, or `count` uniform lines of `length` characters. It is made in the test,
// so that listing the tests makes no files.
struct WalkFile {
    const char* name;
    Recipe recipe;
    int count = 0, length = 0;

    [[nodiscard]] Bytes make() const {
        return count > 0 ? storetest::uniformLines(count, length) : numberedFile(recipe);
    }
};

WalkFile numbered(const char* name, const Recipe& recipe) { return {name, recipe}; }
WalkFile uniform(const char* name, int count, int length) { return {name, {}, count, length}; }

// A file's description, its words capitalised and joined, other characters dropped
// ("lines of exactly 253 characters" gives LinesOfExactly253Characters). GoogleTest
// numbers the cases and prints them so; ctest lists each case by this name.
void PrintTo(const WalkFile& f, std::ostream* out) {
    bool wordStart = true;
    for (const char* c = f.name; *c; ++c) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        if (alnum) *out << (wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c);
        wordStart = !alnum;
    }
}

// Every walk of this suite on one file: PgDn to the end and PgUp back, then End and
// PgUp to the start and PgDn back.
void pageThrough(const Bytes& file) {
    const auto forward = storetest::referenceForward(file);
    const auto backward = storetest::referenceBackward(file);
    const bool sameBothWays = storetest::textsOf(forward) == storetest::textsOf(backward);
    ASSERT_GT(forward.size(), 6u * pageRows);
    // Enough presses to cross the file whichever pieces its lines come in, and more.
    const std::size_t downs = pageMovesFor(forward.size()) + 2;
    const std::size_t ups = pageMovesFor(std::max(forward.size(), backward.size())) * 3 / 2 + 4;
    {
        SCOPED_TRACE("PgDn from the first page to the end, then PgUp to the start");
        std::vector<std::string> keys = presses("PgDn", downs);
        for (const auto& key : presses("PgUp", ups)) keys.push_back(key);
        const std::vector<Page> pages = runWalk(file, keys);
        ASSERT_EQ(pages.size(), downs + ups + 1);
        EXPECT_TRUE(pageWalkShows(slice(pages, 0, downs + 1), true, exactly(forward)));
        EXPECT_TRUE(
            pageWalkShows(slice(pages, downs, pages.size()), false, sameBothWays ? exactly(forward) : tiling(file)));
    }
    {
        SCOPED_TRACE("End, then PgUp to the start and PgDn to the end");
        std::vector<std::string> keys = {"End"};
        for (const auto& key : presses("PgUp", ups)) keys.push_back(key);
        for (const auto& key : presses("PgDn", ups)) keys.push_back(key);
        const std::vector<Page> pages = runWalk(file, keys);
        ASSERT_EQ(pages.size(), 2 * ups + 2);
        EXPECT_TRUE(pageWalkShows(slice(pages, 1, ups + 2), false, exactly(backward)));
        EXPECT_TRUE(
            pageWalkShows(slice(pages, ups + 1, pages.size()), true, sameBothWays ? exactly(forward) : tiling(file)));
    }
}

// Down to the end and Up back to the start, one line at a time.
void lineThrough(const Bytes& file) {
    const auto forward = storetest::referenceForward(file);
    const bool sameBothWays = storetest::textsOf(forward) == storetest::textsOf(storetest::referenceBackward(file));
    const std::size_t downs = forward.size() - pageRows + 2;
    const std::size_t ups = sameBothWays ? downs : downs * 3 / 2 + 4;
    std::vector<std::string> keys = presses("Down", downs);
    for (const auto& key : presses("Up", ups)) keys.push_back(key);
    const std::vector<Page> pages = runWalk(file, keys);
    ASSERT_EQ(pages.size(), downs + ups + 1);
    EXPECT_TRUE(lineWalkShows(slice(pages, 0, downs + 1), true, exactly(forward)));
    EXPECT_TRUE(
        lineWalkShows(slice(pages, downs, pages.size()), false, sameBothWays ? exactly(forward) : tiling(file)));
}

// ---- Tests ----------------------------------------------------------------------------

// Lines short of every limit read the same from either end, so every walk is
// compared exactly.
class ViewerWalkShortLines : public ::testing::TestWithParam<WalkFile> {};

TEST_P(ViewerWalkShortLines, PagesThroughEveryLineEnd) {
    const Bytes file = GetParam().make();
    ASSERT_EQ(storetest::textsOf(storetest::referenceForward(file)),
              storetest::textsOf(storetest::referenceBackward(file)));
    pageThrough(file);
}

const WalkFile shortLineFiles[] = {
    numbered("mixed line ends, tabs and control bytes", {1, 70'000, 60, 0, 254, 254, 8, 3}),
    numbered("many empty lines and tabs", {2, 45'000, 12, 0, 254, 254, 25, 0}),
    uniform("uniform lines of 200 characters", 250, 200),
    uniform("uniform lines of 250 characters", 180, 250),
};

INSTANTIATE_TEST_SUITE_P(Files, ViewerWalkShortLines, ::testing::ValuesIn(shortLineFiles));

class ViewerWalkLongLines : public ::testing::TestWithParam<WalkFile> {};

TEST_P(ViewerWalkLongLines, PagesThroughCutIntoDisplayLines) { pageThrough(GetParam().make()); }

const WalkFile longLineFiles[] = {
    numbered("lines of up to 900 bytes among short ones", {3, 90'000, 60, 20, 254, 900, 4, 2}),
    numbered("lines at the tab and length limits", {4, 60'000, 60, 60, 225, 250, 2, 0}),
    uniform("lines of exactly 253 characters", 220, 253),
    uniform("uniform lines of 300 characters", 200, 300),
    numbered("lines longer than a chunk", {7, 60'000, 30, 10, 5000, 20000, 3, 1}),
};

INSTANTIATE_TEST_SUITE_P(Files, ViewerWalkLongLines, ::testing::ValuesIn(longLineFiles));

class ViewerWalkByLines : public ::testing::TestWithParam<WalkFile> {};

TEST_P(ViewerWalkByLines, ScrollsThrough) { lineThrough(GetParam().make()); }

const WalkFile lineByLineFiles[] = {
    numbered("short lines of every line end", {5, 24'000, 120, 0, 254, 254, 8, 3}),
    uniform("uniform lines of 240 characters", 170, 240),
    numbered("long lines among short ones", {6, 28'000, 60, 15, 254, 700, 4, 2}),
};

INSTANTIATE_TEST_SUITE_P(Files, ViewerWalkByLines, ::testing::ValuesIn(lineByLineFiles));

}  // namespace
