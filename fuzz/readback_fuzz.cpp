// Feeds arbitrary bytes to the parsers of what the terminal's layers give back: the
// styled text of tmux, kitty and WezTerm, GNU screen's hardcopy, the Linux console's
// dump, kitty's JSON reply and the replies told apart from keys typed ahead. The first
// byte picks the parser (low three bits) and the pane the reply was read from (the next
// three); the rest is the reply. Beside the sanitizers' checks, what each parser takes
// must hold together:
//   - a reply taken from a pane is taken the same from a larger one (the pane only
//     refuses; what lies beyond the PC's 80 x 25 is dropped), and refused by a pane of
//     fewer than 80 x 25 cells;
//   - plain printable ASCII is placed cell for cell, on 07h, whatever the parser;
//   - a styled text's escapes are only styles: one that sets none (a private mode, a
//     title, a reset at the end) changes no cell, and text with no escape is on 07h;
//   - a character kept beside its '?' is in a cell that holds '?';
//   - the console's attributes are its dump's bytes, and its characters too where it
//     gives no code points;
//   - kitty's text, written back as a reply, is read back the same;
//   - the keys typed ahead are the input's bytes in order, less the replies.
// Any fault aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/common/json_reader.h"
#include "frontends/common/kitty_remote.h"
#include "frontends/terminal/readback_cells.h"
#include "frontends/terminal/readback_parsers.h"

namespace {

using terminal::PaneSize;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "read-back fault: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

// With QEL_FUZZ_VERBOSE set, what each parser made of its input, to tell that a seed
// reaches the parser's end.
void tell(const char* parser, bool taken) {
    static const bool verbose = std::getenv("QEL_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "%s: %s\n", parser, taken ? "taken" : "refused");
}

// Panes a reply may be read from: the PC's page exactly, a little and much larger, one
// column short of it, and fewer rows than it (terminal row r is PC row r).
constexpr PaneSize panes[8] = {{80, 25}, {81, 26}, {132, 43}, {300, 100}, {80, 60}, {200, 25}, {79, 25}, {80, 24}};

PaneSize larger(PaneSize pane) { return {pane.columns + 17, pane.rows + 5}; }

// A pane as wide as the page holds the PC's rows it has.
bool paneHoldsPage(PaneSize pane) { return pane.columns >= 80 && pane.rows >= 1; }

// The cells of printable ASCII text in lines, where every line fits the pane; none for
// other text.
std::optional<platform::PageCells> plainCells(std::string_view text, PaneSize pane) {
    platform::PageCells cells{};
    int row = 0, column = 0;
    for (const char c : text) {
        if (c == '\n') {
            if (++row > pane.rows) return std::nullopt;
            column = 0;
            continue;
        }
        if (c < 0x20 || c > 0x7E || row >= pane.rows || column >= pane.columns) return std::nullopt;
        if (row < platform::screenRows && column < platform::screenColumns)
            cells[static_cast<std::size_t>(row * platform::screenColumns + column)] = {static_cast<std::uint8_t>(c),
                                                                                       platform::plainAttribute};
        ++column;
    }
    return cells;
}

bool plainAscii(std::string_view text) {
    for (const char c : text)
        if (c != '\n' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

bool allPlain(const platform::PageCells& cells) {
    for (const platform::Cell& cell : cells)
        if (cell.attribute != platform::plainAttribute) return false;
    return true;
}

void checkStyled(std::string_view text, PaneSize pane) {
    terminal::ShownCharacters shown{};
    static terminal::ShownStyles styles;
    const std::optional<platform::PageCells> cells = terminal::parseStyledText(text, pane, &shown, &styles);
    tell("styled text", cells.has_value());
    if (!paneHoldsPage(pane)) require(!cells, "a styled text was taken from a pane smaller than the page");
    if (plainAscii(text) && paneHoldsPage(pane)) {
        const std::optional<platform::PageCells> plain = plainCells(text, pane);
        require(cells.has_value() == plain.has_value(), "plain text was taken or refused unlike its lines");
        if (cells) require(*cells == *plain, "plain text was placed in other cells than its own");
    }
    if (!cells) return;
    for (std::size_t k = 0; k < shown.size(); ++k)
        require(shown[k].character == 0 || (*cells)[k].character == terminal::unknownGlyph,
                "a character kept beside its '?' is in a cell without one");
    // A style is kept for the cell it was read in, as that cell reads, its mapping to
    // the PC's colours the cell's attribute.
    for (std::size_t k = 0; k < styles.size(); ++k) {
        if (!styles[k].known) continue;
        require(styles[k].character == (*cells)[k].character && styles[k].attribute == (*cells)[k].attribute,
                "a style was kept for a cell that reads otherwise");
        require(terminal::attributeOf(styles[k].style) == styles[k].attribute,
                "a style kept is not the one its cell's attribute was read from");
    }
    if (text.find('\x1b') == std::string_view::npos)
        require(allPlain(*cells), "a styled text without escapes has colours");
    const std::optional<platform::PageCells> wider = terminal::parseStyledText(text, larger(pane));
    require(wider && *wider == *cells, "a larger pane read a styled text otherwise");
    // Escapes that set no style: a private mode before the text, a title, and a reset
    // after the last character.
    const std::string around = "\x1b[?25l\x1b]2;title\x07" + std::string(text) + "\x1b[m";
    const std::optional<platform::PageCells> wrapped = terminal::parseStyledText(around, pane);
    require(wrapped && *wrapped == *cells, "escapes that set no style changed the cells");
}

void checkHardcopy(std::string_view text, PaneSize pane) {
    const std::optional<platform::PageCells> cells = terminal::parseHardcopy(text, pane);
    tell("hardcopy", cells.has_value());
    if (!paneHoldsPage(pane)) require(!cells, "a hardcopy was taken from a pane smaller than the page");
    if (plainAscii(text) && paneHoldsPage(pane)) {
        const std::optional<platform::PageCells> plain = plainCells(text, pane);
        require(cells.has_value() == plain.has_value(), "a plain hardcopy was taken or refused unlike its lines");
        if (cells) require(*cells == *plain, "a plain hardcopy was placed in other cells than its own");
    }
    if (!cells) return;
    require(allPlain(*cells), "a hardcopy has colours");
    const std::optional<platform::PageCells> wider = terminal::parseHardcopy(text, larger(pane));
    require(wider && *wider == *cells, "a larger pane read a hardcopy otherwise");
}

// The dump of vcsa is as long as its header says, or the whole input where that is
// shorter; the rest is vcsu's code points.
void checkConsole(std::string_view input) {
    std::size_t split = input.size();
    if (input.size() >= 4) {
        const auto rows = static_cast<unsigned char>(input[0]), columns = static_cast<unsigned char>(input[1]);
        split = std::min(input.size(), 4 + std::size_t{rows} * columns * 2);
    }
    const std::string_view vcsa = input.substr(0, split), vcsu = input.substr(split);
    const std::optional<platform::PageCells> cells = terminal::parseConsoleDump(vcsa, vcsu);
    tell(vcsu.empty() ? "console dump" : "console dump with code points", cells.has_value());
    if (!cells) return;
    const int rows = static_cast<unsigned char>(vcsa[0]), columns = static_cast<unsigned char>(vcsa[1]);
    require(rows >= 1 && columns >= 80 && vcsa.size() == 4 + std::size_t(rows) * columns * 2,
            "a console dump was taken whose header does not fit it");
    require(static_cast<unsigned char>(vcsa[2]) < columns && static_cast<unsigned char>(vcsa[3]) < rows,
            "a console dump was taken with its cursor outside it");
    for (int row = 0; row < std::min(rows, int{platform::screenRows}); ++row) {
        for (int column = 0; column < platform::screenColumns; ++column) {
            const platform::Cell cell = (*cells)[static_cast<std::size_t>(row * platform::screenColumns + column)];
            const std::size_t at = 4 + static_cast<std::size_t>(row * columns + column) * 2;
            require(cell.attribute == static_cast<std::uint8_t>(vcsa[at + 1]),
                    "a console cell's attribute is not its dump's");
            if (vcsu.empty())
                require(cell.character == static_cast<std::uint8_t>(vcsa[at]),
                        "a console cell's character is not its dump's");
        }
    }
}

// text as the data of a reply kitty sends: JSON's escapes for the quote, the backslash
// and the controls, every other byte as it is.
std::string kittyReply(std::string_view text) {
    std::string json = R"({"ok":true,"data":")";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"}";
}

// kitty's reply, and its text read as the screen, as the read-back reads it.
void checkKittyReply(std::string_view json, PaneSize pane) {
    // Any value the reader steps over; the reply's own reading goes through the same.
    kitty_remote::JsonReader reader(json);
    (void)reader.skipValue();
    const std::optional<std::string> text = kitty_remote::replyText(json);
    tell("kitty reply", text.has_value());
    if (!text) return;
    const std::optional<std::string> again = kitty_remote::replyText(kittyReply(*text));
    require(again && *again == *text, "kitty's text written back as a reply is read otherwise");
    checkStyled(*text, pane);
}

// What came back after the kitty request and the device-attributes query.
void checkReplies(std::string_view input, PaneSize pane) {
    const kitty_remote::TerminalReplies replies = kitty_remote::splitTerminalReplies(input);
    tell("kitty reply among keys", replies.kittyJson.has_value());
    // The keys are the input's bytes in order: a subsequence of it.
    std::size_t at = 0;
    for (const char c : replies.typedAhead) {
        at = input.find(c, at);
        require(at != std::string_view::npos, "a key typed ahead is not among the input's bytes");
        ++at;
    }
    if (replies.cursor) {
        // The report's bytes are the input's, and none of them is a key typed ahead.
        const std::string report = "\x1b[" + std::to_string(replies.cursor->row + 1) + ";";
        require(input.find('R') != std::string_view::npos, "a cursor came from input with no report");
        require(replies.typedAhead.size() + report.size() + 2 <= input.size(), "a cursor came from too few bytes");
    }
    if (replies.kittyJson) {
        const std::string whole = "\x1bP@kitty-cmd" + *replies.kittyJson + "\x1b\\";
        require(input.find(whole) != std::string_view::npos, "kitty's reply is not one the input holds");
        require(replies.kittyJson->find("\x1b\\") == std::string::npos, "kitty's reply runs past its end");
        require(replies.typedAhead.size() + whole.size() <= input.size(), "more came out than went in");
        checkKittyReply(*replies.kittyJson, pane);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A copy of exactly the reply's length, so a read past it is caught.
    const std::size_t length = size - 1;
    const std::unique_ptr<char[]> copy(new char[length == 0 ? 1 : length]);
    if (length > 0) std::memcpy(copy.get(), data + 1, length);
    const std::string_view reply(copy.get(), length);
    const PaneSize pane = panes[(data[0] >> 3) & 7];
    switch (data[0] & 7) {
    case 0:
    case 1: checkStyled(reply, pane); break;
    case 2: checkHardcopy(reply, pane); break;
    case 3:
    case 4: checkConsole(reply); break;
    case 5: checkKittyReply(reply, pane); break;
    default: checkReplies(reply, pane); break;
    }
    return 0;
}
