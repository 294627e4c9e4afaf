// The store's records and its loads: record packing and the plain walk, reset,
// adding lines at both ends, the first load, steps at the ends of the file, the
// forward, backward and end loads with their anchor corrections and the index rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "store/line_store.h"
#include "support/store_support.h"

namespace {

using store::StorePosition;
using namespace storetest;

// Stands in for a decoder by filling the buffer directly. The source count is given apart from the
// text, so a test can pack counts that don't match its characters. Text longer than 255 characters
// would wrap in the one-byte length.
void setLine(store::LineBuffer& buffer, const std::string& characters, std::uint8_t source) {
    std::copy(characters.begin(), characters.end(), buffer.characters.begin());
    buffer.lineLength = static_cast<std::uint8_t>(characters.size());
    buffer.sourceCount = source;
}

TEST(LineStoreRecords, AppendPacksRecordsThatWalkBothWays) {
    OpenStore o("");
    store::LineStore& s = o.store;
    // A marker value: appending must leave it alone, whereas prependLine raises it.
    o.anchors.topIndex = 7;

    // The three records begin at 0, 3 and 261 and end at 268, so the walks below cross both the
    // short form of an empty line and the form that holds characters.
    setLine(s.lineBuffer, "", 2);
    s.appendLine();
    setLine(s.lineBuffer, std::string(254, 'x'), 255);
    s.appendLine();
    setLine(s.lineBuffer, "abc", 5);
    s.appendLine();

    // An empty line takes 3 bytes, a line of 254 characters 258.
    EXPECT_EQ(s.endPos, StorePosition{3 + 258 + 7});
    EXPECT_EQ(s.bytesUsed, 268);
    EXPECT_EQ(s.lineCount, 3);
    // An empty line is stored as length, source count, length. With no characters between them,
    // the source count is stored once, which makes 3 bytes instead of the usual 4 around the text.
    EXPECT_EQ(std::vector<std::uint8_t>(s.area.begin(), s.area.begin() + 3), (std::vector<std::uint8_t>{0, 2, 0}));
    // A record with text is framed the same way from both ends: length and source count in front,
    // source count and length behind. For 254 characters from offset 3, the closing pair lies at 3
    // + 2 + 254 = 259 and 260.
    EXPECT_EQ(s.area[3], 254);
    EXPECT_EQ(s.area[4], 255);
    EXPECT_EQ(s.area[3 + 256], 255);
    EXPECT_EQ(s.area[3 + 257], 254);
    EXPECT_EQ(recordText(s, {261}), "abc");
    EXPECT_EQ(s.sourceCount({261}), 5);

    EXPECT_EQ(s.nextRecord({0}), StorePosition{3});
    EXPECT_EQ(s.nextRecord({3}), StorePosition{261});
    EXPECT_EQ(s.nextRecord({261}), s.endPos);
    // The length that closes each record lets the walk go backward: the byte before 268 is 3, so
    // the record takes 3 + 4 = 7 bytes and begins at 261.
    EXPECT_EQ(s.previousRecord(s.endPos), StorePosition{261});
    EXPECT_EQ(s.previousRecord({261}), StorePosition{3});
    EXPECT_EQ(s.previousRecord({3}), StorePosition{0});

    // Appending changes no index.
    EXPECT_EQ(o.anchors.topIndex, 7);
    EXPECT_EQ(s.frontShift, 0);
}

TEST(LineStoreRecords, PrependRaisesTheIndicesAndKeepsFileOrder) {
    OpenStore o("");
    store::LineStore& s = o.store;
    // An empty store has to sit at the area's end before prepending, because each record is placed
    // below firstPos and needs the room there.
    s.firstPos = s.endPos = store::areaEnd;
    o.anchors.topIndex = 7;
    o.anchors.matchLine = store::areaEnd;
    o.anchors.matchIndex = 4;

    // prependLine takes its characters last to first, as a backward decoder finds them, and stores
    // them in reading order. The line prepended first, "cba", ends up last in the store as "abc".
    for (const char* reversed : {"cba", "", "zyx"}) {
        setLine(s.lineBuffer, reversed, 4);
        s.prependLine();
    }

    // Every line put in front moves the lines already counted one place on: 7 becomes 10 and the
    // match's 4 becomes 7. frontShift reports the same 3 to callers that keep an index of their
    // own.
    EXPECT_EQ(o.anchors.topIndex, 10);
    EXPECT_EQ(o.anchors.matchIndex, 7);
    EXPECT_EQ(s.frontShift, 3);
    EXPECT_EQ(s.lineCount, 3);
    EXPECT_EQ(s.bytesUsed, 7 + 3 + 7);
    EXPECT_EQ(s.firstPos, StorePosition{store::storeAreaSize - 17});
    StorePosition p = s.firstPos;
    EXPECT_EQ(recordText(s, p), "xyz");
    p = s.nextRecord(p);
    EXPECT_EQ(recordText(s, p), "");
    p = s.nextRecord(p);
    EXPECT_EQ(recordText(s, p), "abc");
    EXPECT_EQ(s.nextRecord(p), s.endPos);
}

TEST(LineStoreRecords, ResetEmptiesTheStoreAndKeepsTheMatch) {
    // The file is larger than one chunk, so after the end load the positions, counts and start
    // offset all differ from their reset values, and the checks below can't pass on leftovers.
    OpenStore o(uniformLines(300, 40));
    ASSERT_TRUE(o.store.readForward());
    ASSERT_TRUE(o.store.loadEnd());
    // The match is set after the loads because loadEnd forgets any match.
    o.anchors.matchLine = o.store.firstPos;
    o.anchors.matchIndex = 1;

    o.store.resetStore();

    EXPECT_EQ(o.store.firstPos, store::areaStart);
    EXPECT_EQ(o.store.endPos, store::areaStart);
    EXPECT_EQ(o.anchors.topLine, store::areaStart);
    EXPECT_EQ(o.anchors.belowLine, store::areaStart);
    EXPECT_EQ(o.store.lineCount, 0);
    EXPECT_EQ(o.store.bytesUsed, 0);
    EXPECT_EQ(o.anchors.topIndex, 1);
    EXPECT_EQ(o.store.startOffset, 0u);
    EXPECT_EQ(o.store.endOffset, 0u);
    EXPECT_TRUE(o.anchors.hasMatch()) << "the caller clears the match itself";
}

TEST(LineStoreFirstLoad, ChunkSizesAroundTheEdgeOfTheFile) {
    const struct {
        const char* name;
        std::size_t size;
        bool edge;
    } cases[] = {
        {"a small file is read whole", 5000, true},
        {"a rest of exactly one chunk is the last chunk", 8192, true},
        {"one byte more is not", 8193, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines of 1 to 7 characters, so that the file's size cuts its last line short.
        Bytes file;
        // Seven lines of 2 to 8 bytes repeat every 35 bytes. A size of 5000 is 142 rounds and 30
        // bytes, so the last line keeps only 3 of its 8 bytes.
        for (int n = 0; file.size() < c.size; ++n) {
            for (int i = 0; i <= n % 7; ++i) file.push_back(static_cast<std::uint8_t>('a' + i));
            file.push_back('\n');
        }
        file.resize(c.size);
        OpenStore o(file);
        ASSERT_TRUE(o.store.readForward());
        EXPECT_EQ(o.store.edgeChunk, c.edge);
        EXPECT_EQ(o.store.chunkLength, std::min<std::size_t>(c.size, 8192));
        EXPECT_EQ(o.file.reads, 1);
        expectStoreInvariants(o.store);
        if (c.edge) {
            // The whole file, its last line without a line end included.
            EXPECT_EQ(o.store.endOffset, c.size);
            EXPECT_EQ(o.store.lineCount, referenceForward(file).size());
        } else {
            // The line that the chunk cuts is left for the next load.
            EXPECT_LT(o.store.endOffset, 8192u);
            // No line here is longer than 8 bytes, so less than that can be left over. At 8193 the
            // chunk ends with the LF of a two-byte line at 8190; a CR could follow it, so that
            // line waits and endOffset is 8190.
            EXPECT_GT(o.store.endOffset, 8192u - 8);
        }
    }
}

TEST(LineStoreFirstLoad, StoreFullOfTabsFillsBeforeTheChunkEnds) {
    // Lines of 30 tabs take 244 bytes of store for 31 bytes of file.
    Bytes file;
    while (file.size() < 6000) {
        file.insert(file.end(), 30, '\t');
        file.push_back('\n');
    }
    OpenStore o(file);
    ASSERT_TRUE(o.store.readForward());
    EXPECT_TRUE(o.store.edgeChunk);
    // The chunk reaches the file's end but the store doesn't: decoding stopped for lack of room,
    // so edgeChunk alone doesn't mean that every line is stored.
    EXPECT_LT(o.store.endOffset, o.store.fileSize);
    EXPECT_LT(store::storeAreaSize - o.store.endPos.offset, store::forwardRoom);
    expectStoreInvariants(o.store);

    // Stepping on reads the rest of this one-chunk file.
    Walker walker(o.store, o.anchors, o.store.firstPos, 1);
    EXPECT_EQ(asLines(walker.toEnd()), referenceForward(file));
}

TEST(LineStoreSteps, AtTheEndsOfTheFileNothingChanges) {
    OpenStore o(uniformLines(40, 20));  // fits one chunk: the store holds the whole file
    store::LineStore& s = o.store;
    ASSERT_TRUE(s.readForward());
    const int reads = o.file.reads;

    StorePosition last = s.previousRecord(s.endPos);
    ASSERT_TRUE(s.stepForward(last));
    EXPECT_EQ(last, s.endPos) << "the step from the last stored line gives endPos";
    EXPECT_EQ(o.file.reads, reads) << "without loading";

    const StoreState before = stateOf(s, o.anchors);
    StorePosition p = s.endPos;
    // A stale value, to show that even a step that fails sets frontShift to 0. Callers correct
    // their index by it after a step, and an old shift would be applied twice.
    s.frontShift = 9;
    EXPECT_FALSE(s.stepForward(p));
    EXPECT_EQ(p, s.endPos);
    EXPECT_EQ(s.frontShift, 0);
    EXPECT_EQ(stateOf(s, o.anchors), before);

    p = s.firstPos;
    EXPECT_FALSE(s.stepBackward(p));
    EXPECT_EQ(p, s.firstPos);
    EXPECT_EQ(stateOf(s, o.anchors), before);
    EXPECT_EQ(o.file.reads, reads);
}

// Lines of 135 characters and CR LF make records of 139 bytes, 30 of which begin in
// the area's first 4096 bytes.
TEST(LineStoreForwardLoad, DiscardsTheFrontAndCorrectsTheAnchors) {
    const Bytes file = uniformLines(200, 135);
    const std::vector<Line> lines = referenceForward(file);
    for (const int matchOn : {10, 40}) {
        SCOPED_TRACE(matchOn);
        OpenStore o(file);
        store::LineStore& s = o.store;
        ASSERT_TRUE(s.readForward());
        // A line takes 137 bytes of file, so a chunk of 8192 holds 59 whole ones, 8083 bytes; the
        // rest is the start of the 60th.
        ASSERT_EQ(s.lineCount, 59);

        StorePosition p = s.firstPos;
        std::uint16_t index = 1;
        while (p != s.endPos) {
            ASSERT_TRUE(s.stepForward(p));
            ++index;
        }
        // Indices count from 1 and firstPos is at offset 0, so the line with index n begins at (n
        // - 1) * 139. Index 10 lies among the 30 records to be discarded, index 40 behind them.
        o.anchors.matchLine = {static_cast<std::uint16_t>((matchOn - 1) * 139)};
        o.anchors.matchIndex = static_cast<std::uint16_t>(matchOn);
        o.anchors.topLine = {44 * 139};
        o.anchors.topIndex = 45;
        o.anchors.belowLine = s.endPos;

        // With p at endPos, this step must load first: 30 records leave the front, the others move
        // down by 4170 bytes, new lines are appended, and p then passes the first of them.
        ASSERT_TRUE(s.stepForward(p));
        index = store::wrap16(index - s.frontShift + 1);

        EXPECT_EQ(s.frontShift, 30);
        EXPECT_EQ(s.byteShift, 30 * 139);
        EXPECT_EQ(s.startOffset, 30u * 137);
        EXPECT_EQ(index, 31) << "index 60 of the old endPos, less 30 discarded, plus the step";
        EXPECT_EQ(ordinalOf(s, p), index);
        EXPECT_EQ(recordText(s, s.previousRecord(p)), lines[59].text);
        EXPECT_EQ(o.anchors.topIndex, 15);
        EXPECT_EQ(recordText(s, o.anchors.topLine), lines[44].text);
        EXPECT_EQ(o.anchors.belowLine, s.previousRecord(p)) << "the old endPos is the first line loaded";
        if (matchOn <= 30) {
            EXPECT_FALSE(o.anchors.hasMatch()) << "a discarded match line is forgotten";
        } else {
            EXPECT_EQ(o.anchors.matchIndex, matchOn - 30);
            EXPECT_EQ(recordText(s, o.anchors.matchLine), lines[static_cast<std::size_t>(matchOn - 1)].text);
        }
        expectStoreInvariants(s);
        EXPECT_TRUE(anchorsHold(s, o.anchors));
    }
}

TEST(LineStoreBackwardLoad, DiscardsTheBackAndRaisesTheIndices) {
    const Bytes file = uniformLines(200, 135);  // 27,400 bytes
    const std::vector<Line> lines = referenceForward(file);
    for (const int matchOn : {5, 40}) {
        SCOPED_TRACE(matchOn);
        OpenStore o(file);
        store::LineStore& s = o.store;
        ASSERT_TRUE(s.loadEnd());
        ASSERT_EQ(s.lineCount, 59);  // the last 8192 bytes hold 59 whole lines
        const int first = 200 - 59;  // the file's line at firstPos, counted from 0

        const auto at = [&](int index) {
            return StorePosition{static_cast<std::uint16_t>(s.firstPos.offset + (index - 1) * 139)};
        };
        o.anchors.matchLine = at(matchOn);
        o.anchors.matchIndex = static_cast<std::uint16_t>(matchOn);
        o.anchors.topLine = at(3);
        o.anchors.topIndex = 3;
        // The page is put among the first 29 records, which stay when the back is discarded. Its
        // anchors therefore only move, and their lines can be compared afterwards.
        o.anchors.belowLine = at(26);

        StorePosition p = s.firstPos;
        ASSERT_TRUE(s.stepBackward(p));
        // A backward load adds lines in front, so the shift is added here, where a forward step
        // subtracts it. The step itself takes one off: 1 + 59 - 1 = 59.
        const std::uint16_t index = store::wrap16(1 + s.frontShift - 1);

        // Records ending in the area's last 4096 bytes go: 30 of the 59.
        EXPECT_EQ(s.endOffset, 27400u - 30 * 137);
        EXPECT_EQ(s.frontShift, 59) << "a whole chunk of lines placed at the front";
        EXPECT_EQ(index, 59);
        EXPECT_EQ(ordinalOf(s, p), index);
        EXPECT_EQ(recordText(s, p), lines[static_cast<std::size_t>(first - 1)].text);
        EXPECT_EQ(o.anchors.topIndex, 3 + 59);
        EXPECT_EQ(recordText(s, o.anchors.topLine), lines[static_cast<std::size_t>(first + 2)].text);
        EXPECT_EQ(recordText(s, o.anchors.belowLine), lines[static_cast<std::size_t>(first + 25)].text);
        // Of 59 records 30 go, so indices 1 to 29 survive: a match on 5 becomes 64, and one on 40
        // is lost.
        if (matchOn > 29) {
            EXPECT_FALSE(o.anchors.hasMatch());
        } else {
            EXPECT_EQ(o.anchors.matchIndex, matchOn + 59);
            EXPECT_EQ(recordText(s, o.anchors.matchLine), lines[static_cast<std::size_t>(first + matchOn - 1)].text);
        }
        expectStoreInvariants(s);
        EXPECT_TRUE(anchorsHold(s, o.anchors));
    }
}

TEST(LineStoreEndLoad, ReadsTheLastChunkAndEndsWithTheLastLine) {
    const struct {
        std::size_t size;
        std::uint64_t readFrom;
        std::uint16_t readCount;
    } cases[] = {{5000, 0, 5000}, {100000, 91808, 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes file = generateFile({7, c.size});
        // Lines decoded from the end can be cut in other places than lines decoded from the start,
        // so the expected lines must come from the backward reference.
        const std::vector<Line> lines = referenceBackward(file);
        OpenStore o(file);
        store::LineStore& s = o.store;
        ASSERT_TRUE(s.readForward());
        o.anchors.matchLine = s.firstPos;

        ASSERT_TRUE(s.loadEnd());

        EXPECT_EQ(o.file.lastReadOffset, c.readFrom);
        EXPECT_EQ(o.file.lastReadCount, c.readCount);
        // For an end load the edge is the file's start: the flag is set when the chunk reaches
        // back to offset 0, as with 5000 bytes but not with 100000.
        EXPECT_EQ(s.edgeChunk, c.size <= 8192);
        EXPECT_EQ(s.endOffset, c.size);
        EXPECT_EQ(s.endPos, store::areaEnd);
        EXPECT_EQ(recordText(s, s.previousRecord(s.endPos)), lines.back().text);
        EXPECT_FALSE(o.anchors.hasMatch());
        // No page is chosen yet. topLine is left just past the last line, with the index that
        // belongs there, so a caller can walk back from it to place the last page.
        EXPECT_EQ(o.anchors.topLine, s.endPos);
        EXPECT_EQ(o.anchors.topIndex, s.lineCount + 1);
        if (c.size <= 8192) {
            EXPECT_EQ(s.startOffset, 0u);
        }
        expectStoreInvariants(s);
    }
}

TEST(LineStoreEndLoad, UpToALoneLineFeedThatStartsTheFile) {
    Bytes file = bytesOf("\n");
    const Bytes rest = generateFile({3, 20000});
    file.insert(file.end(), rest.begin(), rest.end());
    OpenStore o(file);
    ASSERT_TRUE(o.store.loadEnd());
    // endPos counts as one place past the last line, hence lineCount + 1. Starting there, the walk
    // must arrive at exactly 1, which shows that the index stayed right through every load on the
    // way.
    Walker walker(o.store, o.anchors, o.store.endPos, static_cast<std::uint16_t>(o.store.lineCount + 1));
    const std::vector<WalkedLine> lines = walker.toStart();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "");
    // The first line is the single LF with nothing before it to pair with, so it must come out as
    // an empty line of one byte.
    EXPECT_EQ(lines.front().source, 1);
    EXPECT_EQ(walker.position(), o.store.firstPos);
    EXPECT_EQ(walker.positionIndex(), 1);
    EXPECT_TRUE(tilesFile(lines, file));
}

}  // namespace
