// Walks through whole generated files: from the first load to the end and back, and
// from the end load to the start and back, checking after every load that the store
// holds, that the carried index is the position's ordinal, and that every display
// line of the file is met exactly once in each direction.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "store/line_store.h"
#include "support/store_support.h"

namespace {

using namespace storetest;

// Sizes around and across the 8192-byte chunk and the 16,384-byte store.
constexpr std::size_t chunkEdgeSizes[] = {1,     2,     100,   4095,  8191,  8192,  8193,  16383,
                                          16384, 16385, 24575, 24576, 24577, 40000, 100000};

struct WalkPlan {
    int fullCheckEvery = 1;
};

// Walks a file all four ways. Lines read straight from the start must be exactly
// the forward reference, and lines read straight up from the end exactly the
// backward reference; the walks that turn back mix lines of both decoders, so they
// must tile the file with lines that one decoder or the other makes of their bytes.
// When `sameBothWays` is set (lines short of every limit) all walks must show the
// reference texts exactly.
void walkAllWays(const Bytes& file, bool sameBothWays, WalkPlan plan = {}) {
    const std::vector<Line> forward = referenceForward(file);
    const std::vector<std::string> texts = textsOf(forward);
    OpenStore o(file);
    store::LineStore& s = o.store;

    if (file.empty()) {
        EXPECT_FALSE(s.readForward());
        EXPECT_FALSE(s.loadEnd());
        expectStoreInvariants(s);
        return;
    }
    ASSERT_TRUE(s.readForward());
    ASSERT_TRUE(storeInvariantsHold(s));
    {
        SCOPED_TRACE("down from the first load");
        Walker walker(s, o.anchors, s.firstPos, 1);
        const std::vector<WalkedLine> down = walker.toEnd(plan.fullCheckEvery);
        EXPECT_EQ(asLines(down), forward);
        EXPECT_TRUE(tilesFile(down, file));

        SCOPED_TRACE("and back up");
        const std::vector<WalkedLine> up = walker.toStart(plan.fullCheckEvery);
        EXPECT_TRUE(tilesFile(up, file));
        if (sameBothWays) {
            EXPECT_EQ(textsOf(asLines(up)), texts);
        }

        SCOPED_TRACE("and down again");
        const std::vector<WalkedLine> again = walker.toEnd(plan.fullCheckEvery);
        EXPECT_TRUE(tilesFile(again, file));
        if (sameBothWays) {
            EXPECT_EQ(textsOf(asLines(again)), texts);
        }
    }

    ASSERT_TRUE(s.loadEnd());
    ASSERT_TRUE(storeInvariantsHold(s));
    {
        SCOPED_TRACE("up from the end load");
        Walker walker(s, o.anchors, s.endPos, store::wrap16(s.lineCount + 1));
        const std::vector<WalkedLine> up = walker.toStart(plan.fullCheckEvery);
        EXPECT_EQ(asLines(up), referenceBackward(file));
        EXPECT_TRUE(tilesFile(up, file));
        if (sameBothWays) {
            EXPECT_EQ(textsOf(asLines(up)), texts);
        }

        SCOPED_TRACE("and back down");
        const std::vector<WalkedLine> down = walker.toEnd(plan.fullCheckEvery);
        EXPECT_TRUE(tilesFile(down, file));
        if (sameBothWays) {
            EXPECT_EQ(textsOf(asLines(down)), texts);
        }
    }
}

// The cases below are numbered by GoogleTest and printed by name; ctest lists each
// case by its printed name.

// A description's words capitalised and joined, other characters dropped ("lines of
// up to 260 bytes" gives LinesOfUpTo260Bytes).
std::string camelCase(const char* description) {
    std::string name;
    bool wordStart = true;
    for (const char* c = description; *c; ++c) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        if (alnum) name.push_back(wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c);
        wordStart = !alnum;
    }
    return name;
}

struct SizedFile {
    std::size_t size;
    std::uint32_t seed;
};

void PrintTo(const SizedFile& f, std::ostream* out) { *out << "Size" << f.size << "Seed" << f.seed; }

std::vector<SizedFile> chunkEdgeFiles(std::initializer_list<std::uint32_t> seeds) {
    std::vector<SizedFile> files;
    for (const std::size_t size : chunkEdgeSizes) {
        for (const std::uint32_t seed : seeds) files.push_back({size, seed});
    }
    return files;
}

class StoreWalkShortLines : public ::testing::TestWithParam<SizedFile> {};

TEST_P(StoreWalkShortLines, AroundChunkEdges) { walkAllWays(generateFile({GetParam().seed, GetParam().size}), true); }

INSTANTIATE_TEST_SUITE_P(Sizes, StoreWalkShortLines, ::testing::ValuesIn(chunkEdgeFiles({11u, 12u})));

TEST(StoreWalk, EmptyFile) { walkAllWays({}, true); }

class StoreWalkLongLinesAndTabs : public ::testing::TestWithParam<SizedFile> {};

TEST_P(StoreWalkLongLinesAndTabs, AroundChunkEdges) {
    walkAllWays(generateFile({GetParam().seed, GetParam().size, 700, 12, 3}), false);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoreWalkLongLinesAndTabs, ::testing::ValuesIn(chunkEdgeFiles({21u})));

struct LimitCase {
    const char* name;
    FileRecipe recipe;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << camelCase(c.name); }

class StoreWalkNearTheLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(StoreWalkNearTheLimits, Lines) {
    SCOPED_TRACE(GetParam().name);
    walkAllWays(generateFile(GetParam().recipe), false);
}

constexpr LimitCase limitCases[] = {
    {"lines of up to 260 bytes, tabs now and then", {31, 60000, 260, 4, 2}},
    {"tab-heavy lines that end at tabs", {32, 60000, 300, 45, 0}},
    {"lines much longer than a chunk", {33, 60000, 20000, 5, 5}},
    {"only line ends and tabs", {34, 30000, 3, 60, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StoreWalkNearTheLimits, ::testing::ValuesIn(limitCases));

TEST(StoreWalk, SeveralMegabytes) {
    {
        SCOPED_TRACE("short lines");
        walkAllWays(generateFile({41, 3'000'000}), true, {997});
    }
    {
        SCOPED_TRACE("long lines and tabs");
        walkAllWays(generateFile({42, 2'000'000, 600, 15, 3}), false, {997});
    }
}

}  // namespace
