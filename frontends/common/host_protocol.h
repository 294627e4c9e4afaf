// What qel and qel-host say to each other when qel reads the screen back through the
// host: the request on the host's socket, the marker qel writes through the terminal so
// that the host knows when its model has seen everything written before the request,
// and the answer, the model's top-left cells with their colours as the terminal was
// asked for them. Every routine here is pure: text in, text or values out.
//
// The exchange, as qel makes it:
//   1. connect to the socket and send  "qel-host 1 read <nonce>\n"
//   2. write the marker  ESC _ "qel-host;" <nonce> ESC \  to the terminal
//   3. read the answer until the host closes the connection.
// The nonce is 16 lowercase hex digits, new for every request. The host answers once its
// model has passed the marker, and never forwards the marker to the real terminal.
//
// The answer, all lines ending in "\n":
//   qel-host 1 screen <model columns> <model rows> <cursor column> <cursor row> <columns> <rows>
//   <rows> lines, each <columns> cells separated by one blank
//   end
// where a cell is  <code point in hex>/<foreground>/<background>/<flags>,  a colour is
// "d" (the terminal's default), a decimal 0-255 (xterm's indexed colours; 0-15 are the
// sixteen in ANSI order) or "#" and six hex digits, and the flags are "-" or any of "b"
// (bold), "k" (blink), "r" (reverse), in that order. The area sent is the model's
// top-left, at most the PC's 80 x 25. A host that will not answer sends instead
//   qel-host 1 refused <why>
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc.h"

namespace host_protocol {

inline constexpr int areaColumns = platform::screenColumns, areaRows = platform::screenRows;

// The names of the environment variables the host exports to its command.
inline constexpr char socketVariable[] = "QEL_HOST_SOCKET";
inline constexpr char terminalVariable[] = "QEL_HOST_TTY";

using Nonce = std::uint64_t;

struct Colour {
    enum class Kind : std::uint8_t { standard, indexed, rgb };
    Kind kind = Kind::standard;                 // standard: the terminal's default colour
    std::uint8_t index = 0;                     // indexed
    std::uint8_t red = 0, green = 0, blue = 0;  // rgb
    bool operator==(const Colour&) const = default;
};

struct Cell {
    char32_t codePoint = U' ';
    Colour foreground, background;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Cell&) const = default;
};

// The model's top-left area and what the answer says about the whole.
struct Screen {
    int modelColumns = 0, modelRows = 0;
    int cursorColumn = 0, cursorRow = 0;
    int columns = 0, rows = 0;  // the area sent, at most areaColumns x areaRows
    std::array<Cell, static_cast<std::size_t>(areaColumns* areaRows)> cells{};  // row after row, areaColumns apart
    [[nodiscard]] Cell& at(int column, int row) { return cells[static_cast<std::size_t>(row * areaColumns + column)]; }
    [[nodiscard]] const Cell& at(int column, int row) const {
        return cells[static_cast<std::size_t>(row * areaColumns + column)];
    }
};

// Room enough for the request, the marker and the longest answer.
inline constexpr std::size_t requestLength = 33, markerLength = 29;
inline constexpr std::size_t maxAnswerLength = 96 + static_cast<std::size_t>(areaRows) * (areaColumns * 28 + 1) + 4;

// The request and the marker, written into out; the length is always the constant's.
void formatRequest(Nonce, char (&out)[requestLength]);
void formatMarker(Nonce, char (&out)[markerLength]);

// The nonce of a request line (with its newline); none for anything else.
[[nodiscard]] std::optional<Nonce> parseRequest(std::string_view line);

// Where the first marker is in bytes, from `from` on: a whole one, the start of one that
// the bytes end inside (the rest may be on its way), or none.
struct MarkerFound {
    enum class Kind { none, whole, cutShort };
    Kind kind = Kind::none;
    std::size_t start = 0;  // whole or cutShort: where it begins
    Nonce nonce = 0;        // whole
};
[[nodiscard]] MarkerFound findMarker(std::string_view bytes, std::size_t from = 0);

// Writes the answer for the screen into out; returns its length. The screen's area must
// be within areaColumns x areaRows and its code points valid; others are sent as '?'.
std::size_t formatAnswer(const Screen&, char (&out)[maxAnswerLength]);
// The refusal line for why (a few plain words), in out; returns its length.
std::size_t formatRefusal(std::string_view why, char (&out)[maxAnswerLength]);

// Reads an answer: the screen, a refusal with its reason, or malformed for anything that
// is not exactly one of them.
struct Answer {
    enum class Kind { screen, refused, malformed };
    Kind kind = Kind::malformed;
    Screen screen;
    std::string_view reason;  // refused: a view into the text parsed
};
[[nodiscard]] Answer parseAnswer(std::string_view text);

}  // namespace host_protocol
