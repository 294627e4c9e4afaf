// Two views of one file, brought to the same state by the same moves, one searching
// by the walk that passes over stretches the raw filter rules out, the other by the
// plain line-by-line walk; then every byte and field either of them keeps is compared.
// The differential test table and the fuzz target share it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/pc_keys.h"
#include "search/search.h"
#include "startup/program.h"
#include "testing/fake_devices.h"
#include "testing/memory_file.h"
#include "testing/viewer_rig.h"
#include "viewer/view_file.h"

// The fuzz build traces every comparison for its coverage feedback and checks every
// byte written; the file generator is not what is being fuzzed, writes only to room it
// has made, and would take most of each run's time.
#if defined(__clang__)
#define SEARCH_HARNESS_UNTRACED __attribute__((no_sanitize("coverage", "address")))
#else
#define SEARCH_HARNESS_UNTRACED
#endif
// The generator's byte-sized steps, made into its loops: called a megabyte at a time,
// they cost more as calls than as work.
#define SEARCH_HARNESS_STEP SEARCH_HARNESS_UNTRACED __attribute__((always_inline)) inline

namespace search_harness {

using testing_support::MemoryFile;

// ---- The file ------------------------------------------------------------------------

// A small fast generator, so that a file follows from its seed alone.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15u + 0x632BE59BD9B4E019u) {
        if (state == 0) state = 1;
    }
    SEARCH_HARNESS_STEP std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // 0 to n - 1; 0 when n is 0.
    SEARCH_HARNESS_STEP std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(next() >> 32)) * n) >>
                                          32);
    }
    SEARCH_HARNESS_STEP bool chance(std::uint32_t perMille) { return below(1000) < perMille; }

private:
    std::uint64_t state;
};

// What a generated file is made of. Weights are relative; a weight of 0 leaves the
// form out.
struct TextShape {
    std::uint64_t seed = 1;
    std::size_t size = 300000;
    // Characters of an ordinary line, before its end.
    std::uint16_t minLine = 0, maxLine = 100;
    // Line ends: LF, CR LF, CR, LF CR, and runs (LF CR LF, CR CR LF, LF LF, CR CR).
    std::array<std::uint8_t, 5> endWeights{6, 3, 1, 1, 1};
    // Per mille of the characters of a line.
    std::uint16_t tabs = 20, controls = 5, highBytes = 5, blanks = 150;
    // Per cent of the lines: longer than 253 characters (cut), exactly 253, and over
    // 245 characters with tabs near the limit.
    std::uint8_t longLines = 2, exact253 = 1, tabbedLong = 1;
    // Words mixed into the text (per mille of the places a word may start), so that a
    // pattern's runs can stand on many lines.
    std::vector<std::string> words;
    std::uint16_t wordRate = 0;
    // The file ends with a line end (else its last line just stops).
    bool endsWithLineEnd = true;
};

// The characters of ordinary lines in the shape's proportions, drawn from a table so
// that a file of a megabyte is made in a few milliseconds.
class CharacterTable {
public:
    SEARCH_HARNESS_UNTRACED explicit CharacterTable(const TextShape& shape) {
        Random random(shape.seed ^ 0xC0FFEE);
        static constexpr char controls[] = {'\0', '\x01', '\x1A', '\x1B', '\x7F', '\x08', '\x0C'};
        static constexpr char letters[] = "etaoinshrdlucmfwypvbgkqjxzETAOINSHRDLU0123456789.,:-_/=";
        for (std::size_t i = 0; i < size; ++i) {
            // i / size is the roll: the first stretch tabs, then controls, high bytes, blanks.
            const std::uint32_t roll = static_cast<std::uint32_t>(i * 1000 / size);
            std::uint32_t edge = shape.tabs;
            if (roll < edge) table[i] = '\t';
            else if (roll < (edge += shape.controls)) table[i] = controls[random.below(sizeof controls)];
            else if (roll < (edge += shape.highBytes)) table[i] = static_cast<char>(0x80 + random.below(0x80));
            else if (roll < (edge += shape.blanks)) table[i] = ' ';
            else table[i] = letters[random.below(sizeof letters - 1)];
        }
    }
    SEARCH_HARNESS_STEP char pick(Random& random) const { return table[random.next() & (size - 1)]; }
    // Five characters from one draw, twelve bits each.
    SEARCH_HARNESS_STEP void pickFive(Random& random, char* out) const {
        std::uint64_t bits = random.next();
        for (int i = 0; i < 5; ++i, bits >>= 12) out[i] = table[bits & (size - 1)];
    }

private:
    static constexpr std::size_t size = 4096;
    char table[size] = {};
};

// The bytes of a file as they are made: written by index into a buffer that grows,
// which is many times faster than appending to a string one byte at a time. The
// buffer is the caller's string, so that one made many times keeps its memory.
class TextBuffer {
public:
    TextBuffer(std::string& storage, std::size_t expected) : bytes(storage) {
        bytes.resize(expected + 4096);
        base = bytes.data();
        room = bytes.size();
    }
    SEARCH_HARNESS_STEP void put(char c) {
        *roomFor(1) = c;
        ++length;
    }
    SEARCH_HARNESS_UNTRACED void put(const std::string& text) {
        std::memcpy(roomFor(text.size()), text.data(), text.size());
        length += text.size();
    }
    // count letters from first to first + 25, each drawn on its own.
    SEARCH_HARNESS_UNTRACED void putLetters(char first, Random& random, std::uint32_t count) {
        char* const at = roomFor(count);
        for (std::uint32_t i = 0; i < count; ++i) at[i] = static_cast<char>(first + random.below(26));
        length += count;
    }
    // count characters drawn from the table, with room made once for all of them.
    SEARCH_HARNESS_UNTRACED void put(const CharacterTable& table, Random& random, std::uint32_t count) {
        char* at = roomFor(count);
        char* const end = at + count;
        for (; end - at >= 5; at += 5) table.pickFive(random, at);
        for (; at != end; ++at) *at = table.pick(random);
        length += count;
    }
    [[nodiscard]] std::size_t size() const { return length; }
    // The string ends after at most size bytes.
    void finish(std::size_t size) { bytes.resize(std::min(size, length)); }

private:
    // Where the next count bytes go, with room made for them.
    SEARCH_HARNESS_STEP char* roomFor(std::size_t count) {
        while (room - length < count) {
            bytes.resize(room * 2);
            base = bytes.data();
            room = bytes.size();
        }
        return base + length;
    }

    std::string& bytes;
    char* base = nullptr;
    std::size_t room = 0;
    std::size_t length = 0;
};

SEARCH_HARNESS_UNTRACED inline void appendLineEnd(TextBuffer& out, Random& random,
                                                  const std::array<std::uint8_t, 5>& weights) {
    std::uint32_t total = 0;
    for (const std::uint8_t w : weights) total += w;
    std::uint32_t pick = random.below(total == 0 ? 1 : total);
    int form = 0;
    if (total != 0)
        while (pick >= std::uint32_t{weights[static_cast<std::size_t>(form)]})
            pick -= weights[static_cast<std::size_t>(form++)];
    static constexpr const char* runs[] = {"\n\r\n", "\r\r\n", "\n\n", "\r\r", "\n\r\n\r", "\r\n\r"};
    switch (form) {
    case 0: out.put('\n'); break;
    case 1:
        out.put('\r');
        out.put('\n');
        break;
    case 2: out.put('\r'); break;
    case 3:
        out.put('\n');
        out.put('\r');
        break;
    default: out.put(runs[random.below(6)]); break;
    }
}

SEARCH_HARNESS_UNTRACED inline void appendCharacters(TextBuffer& out, Random& random, const TextShape& shape,
                                                     const CharacterTable& table, std::uint32_t count) {
    if (shape.wordRate == 0 || shape.words.empty()) {
        out.put(table, random, count);
        return;
    }
    // A word stands at about wordRate per mille of the places: the characters before
    // each are drawn as one run, its length even in 0 to twice the mean gap.
    const std::uint32_t gaps = 2000u / shape.wordRate + 1;
    for (std::uint32_t left = count; left > 0;) {
        const std::uint32_t run = std::min(random.below(gaps), left);
        out.put(table, random, run);
        left -= run;
        if (left == 0) break;
        out.put(shape.words[random.below(static_cast<std::uint32_t>(shape.words.size()))]);
        --left;
    }
}

// Lines of the shape up to exactly shape.size bytes, into text.
SEARCH_HARNESS_UNTRACED inline void makeText(const TextShape& shape, std::string& text) {
    Random random(shape.seed);
    const CharacterTable table(shape);
    TextBuffer out(text, shape.size);
    while (out.size() < shape.size) {
        const std::uint32_t roll = random.below(100);
        const std::uint32_t longEdge = shape.longLines, exactEdge = longEdge + shape.exact253,
                            tabbedEdge = exactEdge + shape.tabbedLong;
        if (roll < longEdge) {
            appendCharacters(out, random, shape, table, 254 + random.below(500));
        } else if (roll < exactEdge) {
            // 253 characters that are all one byte each: no tabs, no line ends.
            out.putLetters('a', random, 253);
        } else if (roll < tabbedEdge) {
            out.putLetters('A', random, 238 + random.below(14));
            for (std::uint32_t i = 0, n = 1 + random.below(4); i < n; ++i) {
                out.put('\t');
                appendCharacters(out, random, shape, table, random.below(6));
            }
        } else {
            const std::uint32_t span = shape.maxLine > shape.minLine ? shape.maxLine - shape.minLine + 1u : 1u;
            appendCharacters(out, random, shape, table, shape.minLine + random.below(span));
        }
        appendLineEnd(out, random, shape.endWeights);
    }
    out.finish(shape.size);
    if (shape.endsWithLineEnd && !text.empty()) text.back() = '\n';
    // A file that must not end with a line end gets a last character instead.
    if (!shape.endsWithLineEnd && !text.empty() && (text.back() == '\n' || text.back() == '\r')) text.back() = 'z';
}

inline std::string makeText(const TextShape& shape) {
    std::string text;
    makeText(shape, text);
    return text;
}

// Every letter in the other case: the same lines, other bytes. Eight bytes at a time:
// a byte is a letter when it is below 80h and, with 20h set, in 'a' to 'z'.
SEARCH_HARNESS_UNTRACED inline void swapCase(std::string& text) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = ones * 0x80;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t folded = word | ones * 0x20, low = folded & ~highs;
        // Each byte's high bit: at least 'a', and not above 'z' (no carry leaves a byte).
        const std::uint64_t letters = (low + ones * (0x80 - 'a')) & ~(low + ones * (0x80 - 'z' - 1)) & ~folded & highs;
        word ^= letters >> 2;
        std::memcpy(text.data() + i, &word, 8);
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>((text[i] | 0x20) - 'a') < 26) text[i] = static_cast<char>(text[i] ^ 0x20);
}

inline std::string caseSwapped(std::string text) {
    swapCase(text);
    return text;
}

// Writes text over the file's bytes at offset, as far as the file reaches.
SEARCH_HARNESS_UNTRACED inline void plant(std::string& file, std::size_t offset, const std::string& text) {
    if (offset >= file.size()) return;
    file.replace(offset, std::min(text.size(), file.size() - offset), text.substr(0, file.size() - offset));
}

// ---- The view ------------------------------------------------------------------------

// Counts the file reads DOS makes, to tell whether the walk passed over the file.
class ReadCounter final : public platform::Activity {
public:
    void progress() override { ++reads; }
    std::uint64_t reads = 0;
};

inline constexpr search::SearchMode find = search::SearchMode::find, scan = search::SearchMode::scan;
inline constexpr search::Walk passingOver = search::Walk::passingOver, lineByLine = search::Walk::lineByLine;

// One file viewed as the viewer views it: started by its own start of file, and every
// move a key run by its own key loop's dispatch, a search typed through its prompt. A
// key asked for that the move did not list is a test fault.
class View {
public:
    // listedSize is what the find reported, which the view keeps whatever the file does.
    View(const MemoryFile& file, std::uint64_t listedSize) {
        rig.machine.dos.setActivity(&counter);
        rig.program.findRecord.time = 0x6B2A;
        rig.program.findRecord.date = 0x5A8F;
        rig.open(file.path(), listedSize);
        viewer::awaitKey(rig.view());
    }
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    ~View() { rig.close(); }

    // One key of the viewer, then the cursor put back as before the next key; every
    // key the command reads must have been listed.
    void press(std::uint16_t key, search::Walk walk) {
        (void)rig.press(key, walk);
        if (keys().left() != 0) throw std::logic_error("the command left keys unread");
        viewer::awaitKey(rig.view());
    }

    // F or S with the pattern typed and Enter, searching with the chosen walk.
    void search(search::SearchMode mode, const std::string& typed, search::Walk walk) {
        const std::uint64_t before = counter.reads;
        rig.search(mode, typed, walk);
        if (keys().left() != 0) throw std::logic_error("the command left keys unread");
        viewer::awaitKey(rig.view());
        lastSearchReads = counter.reads - before;
        lastMode = mode;
        lastTyped = typed;
    }
    // The last F or S typed again, as it was typed.
    void searchAgainFromTop(search::Walk walk) {
        if (!lastTyped.empty()) search(lastMode, lastTyped, walk);
    }

    // A, by either walk.
    void again(search::Walk walk) {
        const std::uint64_t before = counter.reads;
        press(*platform::keyForCharacter('a'), walk);
        lastSearchReads = counter.reads - before;
    }

    testing_support::ListedKeys& keys() { return rig.machine.devices.keys; }
    [[nodiscard]] const platform::Pc& pc() const { return rig.machine.pc; }
    [[nodiscard]] const testing_support::MemoryPrinter& printer() const { return rig.machine.devices.printer; }
    [[nodiscard]] const startup::Program& program() const { return rig.program; }

    // Declared before the rig, so that the view's end, which may read, still counts.
    ReadCounter counter;
    testing_support::ViewerRig<> rig;
    std::uint64_t lastSearchReads = 0;

private:
    search::SearchMode lastMode = scan;
    std::string lastTyped;
};

// ---- Moves ---------------------------------------------------------------------------

// search is the last F or S typed again with its pattern, from the top line.
enum class Move : std::uint8_t {
    pageDown,
    lineDown,
    end,
    pageUp,
    lineUp,
    home,
    panRight,
    panLeft,
    echo,
    again,
    search,
    count
};

inline const char* moveName(Move move) {
    static constexpr const char* names[] = {"PgDn",  "Down", "End",   "PgUp", "Up",       "Home",
                                            "Right", "Left", "Alt-P", "A",    "F/S again"};
    return names[static_cast<std::size_t>(move)];
}

// The key of each move, as a user presses it.
inline void runMove(View& view, Move move, search::Walk walk) {
    switch (move) {
    case Move::again: view.again(walk); return;
    case Move::search: view.searchAgainFromTop(walk); return;
    case Move::count: return;
    default: break;
    }
    static constexpr const char* keyNames[] = {"PgDn", "Down", "End", "PgUp", "Up", "Home", "Right", "Left", "Alt-P"};
    view.press(*platform::namedKey(keyNames[static_cast<std::size_t>(move)]), walk);
}

struct Step {
    Move move;
    int times = 1;
};

inline std::string describe(const std::vector<Step>& steps) {
    std::string text;
    for (const Step& step : steps) {
        if (!text.empty()) text += ' ';
        text += moveName(step.move);
        if (step.times != 1) text += "x" + std::to_string(step.times);
    }
    return text.empty() ? "-" : text;
}

// ---- The comparison ------------------------------------------------------------------

class Differences {
public:
    template <typename T>
    void field(const char* name, T passing, T plain) {
        if (passing == plain) return;
        items.push_back(std::string(name) + ": passing over " + std::to_string(passing) + ", line by line " +
                        std::to_string(plain));
    }
    void bytes(const char* name, const std::uint8_t* passing, const std::uint8_t* plain, std::size_t n) {
        if (n == 0 || std::memcmp(passing, plain, n) == 0) return;
        std::size_t count = 0, first = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (passing[i] != plain[i] && count++ == 0) first = i;
        if (count == 0) return;
        char text[160];
        std::snprintf(text, sizeof text,
                      "%s: %zu bytes differ, the first at %zu (passing over %02X, line by line %02X)", name, count,
                      first, passing[first], plain[first]);
        items.emplace_back(text);
    }
    [[nodiscard]] bool empty() const { return items.empty(); }
    [[nodiscard]] std::string text() const {
        std::string all;
        for (const std::string& item : items) all += "  " + item + "\n";
        return all;
    }
    std::vector<std::string> items;
};

// Everything the two views keep that a later command can see: the store's bytes and
// fields, its last chunk, the line buffer's line, the anchors, the viewer's state, the
// screen with its cursor and what the printer received.
inline Differences compare(const View& passing, const View& plain) {
    Differences d;
    const store::LineStore& a = passing.program().lineStore;
    const store::LineStore& b = plain.program().lineStore;
    d.bytes("store area", a.area.data(), b.area.data(), a.area.size());
    d.bytes("chunk buffer", a.chunk.data(), b.chunk.data(), a.chunk.size());
    d.field("firstPos", a.firstPos.offset, b.firstPos.offset);
    d.field("endPos", a.endPos.offset, b.endPos.offset);
    d.field("bytesUsed", a.bytesUsed, b.bytesUsed);
    d.field("lineCount", a.lineCount, b.lineCount);
    d.field("startOffset", a.startOffset, b.startOffset);
    d.field("endOffset", a.endOffset, b.endOffset);
    d.field("edgeChunk", int{a.edgeChunk}, int{b.edgeChunk});
    d.field("chunkLength", a.chunkLength, b.chunkLength);
    d.field("byteShift", a.byteShift, b.byteShift);
    d.field("frontShift", a.frontShift, b.frontShift);
    d.field("fileSize", a.fileSize, b.fileSize);
    d.field("lineBuffer.lineLength", int{a.lineBuffer.lineLength}, int{b.lineBuffer.lineLength});
    d.field("lineBuffer.sourceCount", int{a.lineBuffer.sourceCount}, int{b.lineBuffer.sourceCount});
    if (a.lineBuffer.lineLength == b.lineBuffer.lineLength)
        d.bytes("lineBuffer.characters", a.lineBuffer.characters.data(), b.lineBuffer.characters.data(),
                a.lineBuffer.lineLength);

    const store::ViewAnchors& x = passing.program().anchors;
    const store::ViewAnchors& y = plain.program().anchors;
    d.field("topLine", x.topLine.offset, y.topLine.offset);
    d.field("topIndex", x.topIndex, y.topIndex);
    d.field("belowLine", x.belowLine.offset, y.belowLine.offset);
    d.field("matchLine", x.matchLine.offset, y.matchLine.offset);
    d.field("matchIndex", x.matchIndex, y.matchIndex);

    const viewer::ViewerState& s = passing.program().viewerState;
    const viewer::ViewerState& t = plain.program().viewerState;
    d.field("columnOffset", int{s.columnOffset}, int{t.columnOffset});
    d.field("fitsOnScreen", int{s.fitsOnScreen}, int{t.fitsOnScreen});
    d.field("echoOn", int{s.echoOn}, int{t.echoOn});
    d.field("searchMode", static_cast<int>(s.searchMode), static_cast<int>(t.searchMode));
    d.bytes("searchPattern", s.searchPattern.data(), t.searchPattern.data(), s.searchPattern.size());
    d.field("quitAll", int{s.quitAll}, int{t.quitAll});
    d.field("pageMode", int{s.pageMode}, int{t.pageMode});
    d.field("pageMoved", int{s.pageMoved}, int{t.pageMoved});
    d.bytes("statusTemplate", reinterpret_cast<const std::uint8_t*>(s.statusTemplate.data()),
            reinterpret_cast<const std::uint8_t*>(t.statusTemplate.data()), s.statusTemplate.size());

    // Page 0 of the colour adapter, where the view writes: compared whole first.
    constexpr std::size_t page0 = std::size_t{platform::colourSegment} * 16 - platform::TextMemory::base,
                          pageBytes = std::size_t{platform::screenCells} * 2;
    const bool sameScreen = std::memcmp(passing.pc().textMemory.bytes.data() + page0,
                                        plain.pc().textMemory.bytes.data() + page0, pageBytes) == 0;
    std::array<std::uint8_t, platform::screenCells> charsA{}, charsB{}, attrsA{}, attrsB{};
    for (std::uint8_t row = 0; row < platform::screenRows && !sameScreen; ++row)
        for (std::uint8_t column = 0; column < platform::screenColumns; ++column) {
            const platform::Cell p = passing.pc().cellAt(0, {column, row});
            const platform::Cell q = plain.pc().cellAt(0, {column, row});
            charsA[row * platform::screenColumns + column] = p.character;
            charsB[row * platform::screenColumns + column] = q.character;
            attrsA[row * platform::screenColumns + column] = p.attribute;
            attrsB[row * platform::screenColumns + column] = q.attribute;
        }
    d.bytes("screen characters (row * 80 + column)", charsA.data(), charsB.data(), charsA.size());
    d.bytes("screen attributes (row * 80 + column)", attrsA.data(), attrsB.data(), attrsA.size());
    const platform::CursorPosition ca = passing.pc().getCursorPosition(0), cb = plain.pc().getCursorPosition(0);
    d.field("cursor column", int{ca.column}, int{cb.column});
    d.field("cursor row", int{ca.row}, int{cb.row});

    d.field("printer bytes", passing.printer().bytes.size(), plain.printer().bytes.size());
    if (passing.printer().bytes.size() == plain.printer().bytes.size())
        d.bytes("printer", reinterpret_cast<const std::uint8_t*>(passing.printer().bytes.data()),
                reinterpret_cast<const std::uint8_t*>(plain.printer().bytes.data()), passing.printer().bytes.size());
    return d;
}

// ---- A whole run -----------------------------------------------------------------------

struct Run {
    std::vector<Step> before;  // moves after the first page, before the search
    search::SearchMode mode = scan;
    std::string pattern;
    std::vector<Step> after;  // moves after the search, compared after each
    // Bytes written over the file after the moves that follow the search, then more moves.
    std::uint64_t changeAt = 0;
    std::string change;
    std::vector<Step> afterChange;
    // Bytes written over the file after the moves before the search, before it.
    std::string changeBeforeSearch;
    // Cut the file to this size after the first page (the view keeps the listed size).
    std::uint64_t shrinkTo = UINT64_MAX;
    // Compare after every single move; else after each run of a move and after each
    // Again only. The two views run the same code on the same state except in a
    // search, so a difference starts there and shows there.
    bool compareEveryMove = true;
};

struct Outcome {
    std::string failure;  // empty when the views agreed throughout
    bool found = false;   // the search found a line
    std::string matchText;
    std::uint64_t passingReads = 0, plainReads = 0;  // file reads of the search itself
};

// Room for the two views of a run. A view holds the whole machine and program, and
// fresh memory for it on every run costs more than a short run itself; a caller that
// makes many runs (the fuzz target) keeps one room for all of them.
struct ViewRoom {
    std::optional<View> passing, plain;
};

// Brings both views to the same state, searches with each walk, and compares after
// the search and after every later move. Stops at the first disagreement. The views
// are built in room and ended before it returns.
inline Outcome runBoth(MemoryFile& file, const Run& run, ViewRoom& room) {
    struct Ending {
        ViewRoom& room;
        ~Ending() {
            room.passing.reset();
            room.plain.reset();
        }
    } ending{room};
    Outcome outcome;
    const std::uint64_t listed = file.size();
    View* const passing = &room.passing.emplace(file, listed);
    View* const plain = &room.plain.emplace(file, listed);
    auto check = [&](const std::string& when) {
        const Differences d = compare(*passing, *plain);
        if (!d.empty() && outcome.failure.empty()) outcome.failure = "after " + when + ":\n" + d.text();
        return d.empty();
    };
    if (!check("the first page")) return outcome;
    if (run.shrinkTo < file.size()) file.truncate(run.shrinkTo);
    for (const Step& step : run.before)
        for (int i = 0; i < step.times; ++i) {
            runMove(*passing, step.move, passingOver);
            runMove(*plain, step.move, lineByLine);
        }
    if (!check("the moves before the search (" + describe(run.before) + ")")) return outcome;
    if (!run.changeBeforeSearch.empty()) file.overwrite(0, run.changeBeforeSearch);

    passing->search(run.mode, run.pattern, passingOver);
    plain->search(run.mode, run.pattern, lineByLine);
    outcome.passingReads = passing->lastSearchReads;
    outcome.plainReads = plain->lastSearchReads;
    const store::ViewAnchors& anchors = plain->program().anchors;
    outcome.found = anchors.hasMatch();
    if (outcome.found) {
        const store::LineStore& lines = plain->program().lineStore;
        outcome.matchText.assign(reinterpret_cast<const char*>(lines.lineCharacters(anchors.matchLine)),
                                 lines.lineLength(anchors.matchLine));
    }
    if (!check("the search")) return outcome;

    // The moves run so far, counted as the steps give them.
    std::vector<Step> done;
    std::string prefix = "the search, then ";
    auto follow = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            done.push_back({step.move, 0});
            for (int i = 0; i < step.times; ++i) {
                runMove(*passing, step.move, passingOver);
                runMove(*plain, step.move, lineByLine);
                ++done.back().times;
                const bool now = run.compareEveryMove || step.move == Move::again || step.move == Move::search ||
                                 i + 1 == step.times;
                if (now && !check(prefix + describe(done))) return false;
            }
        }
        return true;
    };
    if (!follow(run.after)) return outcome;
    if (!run.change.empty()) {
        file.overwrite(run.changeAt, run.change);
        prefix += describe(done) + ", its letters changed in the file, then ";
        done.clear();
        (void)follow(run.afterChange);
    }
    return outcome;
}

inline Outcome runBoth(MemoryFile& file, const Run& run) {
    const auto room = std::make_unique<ViewRoom>();
    return runBoth(file, run, *room);
}

}  // namespace search_harness
