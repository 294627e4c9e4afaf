// Feeds arbitrary bytes to the parsers of the host's exchange: the request line, the
// marker search over a command's output, and the answer, and the answer on to qel's
// reading of it as the PC's page. The format has one spelling for each screen, so an
// answer that parses must be written back byte for byte; a marker found must be exactly
// one; a request accepted must be the one its nonce makes. qel takes an answer only as
// the whole page of a model of the pane's size, each cell as the same colours given as
// SGR in a captured pane would read; whatever it refuses, the line it says so in holds
// nothing of the answer that a terminal would act on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/common/host_protocol.h"
#include "frontends/terminal/readback_host.h"
#include "frontends/terminal/readback_parsers.h"
#include "frontends/terminal/row_text.h"
#include "platform/utf8.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "host answer fault: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

// A colour of the answer as the SGR parameters that name it, after a reset.
void appendColour(std::string& out, const host_protocol::Colour& colour, bool background) {
    switch (colour.kind) {
    case host_protocol::Colour::Kind::standard: return;
    case host_protocol::Colour::Kind::indexed:
        // The sixteen as SGR 30-37 and 90-97 (40-47 and 100-107) name them.
        if (colour.index < 16) {
            out += ';' + std::to_string((colour.index < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) +
                                        colour.index % 8);
        } else {
            out += (background ? ";48;5;" : ";38;5;") + std::to_string(colour.index);
        }
        return;
    case host_protocol::Colour::Kind::rgb:
        out += (background ? ";48;2;" : ";38;2;") + std::to_string(colour.red) + ';' + std::to_string(colour.green) +
               ';' + std::to_string(colour.blue);
        return;
    }
}

// The answer's area as a captured pane's styled text gives it, each cell after the SGR of
// its colours; none where a cell is not one column wide there (a mark that combines, a
// wide character, whose second cell the model gives as a cell of its own).
std::optional<std::string> styledTextOf(const host_protocol::Screen& screen) {
    std::string text;
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            const host_protocol::Cell& cell = screen.at(column, row);
            if (terminal::terminalWidth(cell.codePoint) != 1) return std::nullopt;
            text += "\x1b[0";
            appendColour(text, cell.foreground, false);
            appendColour(text, cell.background, true);
            if (cell.bold) text += ";1";
            if (cell.blink) text += ";5";
            if (cell.reverse) text += ";7";
            text += 'm';
            char encoded[platform::utf8MaxLength];
            text.append(encoded, platform::writeUtf8(cell.codePoint, encoded));
        }
        text += '\n';
    }
    return text;
}

// qel's reading of the answer from a pane of the given size.
void checkReading(std::string_view text, const host_protocol::Answer& answer, terminal::PaneSize pane) {
    const terminal::ReadBack back = terminal::readHostAnswer(text, pane);
    require(std::string_view(back.source) == "qel-host", "the reading does not name the host");
    if (!back.read) {
        // The line qel refuses with goes to the terminal as it is.
        const std::string& line = back.problem;
        require(line.size() >= 2 && line.front() == '\n' && line.back() == '\n', "a refusal is not a line of its own");
        for (std::size_t k = 1; k + 1 < line.size(); ++k) {
            const auto byte = static_cast<unsigned char>(line[k]);
            require(byte >= 0x20 && byte < 0x7F, "a refusal holds a byte a terminal would not show as text");
        }
        return;
    }
    require(back.problem.empty(), "an answer taken has a problem");
    require(answer.kind == host_protocol::Answer::Kind::screen, "an answer was taken that does not parse");
    const host_protocol::Screen& screen = answer.screen;
    require(screen.modelColumns == pane.columns && screen.modelRows == pane.rows,
            "an answer was taken from a model of another size than the pane");
    require(screen.columns == platform::screenColumns && screen.rows == platform::screenRows,
            "an answer was taken whose area is not the whole page");
    const bool cursorOnPage = screen.cursorColumn < platform::screenColumns && screen.cursorRow < platform::screenRows;
    require(back.cursor.has_value() == cursorOnPage, "the cursor was taken, or not, unlike where it is");
    if (back.cursor)
        require(back.cursor->column == screen.cursorColumn && back.cursor->row == screen.cursorRow,
                "the cursor was moved");
    // Every cell the model sent keeps the style it was shown in, for the cell as read.
    for (int row = 0; row < screen.rows; ++row)
        for (int column = 0; column < screen.columns; ++column) {
            const auto k = static_cast<std::size_t>(row * platform::screenColumns + column);
            const terminal::ShownStyle& style = back.styles[k];
            const host_protocol::Cell& cell = screen.at(column, row);
            require(
                style.known && style.character == back.cells[k].character && style.attribute == back.cells[k].attribute,
                "a cell of the answer keeps no style, or one of another cell");
            require(
                style.style.bold == cell.bold && style.style.blink == cell.blink &&
                    style.style.reverse == cell.reverse &&
                    (style.style.foreground.kind == terminal::TerminalColour::Kind::standard) ==
                        (cell.foreground.kind != host_protocol::Colour::Kind::rgb &&
                         (cell.foreground.kind == host_protocol::Colour::Kind::standard || cell.foreground.index < 16)),
                "a cell's style is not the one the answer gave it");
        }
    // The same screen captured as styled text is read into the same cells.
    if (const std::optional<std::string> styled = styledTextOf(screen)) {
        const std::optional<platform::PageCells> captured = terminal::parseStyledText(*styled, pane);
        require(captured.has_value(), "the answer's cells as styled text are refused");
        require(*captured == back.cells, "the answer's cells read otherwise than the same as styled text");
    }
}

// Whether bytes are a whole marker or the start of one, read plainly: the marker of some
// nonce, cut to their length, is them with its hex digits wherever theirs are.
bool couldBeMarker(std::string_view bytes) {
    char marker[host_protocol::markerLength];
    host_protocol::formatMarker(0, marker);
    const std::size_t digitsFrom = std::string_view(marker, sizeof marker).find(';') + 1, digitsTo = digitsFrom + 16;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');  // as formatMarker writes them
        if (k >= digitsFrom && k < digitsTo ? !hex : c != marker[k]) return false;
    }
    return !bytes.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's length, so a read past it is caught.
    const std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    const std::string_view text(copy.get(), size);

    const host_protocol::Answer answer = host_protocol::parseAnswer(text);
    if (answer.kind == host_protocol::Answer::Kind::screen) {
        static char written[host_protocol::maxAnswerLength];
        const std::size_t length = host_protocol::formatAnswer(answer.screen, written);
        if (std::string_view(written, length) != text) std::abort();
        // From the pane the model is of, and from the PC's page.
        checkReading(text, answer, {answer.screen.modelColumns, answer.screen.modelRows});
    }
    checkReading(text, answer, {platform::screenColumns, platform::screenRows});

    if (const auto nonce = host_protocol::parseRequest(text)) {
        char request[host_protocol::requestLength];
        host_protocol::formatRequest(*nonce, request);
        if (std::string_view(request, sizeof request) != text) std::abort();
    }

    for (std::size_t from = 0; from <= text.size();) {
        const host_protocol::MarkerFound found = host_protocol::findMarker(text, from);
        // No marker, whole or begun at the end, is passed over before the one found.
        const std::size_t end = found.kind == host_protocol::MarkerFound::Kind::none ? text.size() : found.start;
        for (std::size_t start = from; start < end; ++start)
            if (couldBeMarker(text.substr(start, host_protocol::markerLength))) std::abort();
        if (found.kind == host_protocol::MarkerFound::Kind::none) break;
        if (found.start < from || found.start >= text.size()) std::abort();
        if (found.kind == host_protocol::MarkerFound::Kind::cutShort) {
            if (text.size() - found.start >= host_protocol::markerLength) std::abort();
            break;
        }
        char marker[host_protocol::markerLength];
        host_protocol::formatMarker(found.nonce, marker);
        if (text.substr(found.start, sizeof marker) != std::string_view(marker, sizeof marker)) std::abort();
        from = found.start + sizeof marker;
    }
    return 0;
}
