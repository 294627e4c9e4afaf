// The damage-drawn screen, checked against a small terminal emulator of the subset it
// may use: after every frame of long random runs (scrolls, pans, highlights, edits,
// new pages) the emulated terminal shows exactly the page, nothing outside the 80 x 25
// area is coloured, and the cursor is where the PC has it. An escape sequence outside
// the subset fails the test. The costs of the viewer's everyday moves are checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frontends/terminal/screen_writer.h"
#include "platform/utf8.h"

namespace {

using platform::PageCells;
using terminal::ColourMode;
using terminal::CursorState;
using terminal::ScreenWriter;
using terminal::TerminalTraits;

constexpr int defaultCell = -1;  // a blank in the terminal's own colours: the PC's plain ones
constexpr int badColours = -2;   // a glyph written with one default colour and one of the PC's
constexpr int brokenHalf = -3;   // what is left of a wide character written half over
constexpr int rightHalf = 0x110000;

struct EmulatedCell {
    int character = defaultCell;  // a code point, or one of the above
    std::uint8_t attribute = 0;
    terminal::Marks marks;  // those sent after the character
};

// The background a blank shows: the terminal's own (8) for the PC's plain colours.
int visibleBackground(std::uint8_t attribute) { return attribute == 0x07 ? 8 : (attribute >> 4) & 7; }

// The ECMA-48 subset as xterm, tmux and the Linux console carry it out.
class Emulator {
public:
    // The initialisers for cells and bottom read the members columns and rows, which works because
    // those two are declared first. The scrolling region starts as the whole terminal.
    explicit Emulator(const TerminalTraits& traits)
        : columns(traits.columns), rows(traits.rows), bce(traits.backgroundColourErase),
          cells(static_cast<std::size_t>(columns * rows)), bottom(rows - 1) {}

    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes[i]);
            if (byte == 0x1B) {
                i = escape(bytes, i);
            } else if (byte == '\r') {
                column = 0;
                wrapPending = false;
                ++i;
            } else if (byte == '\n') {
                index();
                ++i;
            } else if (byte < 0x20) {
                ADD_FAILURE() << "control byte " << int{byte};
                ++i;
            } else {
                const platform::Utf8Read read = platform::readUtf8(bytes, i);
                if (read.form != platform::Utf8Form::character) {
                    ADD_FAILURE() << "no character at byte " << i;
                    return;
                }
                put(read.codePoint);
                i += read.length;
            }
        }
    }

    [[nodiscard]] const EmulatedCell& at(int cellRow, int cellColumn) const {
        return cells[static_cast<std::size_t>(cellRow * columns + cellColumn)];
    }

    int columns, rows;
    bool bce;
    std::vector<EmulatedCell> cells;
    int row = 0, column = 0;
    bool wrapPending = false;
    int top = 0, bottom;
    int rowsIntoScrollback = 0;
    terminal::CellStyle style;
    bool cursorVisible = true;

private:
    EmulatedCell& cell(int r, int c) { return cells[static_cast<std::size_t>(r * columns + c)]; }

    [[nodiscard]] EmulatedCell erased() const {
        if (!bce || style.background == terminal::TerminalColour{}) return EmulatedCell{};
        return EmulatedCell{0x20, terminal::attributeOf(style), {}};
    }

    // Writing over either half of a wide character takes the whole of it away.
    void breakWideAround(int from, int to) {
        if (from > 0 && cell(row, from).character == rightHalf) cell(row, from - 1) = {brokenHalf, 0, {}};
        if (to < columns && cell(row, to).character == rightHalf) cell(row, to) = {brokenHalf, 0, {}};
    }

    void put(char32_t character) {
        if (wrapPending) {
            column = 0;
            index();
        }
        if (terminal::drawnAs(character) == terminal::Drawn::standIn && character != terminal::standIn) {
            ADD_FAILURE() << "character " << int(character) << " sent as itself";
            return;
        }
        const int width = terminal::terminalWidth(character);
        if (width == 0) {
            // A mark joins the character before the cursor (the one just written, at the
            // last column when a wrap is pending), the left half of a wide one.
            int before = wrapPending ? column : column - 1;
            if (before >= 0 && cell(row, before).character == rightHalf) --before;
            if (terminal::drawnAs(character) != terminal::Drawn::mark || before < 0 ||
                cell(row, before).character < 0x20) {
                ADD_FAILURE() << "character " << int(character) << " of no width at column " << column;
                return;
            }
            cell(row, before).marks.add(character);
            return;
        }
        if (column + width > columns) {
            ADD_FAILURE() << "character " << int(character) << " of width " << width << " at column " << column;
            return;
        }
        const bool foregroundDefault = style.foreground == terminal::TerminalColour{};
        const bool backgroundDefault = style.background == terminal::TerminalColour{};
        EmulatedCell written{static_cast<int>(character), terminal::attributeOf(style), {}};
        if (foregroundDefault != backgroundDefault) written = {badColours, 0, {}};
        breakWideAround(column, column + width);
        cell(row, column) = written;
        if (width == 2) cell(row, column + 1) = {rightHalf, written.attribute, {}};
        if (column + width == columns) wrapPending = true;
        else column += width;
    }

    // Scrolls when the cursor is on the region's bottom row and otherwise moves down. Below the
    // region it stops at the terminal's last row without scrolling.
    void index() {
        wrapPending = false;
        if (row == bottom) scroll(top, bottom, 1);
        else if (row < rows - 1) ++row;
    }

    void scroll(int from, int to, int count) {  // up when count > 0
        // xterm and tmux keep the rows a scroll of the whole screen takes off its top.
        if (count > 0 && from == 0 && to == rows - 1) rowsIntoScrollback += std::min(count, rows);
        const EmulatedCell blank = erased();
        if (count > 0) {
            for (int r = from; r <= to; ++r)
                for (int c = 0; c < columns; ++c) cell(r, c) = r + count <= to ? cell(r + count, c) : blank;
        } else {
            for (int r = to; r >= from; --r)
                for (int c = 0; c < columns; ++c) cell(r, c) = r + count >= from ? cell(r + count, c) : blank;
        }
    }

    // Returns the index just past the sequence. A malformed one returns the end of the input, so
    // the rest of the frame is dropped instead of being drawn as text.
    std::size_t escape(std::string_view bytes, std::size_t start) {
        if (start + 1 >= bytes.size() || bytes[start + 1] != '[') {
            ADD_FAILURE() << "escape outside the subset";
            return bytes.size();
        }
        // A final byte from 0x40 to 0x7E ends the sequence; parameters lie below that range. For
        // "\x1b[3;5H" at index 0, end becomes 5, the parameters are "3;5" and reading resumes at
        // 6.
        std::size_t end = start + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end >= bytes.size()) {
            ADD_FAILURE() << "cut-off sequence";
            return bytes.size();
        }
        const std::string parameters(bytes.substr(start + 2, end - start - 2));
        control(parameters, bytes[end]);
        return end + 1;
    }

    // Gives at least one value, with 0 for an omitted one: "" becomes {0}, ";5" becomes {0, 5}.
    // Other characters are skipped, so "?25" would read as plain 25; control() therefore deals
    // with the private forms first.
    static std::vector<int> numbers(const std::string& text) {
        std::vector<int> values{0};
        for (const char c : text) {
            if (c == ';') values.push_back(0);
            else if (c >= '0' && c <= '9') values.back() = values.back() * 10 + (c - '0');
        }
        return values;
    }

    void control(const std::string& parameters, char final) {
        if (final == 'm') {
            terminal::applySgr(style, parameters);
            return;
        }
        if (parameters == "?25" && (final == 'h' || final == 'l')) {
            cursorVisible = final == 'h';
            return;
        }
        if ((parameters.size() == 2 && parameters[1] == ' ' && final == 'q') ||
            (parameters.size() == 2 && parameters[0] == '?' && final == 'c'))
            return;  // cursor styles
        const std::vector<int> values = numbers(parameters);
        const int n = values[0] == 0 ? 1 : values[0];
        switch (final) {
        case 'H':
            row = std::min(n, rows) - 1;
            column = std::min(values.size() > 1 && values[1] > 0 ? values[1] : 1, columns) - 1;
            wrapPending = false;
            return;
        case 'r':
            top = values[0] == 0 ? 0 : values[0] - 1;
            bottom = values.size() > 1 ? values[1] - 1 : rows - 1;
            row = column = 0;
            wrapPending = false;
            return;
        case 'S': scroll(top, bottom, n); return;
        case 'T': scroll(top, bottom, -n); return;
        case 'L':
        case 'M':
            if (row >= top && row <= bottom) scroll(row, bottom, final == 'M' ? n : -n);
            column = 0;
            wrapPending = false;
            return;
        case 'P':
            for (int c = column; c < columns; ++c) cell(row, c) = c + n < columns ? cell(row, c + n) : erased();
            wrapPending = false;
            return;
        case '@':
            for (int c = columns - 1; c >= column; --c) cell(row, c) = c - n >= column ? cell(row, c - n) : erased();
            wrapPending = false;
            return;
        case 'X':
            breakWideAround(column, std::min(columns, column + n));
            for (int c = column; c < std::min(columns, column + n); ++c) cell(row, c) = erased();
            wrapPending = false;
            return;
        case 'K':
            EXPECT_EQ(parameters, "");
            breakWideAround(column, columns);
            for (int c = column; c < columns; ++c) cell(row, c) = erased();
            wrapPending = false;
            return;
        case 'J':
            EXPECT_EQ(parameters, "2");
            for (EmulatedCell& each : cells) each = erased();
            return;
        case 'C':
            column = std::min(column + n, columns - 1);
            wrapPending = false;
            return;
        default: ADD_FAILURE() << "sequence outside the subset: " << parameters << final;
        }
    }
};

// The emulated terminal shows the page as laid out for the charset, and the cursor as
// asked; outside the area nothing was drawn.
void expectShows(const Emulator& terminalSeen, const PageCells& page, const CursorState& cursor,
                 terminal::Charset charset) {
    std::vector<terminal::GlyphCell> want;
    std::vector<terminal::Marks> marks;
    int cursorColumn = cursor.position.column;
    for (int row = 0; row < platform::screenRows; ++row) {
        terminal::LaidOutRow laid;
        terminal::layOutRow(&page[static_cast<std::size_t>(row * platform::screenColumns)], charset, laid);
        want.insert(want.end(), laid.cells.begin(), laid.cells.end());
        marks.insert(marks.end(), laid.marks.begin(), laid.marks.end());
        if (row == cursor.position.row) cursorColumn = laid.columnOf[cursor.position.column];
    }
    int wrong = 0;
    for (int row = 0; row < terminalSeen.rows; ++row)
        for (int column = 0; column < terminalSeen.columns; ++column) {
            const EmulatedCell& seen = terminalSeen.at(row, column);
            if (row >= platform::screenRows || column >= platform::screenColumns) {
                if (seen.character != defaultCell && wrong++ < 5)
                    ADD_FAILURE() << "drawn outside at " << row << "," << column;
                continue;
            }
            const terminal::GlyphCell wanted = want[static_cast<std::size_t>(row * platform::screenColumns + column)];
            const int wantedCharacter =
                wanted.character == terminal::wideRight ? rightHalf : static_cast<int>(wanted.character);
            const EmulatedCell shown = seen.character == defaultCell ? EmulatedCell{0x20, 0x07, {}} : seen;
            const bool same = shown.character >= 0 &&
                              (shown.character == 0x20 && wantedCharacter == 0x20
                                   ? visibleBackground(shown.attribute) == visibleBackground(wanted.attribute)
                                   : shown.character == wantedCharacter && shown.attribute == wanted.attribute) &&
                              shown.marks == marks[static_cast<std::size_t>(row * platform::screenColumns + column)];
            if (!same && wrong++ < 5)
                ADD_FAILURE() << "cell " << row << "," << column << " shows " << shown.character << "/"
                              << int{shown.attribute} << " and " << int{shown.marks.count} << " marks, the page has "
                              << wantedCharacter << "/" << int{wanted.attribute};
        }
    EXPECT_EQ(terminalSeen.cursorVisible, cursor.visible);
    if (cursor.visible) {
        EXPECT_EQ(terminalSeen.row, cursor.position.row);
        EXPECT_EQ(terminalSeen.column, cursorColumn);
    }
}

// A viewer-like page: header, 23 rows of text lines, the command row.
struct ViewerPage {
    std::vector<std::string> lines;
    int top = 0, offset = 0;
    PageCells render() const {
        PageCells page{};
        for (int column = 0; column < 80; ++column) {
            page[static_cast<std::size_t>(column)] = {
                static_cast<std::uint8_t>("QEL notes.txt   12k 22-12-26 14:28"[column % 34]), 0x41};
            page[static_cast<std::size_t>(24 * 80 + column)] = {
                static_cast<std::uint8_t>(column < 8 ? "Command:"[column] : ' '),
                static_cast<std::uint8_t>(column < 8 ? 0x41 : 0x70)};
        }
        for (int row = 1; row <= 23; ++row) {
            const std::size_t line = static_cast<std::size_t>(top + row - 1);
            for (int column = 0; column < 80; ++column) {
                const std::string& text = line < lines.size() ? lines[line] : std::string();
                const std::size_t at = static_cast<std::size_t>(column + offset);
                page[static_cast<std::size_t>(row * 80 + column)] = {
                    static_cast<std::uint8_t>(at < text.size() ? text[at] : ' '), 0x34};
            }
        }
        return page;
    }
};

const std::vector<std::string> englishWords{"the", "screen", "of",   "a",    "file", "viewer", "moves", "by",  "lines",
                                            "and", "pages",  "with", "text", "on",   "it",     "every", "row", "shows"};

std::vector<std::string> ordinaryLines(std::mt19937& random, int count, int shortest = 30, int longest = 79,
                                       const std::vector<std::string>& words = englishWords) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        const int length = std::uniform_int_distribution<int>(shortest, longest)(random);
        std::string line;
        while (static_cast<int>(line.size()) < length) {
            if (!line.empty()) line += ' ';
            line += words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random)];
        }
        line.resize(static_cast<std::size_t>(length));
        lines.push_back(line);
    }
    return lines;
}

// The position is column first, then row: column 8 of row 24, just after the eight characters of
// "Command:".
const CursorState viewerCursor{true, {8, 24}, terminal::CursorStyle::terminalDefault};

struct Drawn {
    Emulator seen;
    ScreenWriter writer;
    explicit Drawn(const TerminalTraits& traits) : seen(traits), writer(traits) {}
    std::size_t frame(const PageCells& page, const CursorState& cursor) {
        std::string out;
        writer.frame(out, page, cursor);
        seen.feed(out);
        expectShows(seen, page, cursor, writer.traits().charset);
        return out.size();
    }
};

TEST(ScreenWriter, LongRandomRunsLeaveTheTerminalShowingEachPage) {
    std::vector<TerminalTraits> variants;
    variants.push_back({});
    variants.push_back({ColourMode::linux16, true, true, 80, 25});
    variants.push_back({ColourMode::truecolour, false, true, 80, 25});
    variants.push_back({ColourMode::ansi16, false, false, 80, 25});  // GNU screen: erases in default colours
    variants.push_back({ColourMode::ansi16, false, true, 100, 30});  // larger than the PC's screen
    variants.push_back({ColourMode::ansi16, true, false, 132, 43});
    // Fewer rows than the PC's: only the page's first rows are drawn, and nothing below.
    variants.push_back({ColourMode::ansi16, false, true, 80, 24});
    variants.push_back({ColourMode::linux16, true, true, 80, 24});
    variants.push_back({ColourMode::ansi16, false, false, 80, 5});
    for (const TerminalTraits& traits : variants) {
        SCOPED_TRACE(traits.columns * 1000 + traits.rows * 10 + static_cast<int>(traits.colours) +
                     (traits.linuxConsole ? 5 : 0));
        std::mt19937 random(7);
        Drawn drawn(traits);
        ViewerPage view{ordinaryLines(random, 400, 0, 110)};
        PageCells page = view.render();
        CursorState cursor = viewerCursor;
        const int shownRows = std::min(traits.rows, 25);
        cursor.position.row = static_cast<std::uint8_t>(std::min(24, shownRows - 1));
        for (int step = 0; step < 300 && !testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(step);
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
            case 0:
                view.top = std::min(view.top + 1, 370);
                page = view.render();
                break;
            case 1:
                view.top = std::max(view.top - 1, 0);
                page = view.render();
                break;
            case 2:
                view.top = std::uniform_int_distribution<int>(0, 370)(random);
                page = view.render();
                break;
            case 3:
                view.offset = std::min(view.offset + 4, 60);
                page = view.render();
                break;
            case 4:
                view.offset = std::max(view.offset - 4, 0);
                page = view.render();
                break;
            case 5: {
                // A highlight flips the attribute of part of a row, as the menu picker does.
                const int row = std::uniform_int_distribution<int>(0, 24)(random);
                for (int column = 5; column < 35; ++column)
                    page[static_cast<std::size_t>(row * 80 + column)].attribute ^= 0x88;
                break;
            }
            case 6: {
                // Scattered cells of any byte and attribute.
                for (int i = 0; i < 12; ++i)
                    page[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 1999)(random))] = {
                        static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
                break;
            }
            case 7: {
                // A scroll of a narrow window, which no terminal region can carry.
                for (int row = 3; row < 10; ++row)
                    for (int column = 10; column < 30; ++column)
                        page[static_cast<std::size_t>(row * 80 + column)] =
                            page[static_cast<std::size_t>((row + 1) * 80 + column)];
                break;
            }
            case 8:
                cursor.visible = !cursor.visible;
                cursor.position = {static_cast<std::uint8_t>(random() % 80),
                                   static_cast<std::uint8_t>(random() % static_cast<unsigned>(shownRows))};
                break;
            default:
                // The dissolve's pass: every cell one step nearer a grey blank.
                for (platform::Cell& cell : page) {
                    cell.attribute = 0x07;
                    if (cell.character != 0x20)
                        cell.character = static_cast<std::uint8_t>(
                            cell.character + (static_cast<std::int8_t>(cell.character) >= 0x20 ? -1 : 1));
                }
                break;
            }
            drawn.frame(page, cursor);
        }
        std::string out;
        drawn.writer.leave(out);
        drawn.seen.feed(out);
        EXPECT_EQ(drawn.seen.top, 0);
        EXPECT_EQ(drawn.seen.bottom, traits.rows - 1);
        EXPECT_TRUE(drawn.seen.cursorVisible);
        EXPECT_EQ(drawn.seen.style, terminal::CellStyle{});
    }
}

// UTF-8 text: characters of two and three bytes, wide ones, box art that stays CP437,
// lines cut inside their characters by pans and by the right edge, characters with
// marks, and controls of direction that are drawn as stand-ins.
TEST(ScreenWriter, Utf8RowsInLongRandomRunsShowTheirCharacters) {
    const std::vector<std::string> words{"caf\xC3\xA9",
                                         "e\xCC\x81",
                                         "\xE4\xB8\xAD\xCC\x81\xCC\xA3",
                                         "\xF0\x9F\x9A\x80",
                                         "ab\xE2\x80\xAE"
                                         "cd",
                                         "na\xC3\xAFve",
                                         "\xE2\x80\x94",
                                         "\xE4\xB8\xAD\xE6\x96\x87",
                                         "\xF0\x9F\x8E\x89",
                                         "text",
                                         "\xC9\xCD\xBB",
                                         "r\xC3\xA9sum\xC3\xA9",
                                         "a"};
    for (const bool bce : {true, false}) {
        SCOPED_TRACE(bce);
        TerminalTraits traits;
        traits.backgroundColourErase = bce;
        traits.charset = terminal::Charset::utf8;
        std::mt19937 random(11);
        Drawn drawn(traits);
        ViewerPage view{ordinaryLines(random, 300, 0, 120, words)};
        PageCells page = view.render();
        CursorState cursor = viewerCursor;
        for (int step = 0; step < 300 && !testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(step);
            switch (std::uniform_int_distribution<int>(0, 7)(random)) {
            case 0:
                view.top = std::min(view.top + 1, 270);
                page = view.render();
                break;
            case 1:
                view.top = std::max(view.top - 1, 0);
                page = view.render();
                break;
            case 2:
                view.top = std::uniform_int_distribution<int>(0, 270)(random);
                page = view.render();
                break;
            case 3:
                view.offset = std::min(view.offset + 1 + static_cast<int>(random() % 4), 60);
                page = view.render();
                break;
            case 4:
                view.offset = std::max(view.offset - 4, 0);
                page = view.render();
                break;
            case 5: {
                const int row = std::uniform_int_distribution<int>(0, 24)(random);
                const int from = std::uniform_int_distribution<int>(0, 60)(random);
                for (int column = from; column < from + 17; ++column)
                    page[static_cast<std::size_t>(row * 80 + column)].attribute ^= 0x18;
                break;
            }
            case 6:
                for (int i = 0; i < 12; ++i)
                    page[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 1999)(random))].character =
                        static_cast<std::uint8_t>(random());
                break;
            default:
                cursor.visible = !cursor.visible;
                cursor.position = {static_cast<std::uint8_t>(random() % 80), static_cast<std::uint8_t>(random() % 25)};
                break;
            }
            drawn.frame(page, cursor);
        }
    }
}

TEST(ScreenWriter, ViewerMovesCostWhatALeanPagerWrites) {
    std::mt19937 random(3);
    for (const bool linux : {false, true}) {
        SCOPED_TRACE(linux);
        TerminalTraits traits;
        traits.linuxConsole = linux;
        traits.colours = linux ? ColourMode::linux16 : ColourMode::ansi16;
        Drawn drawn(traits);
        ViewerPage view{ordinaryLines(random, 200, 30, 70)};
        drawn.frame(view.render(), viewerCursor);
        EXPECT_EQ(drawn.frame(view.render(), viewerCursor), 0u);  // nothing changed, nothing sent

        ++view.top;
        EXPECT_LE(drawn.frame(view.render(), viewerCursor), 99u);  // Down: a scroll and one line
        view.top += 23;
        EXPECT_LE(drawn.frame(view.render(), viewerCursor), 1397u);  // PgDn
        view.offset += 4;
        EXPECT_LE(drawn.frame(view.render(), viewerCursor), 805u);  // Right: every row moves sideways
        view.top = 170;
        EXPECT_LE(drawn.frame(view.render(), viewerCursor), 1474u);  // End
        --view.top;
        EXPECT_LE(drawn.frame(view.render(), viewerCursor), 99u);  // Up
    }
}

// The PC's own scrolls, told to one writer and not to another, over a run of line steps
// (one or a few between frames), jumps, pans and false reports: the told writer leaves
// the terminal showing every page, as the other does, and never in more bytes: a scroll
// told of that did not happen (a jump reported as a step) is not made.
TEST(ScreenWriter, ScrollsThePcToldOfAreMadeAndFalseOnesRefused) {
    for (const TerminalTraits& traits : {TerminalTraits{}, TerminalTraits{ColourMode::linux16, true, true, 80, 25},
                                         TerminalTraits{ColourMode::ansi16, false, false, 80, 25},
                                         TerminalTraits{ColourMode::ansi16, false, true, 80, 24},
                                         TerminalTraits{ColourMode::ansi16, false, true, 80, 5}}) {
        SCOPED_TRACE(traits.rows * 10 + static_cast<int>(traits.colours));
        std::mt19937 random(11);
        Drawn told(traits), untold(traits);
        ViewerPage view{ordinaryLines(random, 300, 0, 79)};
        CursorState cursor = viewerCursor;
        cursor.position.row = static_cast<std::uint8_t>(std::min(24, traits.rows - 1));
        told.frame(view.render(), cursor);
        untold.frame(view.render(), cursor);
        std::size_t toldBytes = 0, untoldBytes = 0;
        for (int step = 0; step < 200 && !testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(step);
            const int kind = std::uniform_int_distribution<int>(0, 5)(random);
            if (kind <= 2) {
                // One to three steps down or up, each scrolling the text rows by one.
                const int steps = std::uniform_int_distribution<int>(1, 3)(random);
                const int by = kind == 0 ? -1 : 1;
                for (int i = 0; i < steps && view.top + by >= 0 && view.top + by <= 270; ++i) {
                    view.top += by;
                    told.writer.scrolled(1, 23, by, 0x34);
                }
            } else if (kind == 3) {
                view.top = std::uniform_int_distribution<int>(0, 270)(random);
                told.writer.scrolled(1, 23, 1, 0x34);  // not what happened
            } else if (kind == 4) {
                view.offset = (view.offset + 4) % 24;
            } else {
                // A step down, then the row it let in rewritten by hand in another colour.
                view.top = std::min(view.top + 1, 270);
                told.writer.scrolled(1, 23, 1, 0x34);
            }
            const PageCells page = view.render();
            const std::size_t toldNow = told.frame(page, cursor), untoldNow = untold.frame(page, cursor);
            EXPECT_LE(toldNow, untoldNow) << "kind " << kind;
            toldBytes += toldNow;
            untoldBytes += untoldNow;
        }
        EXPECT_LE(toldBytes, untoldBytes);
    }
}

// A page of new text is written on blanks, as a pager writes a new page: its text, a
// line end for each row and a few bytes of set-up, whatever the rows showed before and
// however the lines of the two pages happen to match. Lines cut inside a character are
// rows of PC glyphs, counted as drawn.
TEST(ScreenWriter, AWhollyNewPageCostsItsTextAndLineEnds) {
    const std::vector<std::string> words{"the", "of", "and", "screen", "caf\xC3\xA9", "\xE2\x80\x94", "row", "a"};
    for (const auto charset : {terminal::Charset::cp437, terminal::Charset::utf8}) {
        SCOPED_TRACE(static_cast<int>(charset));
        std::mt19937 random(5);
        TerminalTraits traits;
        traits.charset = charset;
        Drawn drawn(traits);
        ViewerPage view{ordinaryLines(random, 200, 20, 79, charset == terminal::Charset::utf8 ? words : englishWords)};
        drawn.frame(view.render(), viewerCursor);
        for (const int top : {23, 46, 120}) {
            view.top = top;
            const PageCells page = view.render();
            // The bytes of each text row's characters up to its last one not blank.
            std::size_t text = 0;
            for (int row = 1; row <= 23; ++row) {
                terminal::LaidOutRow laidOut;
                terminal::layOutRow(&page[static_cast<std::size_t>(row * 80)], charset, laidOut);
                std::size_t upToLast = text;
                for (const terminal::GlyphCell cell : laidOut.cells) {
                    if (cell.character == terminal::wideRight) continue;
                    char bytes[platform::utf8MaxLength];
                    text += platform::writeUtf8(cell.character, bytes);
                    if (cell.character != U' ') upToLast = text;
                }
                text = upToLast;
            }
            // The set-up: the scroll region, the colours, the scroll, the cursor's place.
            EXPECT_LE(drawn.frame(page, viewerCursor), text + 2 * 23 + 32) << top;
        }
    }
}

// The first frame and a repaint change every row, yet never scroll the whole terminal:
// what it showed before would go into its scrollback. (A screen of one colour, where
// writing every row on blanks is cheapest.)
TEST(ScreenWriter, AFrameOfEveryRowPushesNothingIntoTheScrollback) {
    std::mt19937 random(9);
    const std::vector<std::string> lines = ordinaryLines(random, 25, 20, 79);
    PageCells page{};
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const std::string& line = lines[static_cast<std::size_t>(row)];
            const auto at = static_cast<std::size_t>(column);
            page[static_cast<std::size_t>(row * 80 + column)] = {
                static_cast<std::uint8_t>(at < line.size() ? line[at] : ' '), 0x1F};
        }
    Drawn drawn(TerminalTraits{});
    drawn.frame(page, viewerCursor);
    drawn.writer.forget();
    drawn.frame(page, viewerCursor);
    EXPECT_EQ(drawn.seen.rowsIntoScrollback, 0);
}

TEST(ScreenWriter, AssumedCellsAreNotSentAgain) {
    TerminalTraits traits;
    ScreenWriter writer(traits);
    PageCells page{};
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = {static_cast<std::uint8_t>('a' + i % 26), 0x07};
    // Tells the writer that the terminal already shows this page. The first frame then has no
    // cells to send and merely hides the cursor.
    writer.assume(page);
    std::string out;
    writer.frame(out, page, {false, {}, terminal::CursorStyle::terminalDefault});
    EXPECT_EQ(out, "\x1b[?25l");
    // One highlighted item: its cells alone.
    for (int column = 4; column < 14; ++column) page[static_cast<std::size_t>(2 * 80 + column)].attribute ^= 0x18;
    out.clear();
    writer.frame(out, page, {false, {}, terminal::CursorStyle::terminalDefault});
    // Row 2, column 4 is "3;5" when counted from one. Cell 164 holds 'a' + 164 % 26, which is 'i',
    // and ten cells run to 'r'. The attribute 0x07 ^ 0x18 is 0x1F, bright white on blue, hence 97
    // and 44. The cursor is already hidden, so that sequence is not repeated.
    EXPECT_EQ(out, "\x1b[3;5H\x1b[0;97;44mijklmnopqr");
}

// A cell read back is written back in the style the terminal showed it in once the bar
// has left it, and with only its blink and intensity changed (the chosen item's mark)
// in that style with blink, and brightness as a bright standard colour or as bold.
TEST(ScreenWriter, CellsReadBackAreWrittenBackInTheStyleShown) {
    struct Case {
        const char* sgr;  // the style the terminal showed
        std::uint8_t mark;
        const char* written;  // what the cell is written back with; "" as the attribute is
    };
    const Case cases[] = {
        {"32", 0, "\x1b[0;32m"},
        {"38;5;208", 0, "\x1b[0;38;5;208m"},
        {"48;2;10;20;30", 0, "\x1b[0;48;2;10;20;30m"},
        {"7", 0, "\x1b[0;7m"},
        {"", 0x88, "\x1b[0;1;5m"},
        {"32", 0x88, "\x1b[0;5;92m"},
        {"1;32", 0x88, "\x1b[0;5;32m"},
        {"38;5;208", 0x08, "\x1b[0;1;38;5;208m"},
        {"7;44", 0x88, "\x1b[0;5;7;104m"},
        {"5;31", 0, "\x1b[0;5;31m"},
        // Styles the attribute is drawn in anyway go out as the attribute's own bytes.
        {"", 0, ""},
        {"97;44", 0, ""},
        {"5;31;40", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sgr) + " mark " + std::to_string(c.mark));
        terminal::CellStyle style;
        terminal::applySgr(style, c.sgr);
        PageCells page{};
        constexpr std::size_t cell = 2 * 80 + 5;
        page[cell] = {'B', terminal::attributeOf(style)};
        terminal::ShownStyles styles{};
        for (std::size_t i = 0; i < page.size(); ++i)
            styles[i] = {true, page[i].character, page[i].attribute,
                         i == cell ? style : terminal::styleOfAttribute(ColourMode::ansi16, page[i].attribute)};
        terminal::ShownCharacters characters{};
        ScreenWriter writer{TerminalTraits{}}, plain{TerminalTraits{}};
        writer.assume(page, &characters, &styles);
        plain.assume(page);
        const CursorState hidden{false, {}, terminal::CursorStyle::terminalDefault};
        std::string out, plainOut;
        writer.frame(out, page, hidden, &characters, &styles);
        EXPECT_EQ(out, "\x1b[?25l") << "a cell as it was read is not written again";
        // The bar comes and goes, then the cell is given its mark.
        for (const std::uint8_t attribute : {static_cast<std::uint8_t>(page[cell].attribute ^ 0x18),
                                             static_cast<std::uint8_t>(page[cell].attribute ^ c.mark)}) {
            page[cell].attribute = attribute;
            out.clear();
            plainOut.clear();
            writer.frame(out, page, hidden, &characters, &styles);
            plain.frame(plainOut, page, hidden);
        }
        // After the move to the cell, its colours and the character alone.
        if (*c.written == '\0') {
            EXPECT_EQ(out, plainOut);
        } else {
            const std::size_t colours = out.find("\x1b[0;");
            ASSERT_NE(colours, std::string::npos) << out;
            EXPECT_EQ(out.substr(colours), std::string(c.written) + "B");
        }
    }
}

// Blanks shown reversed show the colour of their text, which no erase paints: a run of
// them is written back as blanks, never erased.
TEST(ScreenWriter, ReversedBlanksReadBackAreWrittenNotErased) {
    terminal::CellStyle reversed;
    reversed.reverse = true;
    PageCells page{};
    terminal::ShownStyles styles{};
    for (std::size_t i = 0; i < page.size(); ++i) {
        const bool bar = i >= 2 * 80 + 5 && i < 2 * 80 + 75;
        page[i] = {' ', bar ? terminal::attributeOf(reversed) : std::uint8_t{0x07}};
        styles[i] = {true, ' ', page[i].attribute, bar ? reversed : terminal::CellStyle{}};
    }
    terminal::ShownCharacters characters{};
    ScreenWriter writer{TerminalTraits{}};
    writer.assume(page, &characters, &styles);
    const CursorState hidden{false, {}, terminal::CursorStyle::terminalDefault};
    std::string out;
    for (const std::uint8_t mask : {0x18, 0x18}) {
        for (int column = 5; column < 75; ++column) page[static_cast<std::size_t>(2 * 80 + column)].attribute ^= mask;
        out.clear();
        writer.frame(out, page, hidden, &characters, &styles);
    }
    const std::string written = "\x1b[0;7m" + std::string(70, ' ');
    EXPECT_TRUE(out.ends_with(written)) << out;
    EXPECT_EQ(out.find_first_of("XK"), std::string::npos) << out;
}

// Between two changed cells of a row, cells that already look right are written again
// when that is shorter than a move over them: up to three plain ones in the colours set,
// never a gap holding other colours.
TEST(ScreenWriter, AGapOfRightCellsIsRewrittenOnlyWhereShorterThanAMove) {
    struct Case {
        int gap;
        bool otherColours;  // the gap's first cell highlighted, as shown and as wanted
        const char* between;
    };
    const Case cases[] = {{1, false, "p"}, {3, false, "pqr"}, {4, false, "\x1b[4C"}, {2, true, "\x1b[2C"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.gap * 10 + (test.otherColours ? 1 : 0));
        PageCells page{};
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = {static_cast<std::uint8_t>('a' + i % 26), 0x07};
        if (test.otherColours) page[2 * 80 + 11].attribute = 0x70;
        ScreenWriter writer(TerminalTraits{});
        writer.assume(page);
        const CursorState hidden{false, {}, terminal::CursorStyle::terminalDefault};
        // A first change sets the colours, so the one measured needs none.
        page[0] = {'#', 0x07};
        std::string out;
        writer.frame(out, page, hidden);
        page[2 * 80 + 10].character = 'X';  // row 2 reads "opqrstuv..." from column 10
        page[static_cast<std::size_t>(2 * 80 + 11 + test.gap)].character = 'Y';
        out.clear();
        writer.frame(out, page, hidden);
        EXPECT_EQ(out, std::string("\x1b[3;11HX") + test.between + "Y");
    }
}

}  // namespace

namespace {

// A character with marks is one code in the writer's model, the codes begun again when
// a page's worth no longer fits. A row left alone meanwhile holds codes from before; the
// first new ones go to the same cells, for other marks, and must not be taken as shown.
TEST(ScreenWriter, CharactersWithMarksAreRightAfterTheirCodesAreBegunAgain) {
    TerminalTraits traits;
    traits.charset = terminal::Charset::utf8;
    Drawn drawn(traits);
    const CursorState hidden{false, {}, terminal::CursorStyle::terminalDefault};
    // Characters with marks numbered from first, 26 to a row: each number its own
    // character and mark.
    const auto marked = [](PageCells& page, int row, int first) {
        for (int i = 0; i < 26; ++i) {
            const int number = first + i, mark = 0x300 + number / 94 % 0x70;
            const auto at = static_cast<std::size_t>(row * 80 + 3 * i);
            page[at] = {static_cast<std::uint8_t>(0x21 + number % 94), 0x07};
            page[at + 1] = {static_cast<std::uint8_t>(0xC0 | mark >> 6), 0x07};
            page[at + 2] = {static_cast<std::uint8_t>(0x80 | (mark & 0x3F)), 0x07};
        }
    };
    PageCells page{};
    marked(page, 24, 0);
    drawn.frame(page, hidden);
    // Rows 0 to 22 take new codes until the next frame must begin them again.
    int codes = 26;
    while (codes <= static_cast<int>(terminal::MarkedCharacters::capacity - platform::screenCells)) {
        for (int row = 0; row < 23; ++row, codes += 26) marked(page, row, codes);
        drawn.frame(page, hidden);
    }
    // That frame: row 24's new characters take its old codes.
    for (int row = 0; row < 23; ++row)
        for (int column = 0; column < 80; ++column) page[static_cast<std::size_t>(row * 80 + column)] = {};
    marked(page, 24, 94 * 100);
    drawn.frame(page, hidden);
}

}  // namespace
