// Writing dumps and reading screen files.
#include "frontends/sim/dump.h"

#include <cstdio>
#include <vector>

#include "platform/cp437.h"
#include "platform/text.h"

namespace sim {

namespace {

constexpr int columns = 80, rows = 25;

enum class Block { none, screen, attributes, characters };

Block blockNamed(std::string_view line) {
    if (line == "screen") return Block::screen;
    if (line == "attributes") return Block::attributes;
    if (line == "characters") return Block::characters;
    return Block::none;
}

// Reads up to 80 bytes written as hex pairs; false on anything that is not hex.
bool readHexRow(std::string_view line, std::array<std::uint8_t, columns>& bytes, int& count) {
    count = 0;
    if (line.size() % 2 != 0 || line.size() > 2 * columns) return false;
    for (std::size_t i = 0; i < line.size(); i += 2) {
        const int high = platform::hexDigitValue(line[i]), low = platform::hexDigitValue(line[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace

std::string escapeConsole(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            escaped.push_back(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped.append(hex);
        }
    }
    return escaped;
}

void writeDump(std::ostream& out, const platform::Pc& pc, const DumpContext& context) {
    const platform::VideoMode video = pc.getVideoMode();
    const platform::CursorPosition cursor = pc.getCursorPosition(video.activePage);
    char line[64];
    out << "status " << context.status << '\n';
    std::snprintf(line, sizeof line, "mode %u page %u\n", video.mode, video.activePage);
    out << line;
    std::snprintf(line, sizeof line, "cursor %u %u\n", cursor.column, cursor.row);
    out << line;
    std::snprintf(line, sizeof line, "shape %04x\n", pc.getCursorShape());
    out << line;
    out << "console " << escapeConsole(context.console) << '\n';
    out << "printer " << context.printerBytes << '\n';

    auto cell = [&](int column, int row) {
        return pc.cellAt(context.page, {static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)});
    };
    out << "screen\n";
    for (int row = 0; row < rows; ++row) {
        std::string text;
        for (int column = 0; column < columns; ++column) text.append(platform::cp437Glyph(cell(column, row).character));
        out << text << '\n';
    }
    for (const bool attributes : {true, false}) {
        out << (attributes ? "attributes\n" : "characters\n");
        for (int row = 0; row < rows; ++row) {
            std::string hex;
            for (int column = 0; column < columns; ++column) {
                const platform::Cell c = cell(column, row);
                std::snprintf(line, sizeof line, "%02x", attributes ? c.attribute : c.character);
                hex.append(line);
            }
            out << hex << '\n';
        }
    }
    out.flush();
}

ScreenFile parseScreenFile(std::string_view text) {
    ScreenFile result;
    result.cells.fill(platform::Cell{});
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }

    bool seen[4] = {};
    bool charactersGiven = false;
    std::array<std::uint8_t, columns * rows> glyphBytes;
    glyphBytes.fill(platform::blankCharacter);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Block block = blockNamed(lines[i]);
        if (block == Block::none || seen[static_cast<int>(block)]) continue;
        // Only the first dump of a file counts; a block ends after 25 rows or at the
        // next block's name.
        seen[static_cast<int>(block)] = true;
        for (int row = 0; row < rows && i + 1 < lines.size() && blockNamed(lines[i + 1]) == Block::none; ++row) {
            const std::string_view line = lines[++i];
            if (block == Block::screen) {
                std::size_t position = 0;
                for (int column = 0; column < columns && position < line.size(); ++column) {
                    const auto byte = platform::cp437Byte(line, position);
                    if (!byte) {
                        result.error = "screen row " + std::to_string(row) + " holds a character outside the PC's set";
                        return result;
                    }
                    glyphBytes[static_cast<std::size_t>(row * columns + column)] = *byte;
                }
                continue;
            }
            std::array<std::uint8_t, columns> bytes{};
            int count = 0;
            if (!readHexRow(line, bytes, count)) {
                result.error = std::string(block == Block::attributes ? "attributes" : "characters") + " row " +
                               std::to_string(row) + " is not hex pairs";
                return result;
            }
            for (int column = 0; column < count; ++column) {
                platform::Cell& c = result.cells[static_cast<std::size_t>(row * columns + column)];
                (block == Block::attributes ? c.attribute : c.character) = bytes[static_cast<std::size_t>(column)];
            }
            if (block == Block::characters) charactersGiven = true;
        }
    }
    if (!charactersGiven)
        for (std::size_t i = 0; i < glyphBytes.size(); ++i) result.cells[i].character = glyphBytes[i];
    return result;
}

}  // namespace sim
