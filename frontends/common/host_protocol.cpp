// The request, the marker and the answer of the host's read-back, written and read.
#include "frontends/common/host_protocol.h"

#include <cstring>

#include "platform/ascii.h"

namespace host_protocol {

namespace {

// Turns requests, markers and answers into bytes and back, both directions sharing the fixed words
// below. Out appends an answer to the caller's buffer and In reads one strictly from the front;
// formatAnswer and parseAnswer drive them through the same order of numbers, cells and separators.
// Nonces go through writeNonce and readNonce, and findMarker looks for a marker in bytes that may
// end in the middle of one. No state outlives a call.
constexpr std::string_view requestStart = "qel-host 1 read ";
constexpr std::string_view markerStart = "\x1b_qel-host;";
constexpr std::string_view markerEnd = platform::ascii::stringTerminator;
constexpr std::string_view screenStart = "qel-host 1 screen ";
constexpr std::string_view refusalStart = "qel-host 1 refused ";
constexpr std::string_view answerEnd = "end\n";
constexpr std::size_t nonceDigits = 16;
constexpr char hexDigits[] = "0123456789abcdef";

// Ties the header's plain numbers to the words above: 16 + 16 + 1 is 33 for the request, 11 + 16 +
// 2 is 29 for the marker. The formatters copy without checking room, so a changed word has to fail
// here.
static_assert(requestStart.size() + nonceDigits + 1 == requestLength);
static_assert(markerStart.size() + nonceDigits + markerEnd.size() == markerLength);

void writeNonce(Nonce nonce, char* out) {
    // Highest digit first: k = 0 shifts by 60 and k = 15 by 0. Leading zeros stay, so 0x1f becomes
    // fourteen zeros and "1f".
    for (std::size_t k = 0; k < nonceDigits; ++k) out[k] = hexDigits[(nonce >> (4 * (nonceDigits - 1 - k))) & 0xF];
}

// Uppercase is refused with -1 like any other character, since the writers here use only
// lowercase.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<Nonce> readNonce(std::string_view digits) {
    if (digits.size() != nonceDigits) return std::nullopt;
    Nonce nonce = 0;
    for (const char c : digits) {
        const int value = hexValue(c);
        if (value < 0) return std::nullopt;
        // Sixteen digits of four bits fill the 64 bits exactly, so nothing is shifted out.
        nonce = (nonce << 4) | static_cast<Nonce>(value);
    }
    return nonce;
}

// Appends to a fixed buffer; the buffer is sized for the longest answer, so it never
// runs out for a screen within the area.
class Out {
public:
    // The reference to an array makes the compiler check the buffer's size; only a pointer is
    // kept, so the array must outlive the Out.
    explicit Out(char (&buffer)[maxAnswerLength]) : buffer(buffer) {}
    void text(std::string_view s) {
        const std::size_t room = maxAnswerLength - length;
        // What does not fit is cut off, so length never passes maxAnswerLength and room cannot
        // wrap below zero.
        const std::size_t n = s.size() < room ? s.size() : room;
        std::memcpy(buffer + length, s.data(), n);
        length += n;
    }
    void character(char c) { text(std::string_view(&c, 1)); }
    void decimal(unsigned value) {
        char digits[12];
        std::size_t n = 0;
        do {
            // The lowest digit comes first, so 137 is gathered as 7, 3, 1 and sent backwards. The
            // do loop gives 0 its one digit.
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) character(digits[--n]);
    }
    void hex(unsigned value, int minimumDigits) {
        char digits[8];
        int n = 0;
        do {
            digits[n++] = hexDigits[value & 0xF];
            // Once value is used up, further rounds add zeros up to minimumDigits: 0xa gives "0a"
            // for 2 and "a" for 1.
            value >>= 4;
        } while (value != 0 || n < minimumDigits);
        while (n > 0) character(digits[--n]);
    }
    std::size_t length = 0;

private:
    char* buffer;
};

void writeColour(Out& out, const Colour& colour) {
    switch (colour.kind) {
    case Colour::Kind::standard: out.character('d'); break;
    case Colour::Kind::indexed: out.decimal(colour.index); break;
    case Colour::Kind::rgb:
        out.character('#');
        // Two digits for each channel even below 16, because In::colour reads exactly two.
        out.hex(colour.red, 2);
        out.hex(colour.green, 2);
        out.hex(colour.blue, 2);
        break;
    }
}

// Surrogates and anything past 0x10FFFF are out. formatAnswer replaces such a value with '?',
// while In::cell refuses the answer that holds one.
bool validCodePoint(char32_t c) { return c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF); }

// Reads the answer's text from the front, each read taking only exactly what it asks for.
class In {
public:
    explicit In(std::string_view text) : text(text) {}
    bool take(std::string_view s) {
        // position moves only over text that matched, so it never passes the end and substr cannot
        // throw. Near the end the piece is shorter than s and simply differs.
        if (text.substr(position, s.size()) != s) return false;
        position += s.size();
        return true;
    }
    // A decimal without a leading zero (except 0 itself), at most max.
    std::optional<unsigned> decimal(unsigned max) {
        const std::size_t start = position;
        unsigned value = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // A further digit after a leading zero: "0" passes, "07" does not.
            if (position > start && text[start] == '0') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[position] - '0');
            // Tested after each digit, so value cannot overflow however long the run is: with max
            // 255, "2560" already stops at 256. A failed read may leave position inside the
            // number; parseAnswer then gives up the whole answer.
            if (value > max) return std::nullopt;
            ++position;
        }
        if (position == start) return std::nullopt;
        return value;
    }
    // Lowercase hex of exactly `digits` digits, or of 1 to maxDigits without a leading
    // zero when digits is 0.
    std::optional<unsigned> hex(std::size_t digits, std::size_t maxDigits = 0) {
        const std::size_t start = position;
        unsigned value = 0;
        const std::size_t limit = digits != 0 ? digits : maxDigits;
        while (position < text.size() && position - start < limit) {
            const int v = hexValue(text[position]);
            if (v < 0) break;
            value = (value << 4) | static_cast<unsigned>(v);
            ++position;
        }
        const std::size_t read = position - start;
        // An exact count that came up short fails here, as "#12345" does when blue finds only one
        // digit.
        if (read == 0 || (digits != 0 && read != digits)) return std::nullopt;
        if (digits == 0 && read > 1 && text[start] == '0') return std::nullopt;
        // Stopping at the limit with another digit waiting means the number is too long: with
        // maxDigits 6, "1234567" is refused rather than read as 123456.
        if (digits == 0 && position < text.size() && hexValue(text[position]) >= 0) return std::nullopt;
        return value;
    }
    std::optional<Colour> colour() {
        Colour colour;
        if (take("d")) return colour;
        if (take("#")) {
            // Each channel is read only if the one before it was, so blue alone tells whether all
            // three are there.
            const auto red = hex(2), green = red ? hex(2) : std::nullopt, blue = green ? hex(2) : std::nullopt;
            if (!blue) return std::nullopt;
            colour.kind = Colour::Kind::rgb;
            colour.red = static_cast<std::uint8_t>(*red);
            colour.green = static_cast<std::uint8_t>(*green);
            colour.blue = static_cast<std::uint8_t>(*blue);
            return colour;
        }
        // Neither "d" nor "#", so it has to be an index; 256 and above fail.
        const auto index = decimal(255);
        if (!index) return std::nullopt;
        colour.kind = Colour::Kind::indexed;
        colour.index = static_cast<std::uint8_t>(*index);
        return colour;
    }
    bool flags(Cell& cell) {
        if (take("-")) return true;
        // Tried in the order the writer uses. "bk" sets bold and blink; "kb" sets blink and leaves
        // the "b", which the separator check after the cell then refuses. No letter at all is
        // refused too.
        cell.bold = take("b");
        cell.blink = take("k");
        cell.reverse = take("r");
        return cell.bold || cell.blink || cell.reverse;
    }
    // Reads one cell and the slashes inside it: "41/d/4/b" is a bold 'A' in the default colour on
    // indexed colour 4. The blank or newline after it is left to parseAnswer.
    std::optional<Cell> cell() {
        Cell cell;
        const auto codePoint = hex(0, 6);
        if (!codePoint || !validCodePoint(*codePoint) || !take("/")) return std::nullopt;
        cell.codePoint = *codePoint;
        const auto foreground = colour();
        if (!foreground || !take("/")) return std::nullopt;
        const auto background = colour();
        if (!background || !take("/")) return std::nullopt;
        cell.foreground = *foreground;
        cell.background = *background;
        if (!flags(cell)) return std::nullopt;
        return cell;
    }
    [[nodiscard]] bool atEnd() const { return position == text.size(); }
    [[nodiscard]] std::string_view rest() const { return text.substr(position); }

private:
    std::string_view text;
    std::size_t position = 0;
};

}  // namespace

void formatRequest(Nonce nonce, char (&out)[requestLength]) {
    std::memcpy(out, requestStart.data(), requestStart.size());
    writeNonce(nonce, out + requestStart.size());
    // The newline takes the last byte of the array; no terminating zero is written, so the length
    // must come from requestLength.
    out[requestLength - 1] = '\n';
}

void formatMarker(Nonce nonce, char (&out)[markerLength]) {
    std::memcpy(out, markerStart.data(), markerStart.size());
    writeNonce(nonce, out + markerStart.size());
    std::memcpy(out + markerStart.size() + nonceDigits, markerEnd.data(), markerEnd.size());
}

std::optional<Nonce> parseRequest(std::string_view line) {
    // The length is tested first, which gives back() a byte to read and the nonce its full 16
    // digits.
    if (line.size() != requestLength || line.substr(0, requestStart.size()) != requestStart || line.back() != '\n')
        return std::nullopt;
    return readNonce(line.substr(requestStart.size(), nonceDigits));
}

MarkerFound findMarker(std::string_view bytes, std::size_t from) {
    // Every marker's second byte is '_', which ordinary output has far fewer of than
    // escapes (colour output has one every few bytes): the search goes from one '_' to
    // the next and looks back for the escape before it. Only a marker cut short after
    // its escape alone has no '_' yet; it can only be the last byte.
    MarkerFound found;
    // Compares what there is from start on, at most a marker's length, and on a fit records it in
    // found. A piece shorter than a marker that fits to its last byte is cutShort, such as a
    // closing ESC _ "qel".
    auto fitsAt = [&](std::size_t start) {
        const std::string_view here = bytes.substr(start, markerLength);
        // Everything up to the nonce is fixed text; the nonce is hex; then ST.
        for (std::size_t k = 0; k < here.size(); ++k) {
            bool fits;
            if (k < markerStart.size()) fits = here[k] == markerStart[k];
            else if (k < markerStart.size() + nonceDigits) fits = hexValue(here[k]) >= 0;
            else fits = here[k] == markerEnd[k - markerStart.size() - nonceDigits];
            if (!fits) return false;
        }
        found.start = start;
        if (here.size() < markerLength) {
            found.kind = MarkerFound::Kind::cutShort;
        } else {
            found.kind = MarkerFound::Kind::whole;
            // The loop has already found 16 hex digits here, so readNonce cannot come back empty.
            found.nonce = *readNonce(here.substr(markerStart.size(), nonceDigits));
        }
        return true;
    };
    // Also covers empty bytes, for which back() below would be undefined.
    if (from >= bytes.size()) return found;
    // Starts one past from, since the escape before a '_' must itself lie at from or later.
    for (std::size_t position = from + 1; position < bytes.size(); ++position) {
        const void* mark = std::memchr(bytes.data() + position, markerStart[1], bytes.size() - position);
        if (mark == nullptr) break;
        position = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data());
        if (bytes[position - 1] == markerStart[0] && fitsAt(position - 1)) return found;
    }
    // Reached only when no '_' completed a fit, so a whole or longer cut marker found earlier wins
    // over a lone escape at the end.
    if (bytes.back() == markerStart[0]) fitsAt(bytes.size() - 1);
    return found;
}

std::size_t formatAnswer(const Screen& screen, char (&buffer)[maxAnswerLength]) {
    Out out(buffer);
    out.text(screenStart);
    for (const int value :
         {screen.modelColumns, screen.modelRows, screen.cursorColumn, screen.cursorRow, screen.columns, screen.rows}) {
        // A negative number is sent as 0, as the reader takes digits only and knows no sign.
        out.decimal(static_cast<unsigned>(value < 0 ? 0 : value));
        out.character(' ');
    }
    // The blank after the sixth number becomes the end of the line, so the loop above needs no
    // special last round.
    buffer[out.length - 1] = '\n';
    for (int row = 0; row < screen.rows && row < areaRows; ++row) {
        for (int column = 0; column < screen.columns && column < areaColumns; ++column) {
            const Cell& cell = screen.at(column, row);
            if (column > 0) out.character(' ');
            // A code point the reader would refuse costs one '?' here instead of the whole answer
            // there.
            out.hex(validCodePoint(cell.codePoint) ? static_cast<unsigned>(cell.codePoint) : '?', 1);
            out.character('/');
            writeColour(out, cell.foreground);
            out.character('/');
            writeColour(out, cell.background);
            out.character('/');
            // The flags field is never empty: "-" stands for none, otherwise the letters follow in
            // the order b, k, r that In::flags expects.
            if (!cell.bold && !cell.blink && !cell.reverse) out.character('-');
            if (cell.bold) out.character('b');
            if (cell.blink) out.character('k');
            if (cell.reverse) out.character('r');
        }
        out.character('\n');
    }
    out.text(answerEnd);
    return out.length;
}

std::size_t formatRefusal(std::string_view why, char (&buffer)[maxAnswerLength]) {
    Out out(buffer);
    out.text(refusalStart);
    // parseAnswer takes a refusal only if its one newline is the last byte, so newlines within the
    // reason become blanks.
    for (const char c : why) out.character(c == '\n' ? ' ' : c);
    out.character('\n');
    return out.length;
}

// The answer starts as malformed and gets another kind only once everything has been checked, so
// each early return reports malformed. Its screen may then be partly filled and means nothing.
Answer parseAnswer(std::string_view text) {
    Answer answer;
    In in(text);
    if (in.take(refusalStart)) {
        const std::string_view rest = in.rest();
        if (rest.empty() || rest.back() != '\n' || rest.find('\n') != rest.size() - 1) return answer;
        answer.kind = Answer::Kind::refused;
        answer.reason = rest.substr(0, rest.size() - 1);
        return answer;
    }
    if (!in.take(screenStart)) return answer;
    unsigned numbers[6] = {};
    // The model may be larger than the area; its size and cursor are bounded only so
    // that they stay plain numbers.
    constexpr unsigned bound = 65535;
    for (int k = 0; k < 6; ++k) {
        const auto value = in.decimal(bound);
        // The sixth number must be followed by the newline, the others by one blank.
        if (!value || !in.take(k < 5 ? " " : "\n")) return answer;
        numbers[k] = *value;
    }
    Screen& screen = answer.screen;
    screen.modelColumns = static_cast<int>(numbers[0]);
    screen.modelRows = static_cast<int>(numbers[1]);
    screen.cursorColumn = static_cast<int>(numbers[2]);
    screen.cursorRow = static_cast<int>(numbers[3]);
    screen.columns = static_cast<int>(numbers[4]);
    screen.rows = static_cast<int>(numbers[5]);
    // Must come before the cells are stored: at() does not check its arguments, and these limits
    // keep its index within the array. The numbers come from decimal, so none is negative.
    if (screen.columns > areaColumns || screen.rows > areaRows || screen.columns > screen.modelColumns ||
        screen.rows > screen.modelRows)
        return answer;
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            if (column > 0 && !in.take(" ")) return answer;
            const std::optional<Cell> cell = in.cell();
            if (!cell) return answer;
            screen.at(column, row) = *cell;
        }
        if (!in.take("\n")) return answer;
    }
    // Bytes after the closing line make the answer malformed too.
    if (!in.take(answerEnd) || !in.atEnd()) return answer;
    answer.kind = Answer::Kind::screen;
    return answer;
}

}  // namespace host_protocol
