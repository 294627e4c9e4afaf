// The model's cells under libvterm's state.
#include "frontends/host/screen_model.h"

#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace host {

namespace {

using host_protocol::Cell;
using host_protocol::Colour;

int clampColumns(int columns) { return std::clamp(columns, 1, maxModelColumns); }
int clampRows(int rows) { return std::clamp(rows, 1, maxModelRows); }

ScreenModel& modelOf(void* user) { return *static_cast<ScreenModel*>(user); }

Colour colourOf(const VTermColor& colour, bool background) {
    Colour out;
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) return out;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        out.kind = Colour::Kind::indexed;
        out.index = colour.indexed.idx;
    } else {
        out.kind = Colour::Kind::rgb;
        out.red = colour.rgb.red;
        out.green = colour.rgb.green;
        out.blue = colour.rgb.blue;
    }
    return out;
}

int putGlyph(VTermGlyphInfo* info, VTermPos position, void* user) {
    ScreenModel& model = modelOf(user);
    model.lastEventBottomScroll = false;
    if (position.row < 0 || position.row >= model.rows || position.col < 0 || position.col >= model.columns) return 1;
    model.lastGlyphLength = 0;
    while (model.lastGlyphLength < ScreenModel::maxGlyphCharacters && info->chars[model.lastGlyphLength] != 0) {
        model.lastGlyph[model.lastGlyphLength] = static_cast<char32_t>(info->chars[model.lastGlyphLength]);
        ++model.lastGlyphLength;
    }
    model.lastGlyphWidth = info->width;
    Cell& cell = model.cell(position.col, position.row);
    cell.codePoint = info->chars[0] != 0 ? static_cast<char32_t>(info->chars[0]) : U' ';
    cell.foreground = model.pen.foreground;
    cell.background = model.pen.background;
    cell.bold = model.pen.bold;
    cell.blink = model.pen.blink;
    cell.reverse = model.pen.reverse;
    // The second cell of a wide character shows nothing of its own.
    if (info->width == 2 && position.col + 1 < model.columns) {
        Cell& second = model.cell(position.col + 1, position.row);
        second = cell;
        second.codePoint = U' ';
    }
    return 1;
}

int moveCursor(VTermPos position, VTermPos, int, void* user) {
    ScreenModel& model = modelOf(user);
    model.lastEventBottomScroll = false;
    model.cursorColumn = position.col;
    model.cursorRow = position.row;
    return 1;
}

int erase(VTermRect rect, int, void* user) {
    modelOf(user).lastEventBottomScroll = false;
    modelOf(user).erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
    return 1;
}

int moveRect(VTermRect destination, VTermRect source, void* user) {
    ScreenModel& model = modelOf(user);
    model.lastEventBottomScroll = false;
    // Both rectangles kept within the screen: libvterm, its scroll region or margins left
    // stale by a resize, can ask for a move that reaches outside it.
    int fromColumn = source.start_col, toColumn = destination.start_col;
    int fromRow = source.start_row, toRow = destination.start_row;
    int width = source.end_col - source.start_col, height = source.end_row - source.start_row;
    const int columnCut = std::max({0, -fromColumn, -toColumn});
    fromColumn += columnCut;
    toColumn += columnCut;
    width = std::min({width - columnCut, model.columns - fromColumn, model.columns - toColumn});
    const int rowCut = std::max({0, -fromRow, -toRow});
    fromRow += rowCut;
    toRow += rowCut;
    height = std::min({height - rowCut, model.rows - fromRow, model.rows - toRow});
    if (width <= 0 || height <= 0) return 1;
    // Overlapping rows are copied in the order that reads each before it is overwritten.
    const bool upward = toRow < fromRow;
    for (int k = 0; k < height; ++k) {
        const int offset = upward ? k : height - 1 - k;
        Cell* to = model.rowCells(toRow + offset) + toColumn;
        const Cell* from = model.rowCells(fromRow + offset) + fromColumn;
        std::memmove(static_cast<void*>(to), from, static_cast<std::size_t>(width) * sizeof(Cell));
    }
    return 1;
}

int scrollRect(VTermRect rect, int downward, int rightward, void* user) {
    ScreenModel& model = modelOf(user);
    model.lastEventBottomScroll = false;
    // A scroll of whole rows is a new order of the stored rows; anything narrower is left
    // to libvterm, which calls moveRect and erase for it.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != model.columns) return 0;
    model.rotateRows(rect.start_row, rect.end_row, downward);
    model.lastEventBottomScroll = downward == 1 && model.cursorRowNow() == rect.end_row - 1;
    model.scrollRegionHeight = rect.end_row - rect.start_row;
    return 1;
}

int setPenAttribute(VTermAttr attribute, VTermValue* value, void* user) {
    ScreenModel::Pen& pen = modelOf(user).pen;
    modelOf(user).lastEventBottomScroll = false;
    switch (attribute) {
    case VTERM_ATTR_BOLD: pen.bold = value->boolean != 0; break;
    case VTERM_ATTR_BLINK: pen.blink = value->boolean != 0; break;
    case VTERM_ATTR_REVERSE: pen.reverse = value->boolean != 0; break;
    case VTERM_ATTR_FOREGROUND: pen.foreground = colourOf(value->color, false); break;
    case VTERM_ATTR_BACKGROUND: pen.background = colourOf(value->color, true); break;
    default: break;
    }
    return 1;
}

int setTerminalProperty(VTermProp property, VTermValue* value, void* user) {
    ScreenModel& model = modelOf(user);
    model.lastEventBottomScroll = false;
    if (property == VTERM_PROP_ALTSCREEN) {
        const bool on = value->boolean != 0;
        if (on != model.alternate) {
            model.alternate = on;
            if (on) {
                const ScreenModel::Pen pen = model.pen;
                model.pen = {};
                model.erase(0, model.rows, 0, model.columns);
                model.pen = pen;
            }
        }
    }
    return 1;
}

int resize(int rows, int columns, VTermPos* delta, void* user) {
    ScreenModel& model = modelOf(user);
    model.lastEventBottomScroll = false;
    // Kept from the top-left; when the rows shrink past the cursor, the rows above it go
    // up and out, so the line being written stays in sight.
    if (model.cursorRow >= rows) {
        const int by = model.cursorRow - rows + 1;
        model.rotateRows(0, model.rows, by);
        delta->row = -by;
    }
    const int oldColumns = model.columns, oldRows = model.rows;
    model.columns = columns;
    model.rows = rows;
    // What a larger size brings in is blank on both screens, whichever is shown: the
    // other one is seen at this size once the program goes back to it.
    const bool shown = model.alternate;
    for (const bool which : {false, true}) {
        model.alternate = which;
        if (columns > oldColumns) model.erase(0, std::min(rows, oldRows), oldColumns, columns);
        if (rows > oldRows) model.erase(oldRows, rows, 0, columns);
    }
    model.alternate = shown;
    return 1;
}

// libvterm's replies to the command's queries: the real terminal answers those.
void discardReply(const char*, std::size_t, void*) {}

const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = putGlyph;
    c.movecursor = moveCursor;
    c.scrollrect = scrollRect;
    c.moverect = moveRect;
    c.erase = erase;
    c.setpenattr = setPenAttribute;
    c.settermprop = setTerminalProperty;
    c.resize = resize;
    return c;
}();

// One model a process: its cells are fixed storage, not the heap's.
// The process whose model holds them: a process forked from it holds its own copy.
pid_t storageTaken = 0;

}  // namespace

ScreenModel::ScreenModel(int requestedColumns, int requestedRows) {
    assert(storageTaken != ::getpid());
    storageTaken = ::getpid();
    // The buffers are room for the largest screen, of which a run uses a corner: they
    // are taken as the zero pages the process starts with, not constructed cell by cell
    // (which would make every page of them resident); a cell is read only once an erase
    // of the area in use or a glyph has written it.
    alignas(Buffer) static unsigned char storage[2][sizeof(Buffer)];
    primaryBuffer = std::launder(reinterpret_cast<Buffer*>(storage[0]));
    alternateBuffer = std::launder(reinterpret_cast<Buffer*>(storage[1]));
    for (Buffer* b : {primaryBuffer, alternateBuffer})
        for (int row = 0; row < maxModelRows; ++row)
            b->order[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>(row);
    columns = clampColumns(requestedColumns);
    rows = clampRows(requestedRows);
    vterm = vterm_new(rows, columns);
    vterm_set_utf8(vterm, 1);
    vterm_output_set_callback(vterm, discardReply, nullptr);
    state = vterm_obtain_state(vterm);
    vterm_state_set_callbacks(state, &callbacks, this);
    vterm_state_set_bold_highbright(state, 0);
    vterm_state_reset(state, 1);
    // Only the area in use is blanked: a resize blanks what a larger size brings in.
    alternate = true;
    erase(0, rows, 0, columns);
    alternate = false;
    erase(0, rows, 0, columns);
}

ScreenModel::~ScreenModel() {
    vterm_free(vterm);
    storageTaken = 0;
}

namespace {

constexpr std::size_t piece = 4096;

bool printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Of the eight bytes at bytes, those that are not printable ASCII (below 20h, or from 7Fh
// up) have their top bit set here; the lowest such bit is exact (the ones above it may
// not be), so it tells how many printable bytes come first.
std::uint64_t unprintable(const char* bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    const std::uint64_t below = (word - ones * 0x20) & ~word;
    const std::uint64_t above = word + ones;
    return (below | above | word) & highs;
}

// Whether the SGR of length sgr at position is a plain reset (CSI m, CSI 0 m).
bool isPlainReset(const char* bytes, std::size_t position, std::size_t sgr) {
    return sgr == 3 || (sgr == 4 && bytes[position + 2] == '0');
}

// The length of the SGR sequence (ESC [ digits, ';' and ':' m) at bytes[position], 0 when
// there is none there, whole, before length.
std::size_t sgrLength(const char* bytes, std::size_t position, std::size_t length) {
    if (position + 2 >= length || bytes[position] != platform::ascii::escape || bytes[position + 1] != '[') return 0;
    for (std::size_t p = position + 2; p < length; ++p) {
        const char c = bytes[p];
        if (c == 'm') return p + 1 - position;
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return 0;
    }
    return 0;
}

// How many bytes at the end of bytes[0, length) start a UTF-8 character that they do not
// finish: libvterm takes each write's text as whole, so such a start waits for the rest.
std::size_t unfinishedCharacter(const char* bytes, std::size_t length) {
    for (std::size_t back = 1; back <= 3 && back <= length; ++back) {
        if ((static_cast<unsigned char>(bytes[length - back]) & 0xC0) == 0x80) continue;  // look further back
        const std::string_view tail(bytes + length - back, back);
        return platform::readUtf8(tail, 0).form == platform::Utf8Form::cutShort ? back : 0;
    }
    return 0;
}

}  // namespace

void ScreenModel::follow(const char* bytes, std::size_t length) {
    for (std::size_t k = 0; k < length && lexer != Lexer::lost; ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        switch (lexer) {
        case Lexer::ground:
            if (c == platform::ascii::escape) lexer = Lexer::escape;
            break;
        case Lexer::escape:
            if (c == '[') lexer = Lexer::csi;
            else if (c == ']') lexer = Lexer::osc;
            else if (c == 'P' || c == 'X' || c == '^' || c == '_') lexer = Lexer::string;
            else if (c >= 0x20 && c <= 0x2F) lexer = Lexer::escapeIntermediate;
            else if (c >= 0x30 && c <= 0x7E) lexer = Lexer::ground;
            else lexer = Lexer::lost;
            break;
        case Lexer::escapeIntermediate:
            if (c >= 0x30 && c <= 0x7E) lexer = Lexer::ground;
            else if (!(c >= 0x20 && c <= 0x2F)) lexer = Lexer::lost;
            break;
        case Lexer::csi:
        case Lexer::csiIntermediate:
            if (c >= 0x40 && c <= 0x7E) lexer = Lexer::ground;
            else if (c >= 0x20 && c <= 0x2F) lexer = Lexer::csiIntermediate;
            else if (!(c >= 0x30 && c <= 0x3F && lexer == Lexer::csi)) lexer = Lexer::lost;
            break;
        case Lexer::osc:
        case Lexer::string:
            if (c == platform::ascii::escape) {
                stringIsOsc = lexer == Lexer::osc;
                lexer = Lexer::stringEscape;
            } else if (c == platform::ascii::bell && lexer == Lexer::osc) {
                lexer = Lexer::ground;
            } else if (c == platform::ascii::cancel || c == platform::ascii::substitute ||
                       (c == platform::ascii::bell && lexer == Lexer::string)) {
                lexer = Lexer::lost;
            }
            break;
        case Lexer::stringEscape: lexer = c == '\\' ? Lexer::ground : Lexer::lost; break;
        case Lexer::lost: break;
        }
    }
}

std::size_t ScreenModel::skipScrolledAway(const char* bytes, std::size_t position, std::size_t length,
                                          std::size_t& stretchEnd) {
    // The stretch of lines from here, and where its last lines begin: the positions of
    // the last LFs are kept, enough of them to find the one that has more lines after it
    // than the region holds.
    // Beside each LF kept, where the last plain reset before it starts (the pen's changes
    // before that one do not matter), or the stretch's start.
    const int kept = scrollRegionHeight + 2;
    static std::size_t lineFeeds[maxModelRows + 2], resets[maxModelRows + 2];
    std::size_t count = 0;
    std::size_t p = position, lastReset = position;
    while (p < length) {
        if (length - p >= 8) {
            const std::uint64_t other = unprintable(bytes + p);
            if (other == 0) {
                p += 8;
                continue;
            }
            // Straight to the first byte that is not printable (the first in memory is
            // the lowest in the word on this machine).
            if constexpr (std::endian::native == std::endian::little)
                p += static_cast<std::size_t>(std::countr_zero(other)) / 8;
        }
        const auto c = static_cast<unsigned char>(bytes[p]);
        if (printable(c) || c == '\r') {
            ++p;
        } else if (c == '\n') {
            lineFeeds[count % static_cast<std::size_t>(kept)] = p;
            resets[count % static_cast<std::size_t>(kept)] = lastReset;
            ++count;
            ++p;
        } else if (const std::size_t sgr = sgrLength(bytes, p, length)) {
            if (isPlainReset(bytes, p, sgr)) lastReset = p;
            p += sgr;
        } else {
            break;
        }
    }
    stretchEnd = p;
    if (count < static_cast<std::size_t>(kept)) return position;
    // The oldest LF kept has region height + 1 LFs after it; it must end a CR LF.
    const std::size_t lastSkipped = lineFeeds[count % static_cast<std::size_t>(kept)];
    if (lastSkipped == position || bytes[lastSkipped - 1] != '\r') return position;
    // Of what is passed over, only the pen's changes matter, and of those only the ones
    // from the last plain reset (CSI m, CSI 0 m), which undoes all before it.
    static char sgrs[piece];
    std::size_t held = 0;
    for (std::size_t q = resets[count % static_cast<std::size_t>(kept)]; q < lastSkipped;) {
        const void* escape = std::memchr(bytes + q, platform::ascii::escape, lastSkipped - q);
        if (escape == nullptr) break;
        q = static_cast<std::size_t>(static_cast<const char*>(escape) - bytes);
        const std::size_t sgr = sgrLength(bytes, q, lastSkipped);
        if (isPlainReset(bytes, q, sgr)) held = 0;
        if (held + sgr > sizeof sgrs) {
            vterm_input_write(vterm, sgrs, held);
            held = 0;
        }
        std::memcpy(sgrs + held, bytes + q, sgr);
        held += sgr;
        q += sgr;
    }
    if (held > 0) vterm_input_write(vterm, sgrs, held);
    vterm_input_write(vterm, "\r\n", 2);
    atRegionBottom = lastEventBottomScroll;
    return lastSkipped + 1;
}

void ScreenModel::write(const char* bytes, std::size_t length) { input.write(bytes, length, *this); }

void ScreenModel::pass(const char* bytes, std::size_t length) { writeSafe(bytes, length); }

void ScreenModel::repeat(unsigned count) {
    // libvterm's own REP loops for ever when the glyph it would repeat has no width, so
    // the glyph is written again here instead, as many times as the row has room for, as
    // libvterm's REP does.
    if (lastGlyphWidth < 1 || lastGlyphLength == 0) return;
    VTermPos position{};
    vterm_state_get_cursorpos(state, &position);
    const int room = columns - position.col;
    if (room < lastGlyphWidth) return;
    const unsigned times = std::min<unsigned>(count, static_cast<unsigned>(room / lastGlyphWidth));
    char glyph[maxGlyphCharacters * 4];
    std::size_t glyphLength = 0;
    for (int k = 0; k < lastGlyphLength; ++k) {
        char character[platform::utf8MaxLength];
        const char32_t c = lastGlyph[k];
        const bool valid = c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF);
        const std::size_t n = platform::writeUtf8(valid ? c : U'\uFFFD', character);
        std::memcpy(glyph + glyphLength, character, n);
        glyphLength += n;
    }
    char text[piece];
    std::size_t held = 0;
    for (unsigned k = 0; k < times; ++k) {
        if (held + glyphLength > sizeof text) {
            writeSafe(text, held);
            held = 0;
        }
        std::memcpy(text + held, glyph, glyphLength);
        held += glyphLength;
    }
    if (held > 0) writeSafe(text, held);
}

void ScreenModel::landmark(Landmark mark) {
    // A reset forgets the glyph REP would repeat.
    if (mark == Landmark::reset) lastGlyphLength = lastGlyphWidth = 0;
    if (mark == Landmark::cursorRestored) {
        // libvterm puts back a cursor saved before a resize to fewer rows or columns where
        // it was, off the screen, and then reads past its rows: it is brought inside.
        VTermPos position{};
        vterm_state_get_cursorpos(state, &position);
        if (position.row >= rows || position.col >= columns) {
            char text[32];
            const int length = std::snprintf(text, sizeof text, "\x1b[%d;%dH", std::min(position.row, rows - 1) + 1,
                                             std::min(position.col, columns - 1) + 1);
            writeSafe(text, static_cast<std::size_t>(length));
        }
    }
    if (sure) return;
    if (mark == Landmark::reset) sure = true;
    if (mark == Landmark::screenErased) erasedSinceUnsure = true;
    if (mark == Landmark::cursorPlaced) placedSinceUnsure = true;
    if (erasedSinceUnsure && placedSinceUnsure) sure = true;
}

void ScreenModel::startUnsure() {
    sure = false;
    erasedSinceUnsure = placedSinceUnsure = false;
}

std::size_t ScreenModel::answer(host_protocol::Screen& scratch, char (&out)[host_protocol::maxAnswerLength]) const {
    if (!sure)
        return host_protocol::formatRefusal(
            "its screen model lost track of the screen (a fault, or output faster than it reads); it reads it again once the screen is cleared",
            out);
    snapshot(scratch);
    return host_protocol::formatAnswer(scratch, out);
}

void ScreenModel::writeSafe(const char* bytes, std::size_t length) {
    std::size_t position = 0;
    if (carried > 0) {
        // The rest of a character the last write ended inside, as far as it is here.
        while (position < length && carried < sizeof carry &&
               (static_cast<unsigned char>(bytes[position]) & 0xC0) == 0x80 &&
               unfinishedCharacter(carry, carried) == carried)
            carry[carried++] = bytes[position++];
        if (unfinishedCharacter(carry, carried) == carried && position == length) return;
        vterm_input_write(vterm, carry, carried);
        carried = 0;
        atRegionBottom = false;
    }
    // Where the last look for lines to pass over ended without finding any: a look from
    // inside that stretch would find fewer lines still.
    std::size_t lookedUpTo = 0;
    while (position < length) {
        if (atRegionBottom && lexer == Lexer::ground && position >= lookedUpTo) {
            std::size_t stretchEnd = position;
            const std::size_t after = skipScrolledAway(bytes, position, length, stretchEnd);
            if (after == position) lookedUpTo = stretchEnd + 1;
            position = after;
            if (position >= length) break;
        }
        // libvterm decodes a stretch of text into an array on the stack as long as the
        // stretch, so it is given pieces small enough for any thread's stack; each piece
        // ends at a line feed where there is one, so that what follows a line is known
        // to start at the bottom of the region or not.
        std::size_t end = position + std::min(piece, length - position);
        if (const void* lineFeed = std::memchr(bytes + position, '\n', end - position))
            end = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes) + 1;
        const std::size_t unfinished = unfinishedCharacter(bytes + position, end - position);
        if (unfinished > 0 && end == length) {
            std::memcpy(carry, bytes + end - unfinished, unfinished);
            carried = unfinished;
            end -= unfinished;
            if (end == position) return;
        } else if (unfinished > 0 && end - position > unfinished) {
            end -= unfinished;
        }
        follow(bytes + position, end - position);
        lastEventBottomScroll = false;
        vterm_input_write(vterm, bytes + position, end - position);
        atRegionBottom = lastEventBottomScroll && bytes[end - 1] == '\n';
        position = end;
    }
}

int ScreenModel::cursorRowNow() const {
    VTermPos position{};
    vterm_state_get_cursorpos(state, &position);
    return position.row;
}

void ScreenModel::resize(int newColumns, int newRows) {
    vterm_set_size(vterm, clampRows(newRows), clampColumns(newColumns));
    // libvterm keeps the scroll region's top through a resize to fewer rows, below its
    // clamped bottom, and then scrolls a region of negative height; a terminal takes the
    // whole screen as its region after a resize anyway. Setting the region homes the
    // cursor, so it is put back where it stood.
    VTermPos position{};
    vterm_state_get_cursorpos(state, &position);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "\x1b[r\x1b[%d;%dH", position.row + 1, position.col + 1);
    writeSafe(text, static_cast<std::size_t>(length));
}

Cell* ScreenModel::rowCells(int row) {
    Buffer& b = buffer();
    return b.rows[b.order[static_cast<std::size_t>(row)]].data();
}

const Cell* ScreenModel::rowCells(int row) const {
    const Buffer& b = buffer();
    return b.rows[b.order[static_cast<std::size_t>(row)]].data();
}

Cell ScreenModel::blankCell() const {
    // An erase leaves the background it was made with, and nothing else of the pen.
    Cell blank;
    blank.background = pen.background;
    return blank;
}

void ScreenModel::rotateRows(int startRow, int endRow, int by) {
    const int height = endRow - startRow;
    if (height <= 0 || by == 0) return;
    Buffer& b = buffer();
    auto first = b.order.begin() + startRow, last = b.order.begin() + endRow;
    const int shift = std::min(std::abs(by), height);
    if (by > 0) {
        std::rotate(first, first + shift, last);
        erase(endRow - shift, endRow, 0, columns);
    } else {
        std::rotate(first, last - shift, last);
        erase(startRow, startRow + shift, 0, columns);
    }
}

void ScreenModel::erase(int startRow, int endRow, int startColumn, int endColumn) {
    const Cell blank = blankCell();
    startRow = std::max(startRow, 0);
    startColumn = std::max(startColumn, 0);
    endRow = std::min(endRow, maxModelRows);
    endColumn = std::min(endColumn, maxModelColumns);
    for (int row = startRow; row < endRow; ++row) {
        Cell* cells = rowCells(row);
        std::fill(cells + startColumn, cells + std::max(endColumn, startColumn), blank);
    }
}

void ScreenModel::snapshot(host_protocol::Screen& screen) const {
    screen.modelColumns = columns;
    screen.modelRows = rows;
    screen.cursorColumn = cursorColumn;
    screen.cursorRow = cursorRow;
    screen.columns = std::min(columns, host_protocol::areaColumns);
    screen.rows = std::min(rows, host_protocol::areaRows);
    for (int row = 0; row < screen.rows; ++row) {
        const Cell* cells = rowCells(row);
        for (int column = 0; column < screen.columns; ++column) screen.at(column, row) = cells[column];
    }
}

}  // namespace host
