// The store under the viewer's own moves: the page's lines survive the loads that
// single-line moves and page draws set off, even when lines are so long that a
// fixed 4 KB discard would reach the page; a search that walks far ahead of the
// page still gets room; and the bounded walk back of the last page stops at
// firstPos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/line_store.h"
#include "support/store_support.h"

namespace {

using store::StorePosition;
using namespace storetest;

constexpr int pageRows = 23;

// The viewer's single-line moves and page draw, reduced to their use of the store.
struct PageViewer {
    store::LineStore& s;
    store::ViewAnchors& a;

    // The page's first line, counted from 0 in the file.
    int topLineOfFile = 0;

    void drawPage(StorePosition p) {
        a.topLine = p;
        for (int row = 0; row < pageRows; ++row)
            if (!s.stepForward(p)) break;
        a.belowLine = p;
    }

    bool lineDown() {
        StorePosition probe = a.belowLine;  // makes sure the line at belowLine is stored
        if (!s.stepForward(probe)) return false;
        EXPECT_TRUE(s.stepForward(a.belowLine));
        EXPECT_EQ(s.frontShift, 0) << "the page's lines are in the store: no load";
        EXPECT_TRUE(s.stepForward(a.topLine));
        a.topIndex = store::wrap16(a.topIndex + 1);
        ++topLineOfFile;
        return true;
    }

    bool lineUp() {
        StorePosition probe = a.topLine;  // makes sure the line before topLine is stored
        if (!s.stepBackward(probe)) return false;
        StorePosition p = a.topLine;
        EXPECT_TRUE(s.stepBackward(p));
        EXPECT_EQ(s.frontShift, 0);
        a.topLine = p;
        EXPECT_TRUE(s.stepBackward(a.belowLine));
        a.topIndex = store::wrap16(a.topIndex - 1);
        --topLineOfFile;
        return true;
    }

    // The texts from topLine up to belowLine, by the plain record walk, as the page
    // draw and the printer echo read them.
    std::vector<std::string> page() const {
        std::vector<std::string> texts;
        for (StorePosition p = a.topLine; p < a.belowLine && texts.size() <= pageRows; p = s.nextRecord(p))
            texts.push_back(recordText(s, p));
        return texts;
    }
};

::testing::AssertionResult pageShows(const PageViewer& v, const std::vector<std::string>& lines) {
    const auto first = lines.begin() + v.topLineOfFile;
    const std::vector<std::string> expected(first, first + pageRows);
    if (v.page() != expected)
        return ::testing::AssertionFailure() << "the page from file line " << v.topLineOfFile << " lost its lines";
    const std::string anchors = checkAnchors(v.s, v.a);
    if (!anchors.empty()) return ::testing::AssertionFailure() << anchors;
    return ::testing::AssertionSuccess();
}

// Uniform lines of these lengths would lose the page to a fixed discard: from 173
// characters on the forward load after the first load takes topLine, and the
// backward load after the end load takes belowLine and the page's last lines.
constexpr int longLineLengths[] = {120, 173, 182, 200, 230, 252};

TEST(StorePage, LineDownThroughTheFileKeepsThePage) {
    for (const int length : longLineLengths) {
        SCOPED_TRACE("lines of " + std::to_string(length));
        const Bytes file = uniformLines(300, length);
        const std::vector<std::string> lines = textsOf(referenceForward(file));
        OpenStore o(file);
        PageViewer v{o.store, o.anchors};
        ASSERT_TRUE(o.store.readForward());
        v.drawPage(o.store.firstPos);

        while (v.lineDown()) ASSERT_TRUE(pageShows(v, lines));
        EXPECT_EQ(v.topLineOfFile, 300 - pageRows) << "down to the last page";
        while (v.lineUp()) ASSERT_TRUE(pageShows(v, lines));
        EXPECT_EQ(v.topLineOfFile, 0) << "and up to the first";
        expectStoreInvariants(o.store);
    }
}

TEST(StorePage, LineUpFromTheEndLoadKeepsThePage) {
    for (const int length : longLineLengths) {
        SCOPED_TRACE("lines of " + std::to_string(length));
        const Bytes file = uniformLines(300, length);
        const std::vector<std::string> lines = textsOf(referenceForward(file));
        OpenStore o(file);
        PageViewer v{o.store, o.anchors};
        ASSERT_TRUE(o.store.loadEnd());
        // The last page, as the viewer sets it after the end load.
        StorePosition p = o.store.endPos;
        ASSERT_EQ(o.store.walkBack(p, pageRows), pageRows);
        o.anchors.topLine = p;
        o.anchors.topIndex = store::wrap16(o.store.lineCount - pageRows + 1);
        o.anchors.belowLine = o.store.endPos;
        v.topLineOfFile = 300 - pageRows;
        ASSERT_TRUE(pageShows(v, lines));

        while (v.lineUp()) ASSERT_TRUE(pageShows(v, lines));
        EXPECT_EQ(v.topLineOfFile, 0);
        while (v.lineDown()) ASSERT_TRUE(pageShows(v, lines));
        EXPECT_EQ(v.topLineOfFile, 300 - pageRows);
        expectStoreInvariants(o.store);
    }
}

// A search walks far ahead of the page, so keeping the page cannot be allowed to
// starve the loads: the walk must get room and reach the file's end. The match is
// then placed as the search does, nine lines below topLine, with the page drawn
// from there through a load.
TEST(StorePage, SearchWalkAheadOfThePageStillLoads) {
    const Bytes file = uniformLines(400, 200);
    const std::vector<std::string> lines = textsOf(referenceForward(file));
    for (const int matchLine : {150, 390}) {
        SCOPED_TRACE(matchLine);
        OpenStore o(file);
        store::LineStore& s = o.store;
        PageViewer v{s, o.anchors};
        ASSERT_TRUE(s.readForward());
        v.drawPage(s.firstPos);

        // The walk: from topLine to the line that matches, loading as it goes.
        StorePosition p = o.anchors.topLine;
        std::uint16_t index = o.anchors.topIndex;
        for (int line = 0; line < matchLine; ++line) {
            ASSERT_TRUE(s.stepForward(p)) << "the walk found no room at line " << line;
            index = store::wrap16(index - s.frontShift + 1);
        }
        ASSERT_TRUE(anchorsHold(s, o.anchors)) << "a page anchor left behind is still a position of the store";
        ASSERT_EQ(recordText(s, p), lines[static_cast<std::size_t>(matchLine)]);
        o.anchors.matchLine = p;
        o.anchors.matchIndex = index;

        // The placement: nine lines up, then 23 down (which may load), else the last page.
        for (int up = 0; up < 9; ++up) {
            ASSERT_TRUE(s.stepBackward(p));
            index = store::wrap16(index + s.frontShift - 1);
        }
        o.anchors.topLine = p;
        o.anchors.topIndex = index;
        v.topLineOfFile = matchLine - 9;
        int down = 0;
        for (; down < pageRows && s.stepForward(p); ++down) index = store::wrap16(index - s.frontShift + 1);
        if (down < pageRows) {
            for (int up = 0; up < pageRows; ++up) {
                ASSERT_TRUE(s.stepBackward(p));
                index = store::wrap16(index + s.frontShift - 1);
            }
            o.anchors.topLine = p;
            o.anchors.topIndex = index;
            v.topLineOfFile = 400 - pageRows;
        }
        v.drawPage(o.anchors.topLine);
        ASSERT_TRUE(pageShows(v, lines));
        ASSERT_TRUE(o.anchors.hasMatch());
        EXPECT_EQ(recordText(s, o.anchors.matchLine), lines[static_cast<std::size_t>(matchLine)]);
        expectStoreInvariants(s);
    }
}

// Twelve lines of exactly 253 characters: forward decoding makes 24 display lines of
// them (each line end becomes an empty line), so the file does not fit on one page,
// but the end load makes only 12.
TEST(StoreWalkBack, LastPageStopsAtFirstPos) {
    Bytes file;
    for (int n = 0; n < 12; ++n) {
        const Bytes line = uniformLines(1, 253);
        file.insert(file.end(), line.begin(), line.end());
    }
    OpenStore o(file);
    store::LineStore& s = o.store;
    ASSERT_TRUE(s.readForward());
    ASSERT_EQ(s.lineCount, 24);
    ASSERT_TRUE(s.loadEnd());
    ASSERT_EQ(s.lineCount, 12);

    StorePosition p = s.endPos;
    EXPECT_EQ(s.walkBack(p, pageRows), 12);
    EXPECT_EQ(p, s.firstPos);
    EXPECT_EQ(s.walkBack(p, pageRows), 0) << "nothing before firstPos";
    EXPECT_EQ(p, s.firstPos);

    // With enough lines the walk goes the whole way.
    OpenStore many(uniformLines(100, 10));
    ASSERT_TRUE(many.store.readForward());
    StorePosition q = many.store.endPos;
    EXPECT_EQ(many.store.walkBack(q, pageRows), pageRows);
    EXPECT_EQ(ordinalOf(many.store, q), 100 - pageRows + 1);
}

}  // namespace
