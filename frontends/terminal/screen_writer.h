// What the terminal is sent to show the PC's page: it keeps a model of what the
// terminal's top-left 80 x 25 cells show (of its rows alone, on a terminal of fewer:
// the page's rows past them are never drawn) and writes only what differs. Rows that
// moved up or down as a block are moved with a scroll of a scroll region: the BIOS
// window scrolls the PC told of (scrolled), where they are all the frame moves, else
// the moves found by comparing the rows shown with the page's. A row whose text moved
// sideways (a pan) is moved with a deletion or insertion of characters, before the
// cells that still differ are written; where that costs more than writing the cells in
// place, or than scrolling the changed rows out and writing them on blanks, the
// cheaper way is taken. The bytes are the one ECMA-48 / xterm subset that xterm-likes,
// tmux and the Linux console all understand, with the Linux console's own forms where
// it lacks a function, each written by escapes.h. Rows are drawn as row_text.h lays
// them out, so the model holds the terminal's characters, not the PC's bytes; a
// character with marks is held as one code of MarkedCharacters.
//
// A cell of a screen read back that the program writes back as it read it is drawn in
// the style the terminal showed it in (ShownStyles), not in the PC colours it was read
// as: a default background stays the terminal's default, a 256-colour or RGB colour
// stays itself. Such a style is held in the model as an Ink of its own, from
// firstShownStyle on, so that cells are compared as before; there are codes for
// shownStyleCodes styles, and cells past them are drawn in their PC colours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontends/terminal/colours.h"
#include "frontends/terminal/escapes.h"
#include "frontends/terminal/row_text.h"
#include "platform/pc.h"

namespace terminal {

struct TerminalTraits {
    ColourMode colours = ColourMode::ansi16;
    // The Linux console: no SU and SD (rows are moved with IL and DL) and its own
    // cursor shape sequence.
    bool linuxConsole = false;
    // Erased cells take the current background colour (xterm, tmux, the Linux console;
    // not GNU screen unless told to).
    bool backgroundColourErase = true;
    // The terminal's size, 80 columns or more. Wider than 80, erases and sideways moves
    // would reach past the PC's screen, so they are left alone. On fewer than 25 rows
    // only the page's first rows are drawn, as many as the terminal has.
    int columns = platform::screenColumns;
    int rows = platform::screenRows;
    // How the bytes of the PC's rows are read (the locale's, or QEL_CHARSET's).
    Charset charset = Charset::cp437;
};

struct CursorState {
    bool visible = true;
    platform::CursorPosition position{};
    CursorStyle style = CursorStyle::terminalDefault;
};

class ScreenWriter {
public:
    explicit ScreenWriter(TerminalTraits traits);

    // The terminal's area shows these cells (as read back from it), with the characters
    // the PC's set has not got where readBack is given.
    // styles: how each cell read back was shown (every cell known; see ShownStyles).
    void assume(const platform::PageCells&, ShownCharacters* readBack = nullptr, const ShownStyles* styles = nullptr);
    // Nothing is known of what the terminal shows or of its modes (after it was handed
    // to someone else); the next frame paints every cell.
    void forget();
    // Only whether the cursor shows is not known.
    void forgetCursor() { cursorVisible.reset(); }
    // Clears the whole terminal in its default colours, as a mode set clears the screen.
    void clear(std::string& out);
    // Appends what brings the terminal to show page, then puts the cursor as asked;
    // readBack: the characters read back for cells that still hold their '?'.
    void frame(std::string& out, const platform::PageCells& page, const CursorState& cursor,
               ShownCharacters* readBack = nullptr, const ShownStyles* styles = nullptr);
    // The PC scrolled the terminal's rows top..bottom by rows, up where rows > 0 and
    // down where < 0, letting in blanks in fill, since the last frame. The next frame
    // makes the same moves first, where they leave rows right, and then looks for moves
    // of its own only where it was told of none: rows the program writes to text memory
    // itself (the dissolve, the picker) come with no word.
    void scrolled(int top, int bottom, int rows, Ink fill);
    // The PC moved rows in a way the terminal cannot be told of as a whole (part of a
    // row's width, or rows it does not show): the next frame finds its moves itself.
    void scrollOutOfReach() { scrollsLost = true; }
    // The cursor's visibility and style alone, where it is, with no cell drawn.
    void cursorOnly(std::string& out, bool visible, CursorStyle style);
    // Appends what puts the terminal's modes back as they were found: whole-screen
    // scrolling, default colours, its own cursor style, a visible cursor. The cells stay.
    void leave(std::string& out);
    // The bytes leave would append, with nothing changed: what a signal handler writes.
    void leaveSequence(std::string& out) const;
    // Which of the terminal's modes leave puts back; where these are the same, so are
    // its bytes, and a restore sequence made from them need not be made again.
    struct ModesToPutBack {
        bool region = false, colours = false, cursorStyle = false, cursorHidden = false;
        bool operator==(const ModesToPutBack&) const = default;
    };
    [[nodiscard]] ModesToPutBack modesToPutBack() const;

    [[nodiscard]] const TerminalTraits& traits() const { return features; }

private:
    struct Shown {
        char32_t character = unknown;  // unknown: whatever it is, it is not the PC's
        Ink attribute = 0;
    };
    // The page as the terminal is to show it, row after row.
    using GlyphPage = std::array<GlyphCell, platform::screenColumns * platform::screenRows>;
    static constexpr char32_t unknown = wideRight + 1;
    static constexpr Ink defaultColours = platform::plainAttribute;

    [[nodiscard]] static std::uint32_t lookOfShown(Shown);
    [[nodiscard]] static bool looksSame(Shown, GlyphCell);
    [[nodiscard]] Shown& at(int row, int column) {
        return shown[static_cast<std::size_t>(row * platform::screenColumns + column)];
    }
    [[nodiscard]] const Shown& at(int row, int column) const {
        return shown[static_cast<std::size_t>(row * platform::screenColumns + column)];
    }
    [[nodiscard]] bool exactWidth() const { return features.columns == platform::screenColumns; }
    [[nodiscard]] Shown erased() const;
    [[nodiscard]] bool erasesInItsColours(Ink ink) const;
    // Lays out the page into glyphs; the terminal column of the cursor's row's column.
    int layOut(const platform::PageCells& page, int pageCursorRow, int pageCursorColumn, ShownCharacters* readBack,
               const ShownStyles* styles);
    // Gives the cells of a laid-out row that hold what was read back the ink of the
    // style they were shown in.
    void restoreShownStyles(const platform::Cell* row, int r, const ShownStyles&, LaidOutRow&);
    // The ink of a style read back; 0 once there is no code left for a new one.
    [[nodiscard]] Ink inkOf(const CellStyle&);

    void setColours(std::string& out, Ink attribute);
    void setBackground(std::string& out, Ink attribute);
    void moveTo(std::string& out, int row, int column);
    [[nodiscard]] int gapCost(int row, int from, int to) const;
    void putCell(std::string& out, int row, int column);

    // A hash of each row's looks.
    using RowKeys = std::array<std::uint64_t, platform::screenRows>;
    // Each cell's look, of the page to show or of what the terminal shows.
    using Looks = std::array<std::uint32_t, platform::screenCells>;
    void shownLooks(Looks& looks) const;
    [[nodiscard]] static std::uint64_t rowKey(const std::uint32_t* looks);
    [[nodiscard]] static RowKeys rowKeys(const Looks& looks);
    [[nodiscard]] static bool sameRow(const Looks& page, int row, const Looks& shownNow, int from);
    // Makes the one block move of rows that saves the most rows from being written; false
    // when none saves any. shownNow and shownKeys hold the looks and row keys of what the
    // terminal shows, before and after.
    bool scrollOnce(std::string& out, const Looks& page, const RowKeys& pageKeys, Looks& shownNow, RowKeys& shownKeys);
    // Makes the moves the PC told of where they are all the frame moves: each row they
    // keep is then right and only the rows they let in are left to write. False, with
    // nothing made, where there were none or they are not the whole story.
    bool replayScrolls(std::string& out, const Looks& page, const RowKeys& pageKeys, Looks& shownNow,
                       RowKeys& shownKeys);
    // Moves the rows top..bottom by shift (up when > 0) on the terminal and in the model,
    // the looks and keys of what it shows with them.
    void moveRows(std::string& out, int top, int bottom, int shift, Ink fill, Looks& shownNow, RowKeys& shownKeys);
    void setRegion(std::string& out, int top, int bottom);
    void scrollRegion(std::string& out, int top, int bottom, int rows, Ink fill);
    // A sideways move of a row's cells from its first changed column: by > 0 to the left
    // (DCH), by < 0 to the right (ICH), 0 none.
    struct Shift {
        int first = 0;
        int by = 0;
    };
    using RowShifts = std::array<Shift, platform::screenRows>;
    [[nodiscard]] Shift bestShift(int row, const std::uint32_t* want, const std::uint32_t* have) const;
    [[nodiscard]] Shift bestShift(int row) const;  // from the model as it is
    void shiftRow(std::string& out, int row, Shift shift);
    void writeRow(std::string& out, int row);
    int writeRun(std::string& out, int row, int column);
    // Which rows do not yet show what they are to show.
    using RowsChanged = std::array<bool, platform::screenRows>;
    // The longest band of two rows or more that all need writing, as the plan on blanks
    // scrolls it out; height 0 when there is none.
    struct Band {
        int top = 0;
        int height = 0;
    };
    [[nodiscard]] Band changedBand(const RowsChanged& changed) const;
    Band clearChangedBand(std::string& out, const RowsChanged& changed);

    // The ways of bringing the rows up to date, each after the block moves of rows:
    // moved, with the sideways moves of rows; inPlace, cells written where they are
    // (a row's text may match its old text moved sideways by chance, which a move
    // pays for without gaining); onBlanks, the longest band of changed rows scrolled
    // out first and written on blanks, as a new page is.
    enum class Plan { moved, inPlace, onBlanks };
    void draw(std::string& out, Plan plan, const RowsChanged& changed, const RowShifts& shifts,
              const CursorState& cursor, int cursorRowOnPage, int cursorColumnOnPage);
    // What a plan's draw changes: the cells shown (of the rows given), the cursor,
    // colours and region.
    struct Model;
    void save(Model& model, const RowsChanged& rows) const;
    void restore(const Model& model, const RowsChanged& rows);
    // Takes the looks of the rows given again from the cells shown.
    void refreshShownLooks(const RowsChanged& rows);

    // The PC's scrolls since the last frame, in their order; one told of past the last
    // kept loses them all, and the frame finds its moves itself.
    struct Scroll {
        int top = 0, bottom = 0, rows = 0;
        Ink fill = 0;
    };
    static constexpr std::size_t scrollsKept = 8;
    std::array<Scroll, scrollsKept> scrolls{};
    std::size_t scrollCount = 0;
    bool scrollsLost = false;
    void dropScrolls() { scrollCount = 0, scrollsLost = false; }

    TerminalTraits features;
    // The codes that the glyphs and the model hold for characters with marks.
    MarkedCharacters marked;
    // The styles of the screen read back that have an ink, from firstShownStyle on.
    static constexpr std::size_t shownStyleCodes = 768;
    struct StyleHash {
        std::size_t operator()(const CellStyle&) const;
    };
    std::vector<CellStyle> shownStyles;
    std::unordered_map<CellStyle, Ink, StyleHash> inks;
    int rowCount;  // the page's rows the terminal shows: its rows, 25 at most
    std::array<Shown, platform::screenColumns * platform::screenRows> shown{};
    GlyphPage glyphs{};                 // the page of the frame being drawn
    platform::PageCells laidOutPage{};  // the cells glyphs were laid out from
    bool laidOutKnown = false;          // glyphs hold laidOutPage's rows, read-back aside
    Looks pageLooksOf{};                // the looks of glyphs, and the key of each row
    RowKeys pageKeysOf{};
    Looks shownLooksOf{};  // the looks of shown and its rows' keys, while shownLooksKnown
    RowKeys shownKeysOf{};
    bool shownLooksKnown = false;
    // The attribute the terminal writes with, not known at first: the shell may have
    // left any attributes set, so the first change starts with a reset.
    std::optional<Ink> colours;
    // Where the cursor is, where known; column 80: the last column was just written.
    std::optional<int> cursorRow, cursorColumn;
    int regionTop = 0, regionBottom = 0;  // the scroll region, terminal rows from 0
    bool regionKnown = true;
    std::optional<bool> cursorVisible = true;
    std::optional<CursorStyle> style = CursorStyle::terminalDefault;  // the one sent last
};

struct ScreenWriter::Model {
    // Only the rows saved are set.
    std::array<Shown, platform::screenColumns * platform::screenRows> shown;
    std::optional<Ink> colours;
    std::optional<int> cursorRow, cursorColumn;
    int regionTop, regionBottom;
    bool regionKnown;
    std::optional<bool> cursorVisible;
    std::optional<CursorStyle> style;
};

}  // namespace terminal
