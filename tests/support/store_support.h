// Helpers for the store's GoogleTest suites and the viewer scenarios that walk a store:
// a store over an in-memory file, the invariant check as a GoogleTest assertion,
// independent whole-file references of what the display lines of a file are,
// generated files, and walks that step through a whole file while checking the store
// after every load.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "store/line_store.h"
#include "store/view_anchors.h"
#include "testing/memory_file.h"
#include "testing/store_check.h"

namespace storetest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---- Store and invariants --------------------------------------------------------

// A LineStore over an in-memory file, reset and ready for its first load.
struct OpenStore {
    explicit OpenStore(Bytes content) : file(std::move(content)) {
        store.fileHandle = openHandle;
        store.fileSize = file.bytes.size();
        store.resetStore();
    }
    explicit OpenStore(std::string_view content) : OpenStore(bytesOf(content)) {}

    MemoryReader file;
    store::ViewAnchors anchors;
    store::LineStore store{file, anchors};
};

inline ::testing::AssertionResult storeInvariantsHold(const store::LineStore& s) {
    const std::string fault = checkStore(s);
    if (fault.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
}

inline void expectStoreInvariants(const store::LineStore& s) { EXPECT_TRUE(storeInvariantsHold(s)); }

inline ::testing::AssertionResult anchorsHold(const store::LineStore& s, const store::ViewAnchors& a) {
    const std::string fault = checkAnchors(s, a);
    if (fault.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
}

inline std::string recordText(const store::LineStore& s, store::StorePosition p) {
    return std::string(reinterpret_cast<const char*>(s.lineCharacters(p)), s.lineLength(p));
}

// ---- Display lines ------------------------------------------------------------------

struct Line {
    std::string text;
    int source = 0;
    bool operator==(const Line&) const = default;
};

inline void PrintTo(const Line& line, std::ostream* os) {
    *os << "{\"";
    for (unsigned char c : line.text) {
        if (c >= 0x20 && c < 0x7F) *os << c;
        else *os << "\\x" << std::hex << int(c) << std::dec;
    }
    *os << "\" (" << line.text.size() << "), " << line.source << "}";
}

// What a decoder made of a chunk: its lines in file order, and where the first call
// that gave no line left the read position.
struct Decoded {
    std::vector<Line> lines;
    std::uint16_t readPosition = 0;
    bool operator==(const Decoded&) const = default;
};

inline void PrintTo(const Decoded& d, std::ostream* os) {
    *os << "lines:";
    for (const auto& line : d.lines) {
        *os << " ";
        PrintTo(line, os);
    }
    *os << " stopped at " << d.readPosition;
}

inline bool lineEndByte(std::uint8_t b) { return b == '\r' || b == '\n'; }

// Tabs of a line's bytes as forward decoding expands them: every tab, since a tab
// past column 245 would have started the next line.
inline std::string expandAsForward(const Bytes& content) {
    std::string text;
    for (std::uint8_t b : content) {
        if (b == '\t') text.append(8 - text.size() % 8, ' ');
        else text.push_back(static_cast<char>(b));
    }
    return text;
}

// Tabs as backward decoding expands them: in file order, only while the whole line,
// its unexpanded rest included, is at most 247 characters long.
inline std::string expandAsBackward(const Bytes& content) {
    std::string text(content.begin(), content.end());
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size() && text.size() <= 247;) {
        if (text[i] == '\t') {
            const std::size_t width = 8 - column % 8;
            text.replace(i, 1, width, ' ');
            i += width;
            column += width;
        } else {
            ++i;
            ++column;
        }
    }
    return text;
}

// The display lines of a whole file read from its start: a line ends at CR, LF,
// CR LF or LF CR, at 253 characters, or before a tab met past column 245.
// The display line that forward decoding makes from the file's bytes at start, as if
// the whole rest of the file were one chunk.
inline Line referenceForwardAt(const Bytes& file, std::size_t start) {
    std::size_t i = start;
    std::string text;
    while (i < file.size()) {
        const std::uint8_t b = file[i];
        if (lineEndByte(b)) {
            ++i;
            if (i < file.size() && lineEndByte(file[i]) && file[i] != b) ++i;
            break;
        }
        if (b == '\t') {
            if (text.size() > 245) break;
            text.append(8 - text.size() % 8, ' ');
            ++i;
            continue;
        }
        text.push_back(static_cast<char>(b));
        ++i;
        if (text.size() == 253) break;
    }
    return {text, static_cast<int>(i - start)};
}

inline std::vector<Line> referenceForward(const Bytes& file) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < file.size(); i += static_cast<std::size_t>(lines.back().source))
        lines.push_back(referenceForwardAt(file, i));
    return lines;
}

// The display lines of a whole file read from its end: the line end first, then up
// to 253 bytes back to the previous line end; tabs expanded as backward decoding
// does. Returned in file order.
inline std::vector<Line> referenceBackward(const Bytes& file) {
    std::vector<Line> reversed;
    std::size_t i = file.size();
    while (i > 0) {
        const std::size_t end = i;
        if (lineEndByte(file[i - 1])) {
            const std::uint8_t b = file[--i];
            if (i > 0 && lineEndByte(file[i - 1]) && file[i - 1] != b) --i;
        }
        const std::size_t contentEnd = i;
        while (i > 0 && !lineEndByte(file[i - 1]) && contentEnd - i < 253) --i;
        const Bytes content(file.begin() + static_cast<std::ptrdiff_t>(i),
                            file.begin() + static_cast<std::ptrdiff_t>(contentEnd));
        reversed.push_back({expandAsBackward(content), static_cast<int>(end - i)});
    }
    return {reversed.rbegin(), reversed.rend()};
}

inline std::vector<std::string> textsOf(const std::vector<Line>& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.text);
    return texts;
}

// ---- Generated files ----------------------------------------------------------------

struct FileRecipe {
    std::uint32_t seed = 1;
    std::size_t size = 0;
    int maxLineBytes = 30;  // 30 keeps every line short of the tab and length limits
    int tabPercent = 10;
    int controlPercent = 3;  // NUL, 1Ah, 1Bh and other control bytes
};

// Lines of random printable bytes, tabs and control bytes, ended at random by CR,
// LF, CR LF or LF CR (so that runs such as CR CR LF and LF CR LF occur), cut to the
// exact size asked for.
inline Bytes generateFile(const FileRecipe& recipe) {
    std::mt19937 random(recipe.seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static constexpr std::uint8_t controls[] = {0x00, 0x1A, 0x1B, 0x01, 0x07, 0x08, 0x0C, 0x7F, 0xFF};
    static constexpr const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
    Bytes file;
    file.reserve(recipe.size + 1024);
    while (file.size() < recipe.size) {
        const int length = below(recipe.maxLineBytes + 1);
        for (int i = 0; i < length; ++i) {
            const int roll = below(100);
            if (roll < recipe.tabPercent) file.push_back('\t');
            else if (roll < recipe.tabPercent + recipe.controlPercent) file.push_back(controls[below(9)]);
            else file.push_back(static_cast<std::uint8_t>(' ' + below(95)));
        }
        for (const char* e = ends[below(4)]; *e; ++e) file.push_back(static_cast<std::uint8_t>(*e));
    }
    file.resize(recipe.size);
    return file;
}

// ---- Walks through a whole file --------------------------------------------------------

struct WalkedLine {
    std::uint64_t offset = 0;
    std::string text;
    int source = 0;
};

inline std::vector<Line> asLines(const std::vector<WalkedLine>& walked) {
    std::vector<Line> lines;
    for (const auto& w : walked) lines.push_back({w.text, w.source});
    return lines;
}

// Carries a position and its index through steps, as the viewer does, checking at
// every step that the page anchor left on the line before the step was moved with
// the store like the step's own position, and after every load (and every
// `fullCheckEvery` steps) the store's invariants, the carried index against the
// position's ordinal, and the carried file offset against the records' source counts.
class Walker {
public:
    Walker(store::LineStore& s, store::ViewAnchors& a, store::StorePosition start, std::uint16_t index)
        : s(s), a(a), p(start), index(index), offset(fileOffsetOf(s, start)) {}

    // Steps forward until the end of the file; returns the lines stepped over.
    std::vector<WalkedLine> toEnd(int fullCheckEvery = 1) {
        std::vector<WalkedLine> lines;
        for (int step = 1;; ++step) {
            a.topLine = p;
            a.topIndex = index;
            const Snapshot before = snapshot();
            if (!s.stepForward(p)) {
                EXPECT_EQ(s.endOffset, s.fileSize) << "a step failed before the end of the file";
                EXPECT_EQ(p, s.endPos);
                break;
            }
            index = store::wrap16(index - s.frontShift + 1);
            const store::StorePosition stepped = s.previousRecord(p);
            // The anchor designated the line stepped over and must still do so.
            if (a.topLine != stepped || a.topIndex != store::wrap16(index - 1)) {
                ADD_FAILURE() << "anchor lost its line at file offset " << offset;
                return lines;
            }
            lines.push_back({offset, recordText(s, stepped), s.sourceCount(stepped)});
            offset += s.sourceCount(stepped);
            if (!checkAfter(before, step, fullCheckEvery)) return lines;
        }
        return lines;
    }

    // Steps backward until the start of the file; returns the lines stepped onto,
    // in file order.
    std::vector<WalkedLine> toStart(int fullCheckEvery = 1) {
        std::vector<WalkedLine> lines;
        for (int step = 1;; ++step) {
            a.topLine = a.belowLine = p;
            a.topIndex = index;
            const Snapshot before = snapshot();
            if (!s.stepBackward(p)) {
                EXPECT_EQ(s.startOffset, 0u) << "a step failed before the start of the file";
                EXPECT_EQ(p, s.firstPos);
                break;
            }
            index = store::wrap16(index + s.frontShift - 1);
            if (s.nextRecord(p) != a.topLine || store::wrap16(index + 1) != a.topIndex) {
                ADD_FAILURE() << "anchor lost its line at file offset " << offset;
                break;
            }
            offset -= s.sourceCount(p);
            lines.push_back({offset, recordText(s, p), s.sourceCount(p)});
            if (!checkAfter(before, step, fullCheckEvery)) break;
        }
        return {lines.rbegin(), lines.rend()};
    }

    store::StorePosition position() const { return p; }
    std::uint16_t positionIndex() const { return index; }
    int loads = 0;

private:
    struct Snapshot {
        std::uint64_t startOffset, endOffset;
    };
    Snapshot snapshot() const { return {s.startOffset, s.endOffset}; }

    bool checkAfter(const Snapshot& before, int step, int fullCheckEvery) {
        const bool loaded = before.startOffset != s.startOffset || before.endOffset != s.endOffset;
        if (loaded) ++loads;
        if (!loaded && step % fullCheckEvery != 0) return true;
        bool ok = true;
        const auto invariants = storeInvariantsHold(s);
        EXPECT_TRUE(invariants) << "after step " << step;
        ok = ok && bool(invariants);
        EXPECT_EQ(ordinalOf(s, p), index) << "carried index after step " << step;
        EXPECT_EQ(fileOffsetOf(s, p), offset) << "carried offset after step " << step;
        ok = ok && ordinalOf(s, p) == index && fileOffsetOf(s, p) == offset;
        return ok;
    }

    store::LineStore& s;
    store::ViewAnchors& a;
    store::StorePosition p;
    std::uint16_t index;
    std::uint64_t offset;
};

// The lines of a walk in file order tile the file exactly, and each is what one of
// the two decoders makes of its bytes: no line is lost, repeated or split wrongly.
inline ::testing::AssertionResult tilesFile(const std::vector<WalkedLine>& lines, const Bytes& file) {
    std::uint64_t expected = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const WalkedLine& line = lines[n];
        if (line.offset != expected)
            return ::testing::AssertionFailure()
                   << "line " << n << " begins at " << line.offset << ", expected " << expected;
        if (line.source <= 0 || line.offset + line.source > file.size())
            return ::testing::AssertionFailure() << "line " << n << " has source count " << line.source;
        std::size_t contentEnd = line.offset + line.source;
        if (lineEndByte(file[contentEnd - 1])) {
            const std::uint8_t b = file[--contentEnd];
            if (contentEnd > line.offset && lineEndByte(file[contentEnd - 1]) && file[contentEnd - 1] != b)
                --contentEnd;
        }
        const Bytes content(file.begin() + static_cast<std::ptrdiff_t>(line.offset),
                            file.begin() + static_cast<std::ptrdiff_t>(contentEnd));
        for (std::uint8_t b : content)
            if (lineEndByte(b)) return ::testing::AssertionFailure() << "line " << n << " swallows a line end";
        if (content.size() > 253) return ::testing::AssertionFailure() << "line " << n << " holds more than 253 bytes";
        if (line.text != expandAsForward(content) && line.text != expandAsBackward(content))
            return ::testing::AssertionFailure() << "line " << n << " is no decoding of its bytes";
        expected += static_cast<std::uint64_t>(line.source);
    }
    if (expected != file.size())
        return ::testing::AssertionFailure() << "the lines cover " << expected << " of " << file.size() << " bytes";
    return ::testing::AssertionSuccess();
}

}  // namespace storetest

namespace storetest {

// count lines of exactly `length` characters (at least 6), each ended by CR LF and
// starting with its own number, so that a line out of place shows.
inline Bytes uniformLines(int count, int length) {
    Bytes file;
    for (int n = 0; n < count; ++n) {
        std::string line = std::to_string(100000 + n).substr(1) + " ";
        while (static_cast<int>(line.size()) < length) line.push_back(static_cast<char>('a' + line.size() % 26));
        line.resize(static_cast<std::size_t>(length));
        line += "\r\n";
        file.insert(file.end(), line.begin(), line.end());
    }
    return file;
}

// Everything a failed step or load must leave as it was.
struct StoreState {
    std::array<std::uint8_t, store::storeAreaSize> area;
    store::StorePosition firstPos, endPos;
    std::uint16_t bytesUsed, lineCount;
    std::uint64_t startOffset, endOffset;
    store::ViewAnchors anchors;

    bool operator==(const StoreState& o) const {
        return area == o.area && firstPos == o.firstPos && endPos == o.endPos && bytesUsed == o.bytesUsed &&
               lineCount == o.lineCount && startOffset == o.startOffset && endOffset == o.endOffset &&
               anchors.topLine == o.anchors.topLine && anchors.belowLine == o.anchors.belowLine &&
               anchors.topIndex == o.anchors.topIndex && anchors.matchLine == o.anchors.matchLine &&
               anchors.matchIndex == o.anchors.matchIndex;
    }
};

inline void PrintTo(const StoreState& s, std::ostream* os) {
    *os << "store [" << s.firstPos.offset << ", " << s.endPos.offset << ") of " << s.lineCount << " lines, file ["
        << s.startOffset << ", " << s.endOffset << "), top " << s.anchors.topLine.offset << "/" << s.anchors.topIndex;
}

inline StoreState stateOf(const store::LineStore& s, const store::ViewAnchors& a) {
    return {s.area, s.firstPos, s.endPos, s.bytesUsed, s.lineCount, s.startOffset, s.endOffset, a};
}

}  // namespace storetest
