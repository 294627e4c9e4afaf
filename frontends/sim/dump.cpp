// Writing dumps and reading screen files.
#include "frontends/sim/dump.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace sim {

namespace {

// Writes the state of an emulated PC as lines of text and reads such text back into one page of
// cells. writeDump appends the video state, console and printer lines, then the page three times
// over: as glyphs, as attributes and as character bytes. parseScreenFile goes the other way: it
// refuses bytes that are not text, splits the rest into lines, then walks them with a current
// block and row. The two meet in the heading words, so a heading changed in writeDump must change
// in blockNamed as well. Nothing is kept between calls.
constexpr int columns = platform::screenColumns, rows = platform::screenRows;

// The values index parseScreenFile's seen array, with none at 0 and the blocks at 1 to 3. A
// further block needs a larger array and a place in the check after the loop.
enum class Block { none, screen, attributes, characters };

// The whole line must match: "screen" with a blank after it is no heading and is read as a row, or
// skipped before the first block.
Block blockNamed(std::string_view line) {
    if (line == "screen") return Block::screen;
    if (line == "attributes") return Block::attributes;
    if (line == "characters") return Block::characters;
    return Block::none;
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

struct BinaryByte {
    std::size_t line;  // counted from 0
    bool control;      // a control byte rather than a broken UTF-8 sequence
    std::uint8_t byte;
};

// A screen file is text: UTF-8, no control bytes but the line ends (a carriage
// return only just before a line feed or at the very end).
std::optional<BinaryByte> firstBinaryByte(std::string_view text) {
    std::size_t line = 0;
    // Each branch moves i itself, since a UTF-8 character may take several bytes.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == '\n') {
            ++line;
            ++i;
        } else if (byte == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
            // At the end of the text the size test comes first, so text[i + 1] is not read there.
            // A carriage return elsewhere, as in "a\rb", falls to the next branch and is reported
            // as control byte 0d.
            ++i;
        } else if (byte < platform::ascii::blank || byte == platform::ascii::del) {
            return BinaryByte{line, true, byte};
        } else if (const platform::Utf8Read read = platform::readUtf8(text, i);
                   read.form == platform::Utf8Form::character) {
            i += read.length;
        } else {
            return BinaryByte{line, false, byte};
        }
    }
    return std::nullopt;
}

// Reads up to 80 bytes written as hex pairs; false on anything that is not hex.
bool readHexRow(std::string_view line, std::array<std::uint8_t, columns>& bytes, int& count) {
    count = 0;
    // At most 160 digits give at most 80 bytes, so count cannot run past the array. An empty line
    // passes with a count of 0.
    if (line.size() % 2 != 0 || line.size() > 2 * columns) return false;
    for (std::size_t i = 0; i < line.size(); i += 2) {
        const int high = platform::hexDigitValue(line[i]), low = platform::hexDigitValue(line[i + 1]);
        if (high < 0 || low < 0) return false;
        // "1f" gives 1 * 16 + 15 = 31. A bad digit further on leaves the earlier bytes and count
        // set, so they mean something only when the result is true.
        bytes[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace

// A line feed comes out as \x0a, so the result is always a single line; the dump's console line
// and the key script's error messages rely on that.
std::string escapeConsole(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            escaped.push_back(c);
        } else {
            // Room for the backslash, the x, two digits and the closing NUL. The unsigned byte
            // above keeps %02x to two digits where char is signed.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped.append(hex);
        }
    }
    return escaped;
}

// The cursor is that of the active page, while the cells come from context.page, which may be
// another one.
void writeDump(std::string& out, const platform::Pc& pc, const DumpContext& context) {
    const platform::VideoMode video = pc.getVideoMode();
    const platform::CursorPosition cursor = pc.getCursorPosition(video.activePage);
    // Holds only the short numeric pieces; the status and the console text can be of any length
    // and are appended directly.
    char line[64];
    out.append("status ").append(context.status).push_back('\n');
    std::snprintf(line, sizeof line, "mode %u page %u\n", video.mode, video.activePage);
    out.append(line);
    std::snprintf(line, sizeof line, "cursor %u %u\n", cursor.column, cursor.row);
    out.append(line);
    std::snprintf(line, sizeof line, "shape %04x\n", pc.getCursorShape());
    out.append(line);
    out.append("console ").append(escapeConsole(context.console)).push_back('\n');
    out.append("printer ").append(std::to_string(context.printerBytes)).push_back('\n');

    const platform::PageCells page = pc.readPage(context.page);
    // Cells lie row by row: column 5 of row 2 is cell 2 * 80 + 5 = 165.
    auto cell = [&](int column, int row) { return page[static_cast<std::size_t>(row * columns + column)]; };
    out.append("screen\n");
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) out.append(platform::cp437Glyph(cell(column, row).character));
        out.push_back('\n');
    }
    for (const bool attributes : {true, false}) {
        out.append(attributes ? "attributes\n" : "characters\n");
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const platform::Cell c = cell(column, row);
                // Two digits a cell without blanks make 160 a row, the longest line readHexRow
                // takes.
                std::snprintf(line, sizeof line, "%02x", attributes ? c.attribute : c.character);
                out.append(line);
            }
            out.push_back('\n');
        }
    }
}

// On an error the cells may already be partly filled, so a caller must look at error before using
// them.
ScreenFile parseScreenFile(std::string_view text) {
    ScreenFile result;
    result.cells.fill(platform::Cell{});
    auto failed = [&result](std::size_t lineIndex, const std::string& message) {
        result.error = "line " + std::to_string(lineIndex + 1) + ": " + message;
        return result;
    };
    // An editor's byte order mark is not part of the first line.
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    // The whole text is checked before any line is read, so a bad byte refuses the file even when
    // it stands after the first dump.
    if (const auto bad = firstBinaryByte(text)) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", bad->byte);
        return failed(bad->line, std::string(bad->control ? "control byte " : "byte ") + hex + "h, not " +
                                     (bad->control ? "text" : "UTF-8 text"));
    }

    std::vector<std::string_view> lines;
    // A line feed at the very end adds no line: "a\nb\n" gives two. Empty lines in between are
    // kept, and inside a block each counts as a row.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }

    bool seen[4] = {};
    bool charactersGiven = false;
    // Glyphs are kept apart from the cells until the end, so that the characters block wins
    // whichever of the two comes first.
    std::array<std::uint8_t, columns * rows> glyphBytes;
    glyphBytes.fill(platform::blankCharacter);
    Block block = Block::none;
    int row = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const Block named = blockNamed(line);
        // Only the first dump of a file counts: it ends where a block it already had
        // starts again, or at the next dump's status line after a full block (before
        // that, such a line is a row: the screen may well show it). Lines before the
        // first block are the dump's video state and are not needed.
        if (named != Block::none) {
            if (seen[static_cast<int>(named)]) break;
            seen[static_cast<int>(named)] = true;
            block = named;
            row = 0;
            continue;
        }
        if (block == Block::none) continue;
        const std::string name = block == Block::screen       ? "screen"
                                 : block == Block::attributes ? "attributes"
                                                              : "characters";
        // Tested before the row is stored, which keeps the highest index at 24 * 80 + 79 = 1999.
        // Even an empty line after 25 rows is refused.
        if (row == rows) {
            if (line.starts_with("status ")) break;
            return failed(i, "the " + name + " block has more than " + std::to_string(rows) + " rows");
        }
        if (block == Block::screen) {
            std::size_t position = 0;
            // column counts cells and position counts bytes; cp437Byte moves position past the
            // character it reads. A row of exactly 80 glyphs ends the loop before the length test
            // can fail it.
            for (int column = 0; position < line.size(); ++column) {
                if (column == columns)
                    return failed(i, "screen row " + std::to_string(row) + " is longer than " +
                                         std::to_string(columns) + " cells");
                const auto byte = platform::cp437Byte(line, position);
                if (!byte)
                    return failed(i, "screen row " + std::to_string(row) + " holds a character outside the PC's set");
                glyphBytes[static_cast<std::size_t>(row * columns + column)] = *byte;
            }
        } else {
            if (line.size() > 2 * columns)
                return failed(
                    i, name + " row " + std::to_string(row) + " is longer than " + std::to_string(columns) + " cells");
            std::array<std::uint8_t, columns> bytes{};
            int count = 0;
            if (!readHexRow(line, bytes, count))
                return failed(i, name + " row " + std::to_string(row) + " is not hex pairs");
            // "1f1f" sets the first two cells of the row and leaves the other 78 as they were.
            for (int column = 0; column < count; ++column) {
                platform::Cell& c = result.cells[static_cast<std::size_t>(row * columns + column)];
                (block == Block::attributes ? c.attribute : c.character) = bytes[static_cast<std::size_t>(column)];
            }
            // Set by a row, not by the heading: a characters block without rows leaves the glyphs
            // in force, while a single row, even an empty one, drops them for the whole page.
            if (block == Block::characters) charactersGiven = true;
        }
        ++row;
    }
    if (!seen[1] && !seen[2] && !seen[3]) {
        result.error = "no screen, attributes or characters block";
        return result;
    }
    if (!charactersGiven)
        for (std::size_t i = 0; i < glyphBytes.size(); ++i) result.cells[i].character = glyphBytes[i];
    return result;
}

}  // namespace sim
