// Reads that fail or come short: a file that shrank after it was listed, read
// errors, refused moves and an invalid handle. No byte that was not read may be
// decoded, and a step whose load finds no line fails and leaves everything as it
// was. Last, a file larger than 4 GiB, whose offsets need all 64 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/line_store.h"
#include "support/store_support.h"

namespace {

using store::StorePosition;
using namespace storetest;

TEST(StoreReads, FileThatShrankIsReadToItsNewEnd) {
    const Bytes file = generateFile({51, 30000});
    const Bytes remaining(file.begin(), file.begin() + 20000);
    OpenStore o(file);
    store::LineStore& s = o.store;
    o.file.readableSize = remaining.size();

    ASSERT_TRUE(s.readForward());
    std::vector<Line> lines;
    StorePosition p = s.firstPos;
    while (s.stepForward(p)) {
        const StorePosition stepped = s.previousRecord(p);
        lines.push_back({recordText(s, stepped), s.sourceCount(stepped)});
        ASSERT_TRUE(storeInvariantsHold(s));
    }
    // The lines are those of the bytes that are still there, the cut one included.
    EXPECT_EQ(lines, referenceForward(remaining));
    EXPECT_EQ(s.endOffset, remaining.size());
    EXPECT_EQ(p, s.endPos);

    // Further steps find nothing to load and change nothing.
    const StoreState before = stateOf(s, o.anchors);
    EXPECT_FALSE(s.stepForward(p));
    EXPECT_EQ(p, s.endPos);
    EXPECT_EQ(stateOf(s, o.anchors), before);
}

TEST(StoreReads, EndLoadOfAShrunkFileChangesNothing) {
    const Bytes file = generateFile({52, 30000});
    for (const std::uint64_t readable : {0u, 20000u, 25000u, 29999u}) {
        SCOPED_TRACE(readable);
        OpenStore o(file);
        store::LineStore& s = o.store;
        ASSERT_TRUE(s.readForward());
        o.file.readableSize = readable;  // shrank after the first load
        o.anchors.matchLine = s.firstPos;
        const StoreState before = stateOf(s, o.anchors);
        EXPECT_FALSE(s.loadEnd()) << "the bytes that came are not the file's last";
        EXPECT_EQ(stateOf(s, o.anchors), before);
    }
}

// A backward read that comes short delivers the front of the range asked for,
// which does not join the store: none of it may be decoded.
TEST(StoreReads, ShortBackwardReadDecodesNothing) {
    const Bytes file = generateFile({53, 100000});
    OpenStore o(file);
    store::LineStore& s = o.store;
    ASSERT_TRUE(s.loadEnd());
    StorePosition p = s.endPos;
    std::uint16_t index = store::wrap16(s.lineCount + 1);
    while (s.startOffset > 60000) {
        ASSERT_TRUE(s.stepBackward(p));
        index = store::wrap16(index + s.frontShift - 1);
    }
    p = s.firstPos;
    index = 1;
    o.anchors.topLine = p;
    o.anchors.topIndex = index;

    o.file.readableSize = s.startOffset - 100;
    const StoreState before = stateOf(s, o.anchors);
    EXPECT_FALSE(s.stepBackward(p));
    EXPECT_EQ(p, s.firstPos);
    EXPECT_EQ(stateOf(s, o.anchors), before);

    // Once the bytes are there again, the walk goes on to the file's start.
    o.file.readableSize = file.size();
    Walker walker(s, o.anchors, p, index);
    const std::vector<WalkedLine> up = walker.toStart();
    EXPECT_EQ(walker.position(), s.firstPos);
    EXPECT_EQ(s.startOffset, 0u);
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(up.front().offset, 0u);
}

TEST(StoreReads, FailedReadsAndMovesAddNoLine) {
    const Bytes file = generateFile({54, 50000});
    const struct {
        const char* name;
        bool failReads, failMoves, badHandle;
    } cases[] = {
        {"read error", true, false, false},
        {"refused move", false, true, false},
        {"invalid handle", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStore o(file);
        store::LineStore& s = o.store;
        const auto breakFile = [&](bool broken) {
            o.file.failReads = broken && c.failReads;
            o.file.failMoves = broken && c.failMoves;
            s.fileHandle = broken && c.badHandle ? platform::FileHandle{} : openHandle;
        };

        // The first load of a file that cannot be read leaves the store empty.
        breakFile(true);
        EXPECT_FALSE(s.readForward());
        EXPECT_EQ(s.lineCount, 0);
        EXPECT_EQ(s.endOffset, 0u);
        expectStoreInvariants(s);
        EXPECT_FALSE(s.loadEnd());
        EXPECT_EQ(s.lineCount, 0);

        // Mid-file, a step whose load fails leaves everything as it was, and a
        // direct forward load (the search's) reports that nothing moved.
        breakFile(false);
        ASSERT_TRUE(s.readForward());
        StorePosition p = s.endPos;
        breakFile(true);
        StoreState before = stateOf(s, o.anchors);
        EXPECT_FALSE(s.stepForward(p));
        EXPECT_EQ(p, s.endPos);
        EXPECT_EQ(stateOf(s, o.anchors), before);
        EXPECT_FALSE(s.loadForward());
        EXPECT_EQ(s.byteShift, 0);
        EXPECT_EQ(s.frontShift, 0);
        EXPECT_EQ(stateOf(s, o.anchors), before);

        // Once reads work again the walk goes on as if nothing had happened.
        breakFile(false);
        Walker down(s, o.anchors, s.firstPos, 1);
        EXPECT_EQ(asLines(down.toEnd()), referenceForward(file));

        // The same at the front after the end load.
        ASSERT_TRUE(s.loadEnd());
        p = s.firstPos;
        breakFile(true);
        before = stateOf(s, o.anchors);
        EXPECT_FALSE(s.stepBackward(p));
        EXPECT_EQ(p, s.firstPos);
        EXPECT_EQ(stateOf(s, o.anchors), before);
        breakFile(false);
        Walker up(s, o.anchors, s.endPos, store::wrap16(s.lineCount + 1));
        EXPECT_EQ(asLines(up.toStart()), referenceBackward(file));
    }
}

// A file of 4 GiB and a bit, ending in the middle of a line: the end load and a
// walk up across the 4 GiB mark keep exact 64-bit offsets.
TEST(StoreLargeFile, OffsetsBeyondFourGibibytes) {
    const std::string pattern = "0123456789 abcdefghij\tklmnopqrstuvwxyz ABCDEFGHIJKLMNOP\r\n";  // 58 bytes
    const std::uint64_t fourGiB = std::uint64_t{1} << 32;
    PatternReader file(pattern, fourGiB + 20011);
    store::ViewAnchors anchors;
    store::LineStore s(file, anchors);
    s.fileHandle = openHandle;
    s.fileSize = file.size;
    s.resetStore();

    ASSERT_TRUE(s.loadEnd());
    EXPECT_EQ(s.endOffset, file.size);
    EXPECT_GT(s.startOffset, fourGiB);
    ASSERT_TRUE(storeInvariantsHold(s));

    // Each line stepped onto is what its bytes decode to.
    StorePosition p = s.endPos;
    std::uint64_t offset = file.size;
    while (offset > fourGiB - 30000) {
        ASSERT_TRUE(s.stepBackward(p));
        offset -= s.sourceCount(p);
        Bytes content;
        for (std::uint64_t i = offset; i < offset + s.sourceCount(p); ++i)
            if (!lineEndByte(file.at(i))) content.push_back(file.at(i));
        ASSERT_EQ(recordText(s, p), expandAsBackward(content)) << "at offset " << offset;
        ASSERT_EQ(fileOffsetOf(s, p), offset);
    }
    EXPECT_LT(s.startOffset, fourGiB);
    ASSERT_TRUE(storeInvariantsHold(s));

    // And down again to the end, which is where the file ends.
    while (s.stepForward(p)) {
    }
    EXPECT_EQ(s.endOffset, file.size);
    ASSERT_TRUE(storeInvariantsHold(s));
}

}  // namespace
