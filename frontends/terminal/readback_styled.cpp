// Text with colour escapes, as tmux, kitty and WezTerm give a screen: the escapes are
// stepped over, their SGR kept as the style of the characters after them.
#include <cstddef>
#include <optional>

#include "frontends/terminal/colours.h"
#include "frontends/terminal/readback_cells.h"
#include "frontends/terminal/readback_parsers.h"
#include "platform/ascii.h"
#include "platform/utf8.h"

namespace terminal {

namespace {

// Past an escape sequence that starts at text[position] (ESC); the SGR it carries, if
// any, is applied to style. None for a sequence cut short or broken by a byte that
// cannot be part of it.
std::optional<std::size_t> skipEscape(std::string_view text, std::size_t position, CellStyle& style) {
    const auto at = [&](std::size_t p) { return static_cast<unsigned char>(text[p]); };
    std::size_t p = position + 1;
    if (p >= text.size()) return std::nullopt;
    const char kind = text[p++];
    if (kind == '[') {
        const std::size_t parametersStart = p;
        while (p < text.size() && at(p) >= 0x20 && at(p) <= 0x3F) ++p;
        const std::size_t parametersEnd = p;
        while (p < text.size() && at(p) >= 0x20 && at(p) <= 0x2F) ++p;
        if (p >= text.size() || at(p) < 0x40 || at(p) > 0x7E) return std::nullopt;
        const char final = text[p++];
        const std::string_view parameters = text.substr(parametersStart, parametersEnd - parametersStart);
        const bool privateForm = !parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?';
        if (final == 'm' && !privateForm && parametersEnd == p - 1) applySgr(style, parameters);
        return p;
    }
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
        // A string runs to ST (ESC \); an OSC may also end with BEL.
        while (p < text.size()) {
            if (text[p] == platform::ascii::bell && kind == ']') return p + 1;
            if (text[p] == platform::ascii::escape) {
                if (p + 1 < text.size() && text[p + 1] == '\\') return p + 2;
                return std::nullopt;
            }
            ++p;
        }
        return std::nullopt;
    }
    // ESC and one byte, or ESC, intermediates and a final byte.
    p = position + 1;
    while (p < text.size() && at(p) >= 0x20 && at(p) <= 0x2F) ++p;
    if (p >= text.size() || at(p) < 0x30 || at(p) > 0x7E) return std::nullopt;
    return p + 1;
}

}  // namespace

std::optional<platform::PageCells> parseStyledText(std::string_view text, PaneSize pane, ShownCharacters* shown,
                                                   ShownStyles* styles) {
    if (!holdsThePage(pane) || !wholeUtf8(text)) return std::nullopt;
    CellWriter writer(pane);
    CellStyle style;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte == platform::ascii::escape) {
            const std::optional<std::size_t> after = skipEscape(text, position, style);
            if (!after) return std::nullopt;
            position = *after;
        } else if (byte == '\n' || byte == '\r') {
            ++position;
            if (byte == '\r' && position < text.size() && text[position] == '\n') ++position;
            if (!writer.endRow()) return std::nullopt;
        } else {
            // The whole text was checked above, so every sequence is a character.
            const platform::Utf8Read read = platform::readUtf8(text, position);
            position += read.length;
            // A capture of cells holds no controls (NUL among them): C0, DEL or C1.
            if (read.codePoint < platform::ascii::blank ||
                (read.codePoint >= platform::ascii::del && read.codePoint < 0xA0))
                return std::nullopt;
            const int width = terminalWidth(read.codePoint);
            if (!writer.put(pcByteOf(read.codePoint), attributeOf(style), width, read.codePoint, &style))
                return std::nullopt;
        }
    }
    if (shown != nullptr) *shown = writer.shown;
    if (styles != nullptr) *styles = writer.styles;
    return writer.cells;
}

}  // namespace terminal
