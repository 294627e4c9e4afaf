// make_pc_font: writes the PC font the simulator's pictures are drawn in
// (frontends/sim/pc_font.cpp) from console fonts of the PSF 1 format, as Debian's
// console-setup-linux ships them. Each of the 256 character bytes takes the glyph its
// code page 437 character (platform::cp437Glyph) has in the first font whose Unicode
// table names it. scripts/make-pc-font.sh runs it; it is no part of the programs.
//   make_pc_font OUTPUT FONT.psf.gz [FONT.psf.gz...]
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

constexpr int glyphHeight = 16;
using Glyph = std::array<std::uint8_t, glyphHeight>;

struct Font {
    std::string name;
    std::map<char32_t, Glyph> glyphs;  // by the characters its Unicode table gives each
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_pc_font: %s\n", message.c_str());
    std::exit(1);
}

std::vector<std::uint8_t> readGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) fail("cannot read " + path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const int count = gzread(file, chunk, sizeof chunk);
        if (count < 0) fail("cannot decompress " + path);
        if (count == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + count);
        if (bytes.size() > 4 * 1024 * 1024) fail(path + " is larger than a console font");
    }
    gzclose(file);
    return bytes;
}

// PSF 1: the magic 36h 04h, a mode byte (bit 0: 512 glyphs, bit 1: a Unicode table
// follows) and the bytes a glyph (its height, one byte a row); then the glyphs, then for
// each glyph its characters as 16-bit words, FFFEh before sequences, FFFFh at its end.
Font readFont(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readGzip(path);
    if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) fail(path + " is not a PSF 1 font");
    const int mode = bytes[2], height = bytes[3];
    if (height != glyphHeight) fail(path + " is not 16 rows high");
    if ((mode & 2) == 0) fail(path + " has no Unicode table");
    const std::size_t count = (mode & 1) ? 512 : 256, table = 4 + count * glyphHeight;
    if (bytes.size() < table) fail(path + " ends inside its glyphs");
    Font font{path, {}};
    std::size_t at = table;
    for (std::size_t glyph = 0; glyph < count; ++glyph) {
        bool sequence = false;
        for (;;) {
            if (at + 2 > bytes.size()) fail(path + " ends inside its Unicode table");
            const char32_t word = bytes[at] | (bytes[at + 1] << 8);
            at += 2;
            if (word == 0xFFFF) break;
            if (word == 0xFFFE) sequence = true;
            if (sequence) continue;  // a glyph for a character with marks: not a cell's
            Glyph rows{};
            for (int row = 0; row < glyphHeight; ++row)
                rows[static_cast<std::size_t>(row)] = bytes[4 + glyph * glyphHeight + static_cast<std::size_t>(row)];
            font.glyphs.emplace(word, rows);
        }
    }
    return font;
}

char32_t characterOf(std::uint8_t byte) {
    const std::string_view glyph = platform::cp437Glyph(byte);
    const platform::Utf8Read read = platform::readUtf8(glyph, 0);
    if (read.form != platform::Utf8Form::character) fail("the PC's set has no character for a byte");
    return read.codePoint;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: make_pc_font OUTPUT FONT.psf.gz [FONT.psf.gz...]");
    std::vector<Font> fonts;
    for (int i = 2; i < argc; ++i) fonts.push_back(readFont(argv[i]));
    // The fonts draw the PC's pointers of 10h and 11h as the triangles that Unicode keeps
    // apart from them.
    const std::map<char32_t, char32_t> standIns{{U'\u25BA', U'\u25B6'}, {U'\u25C4', U'\u25C0'}};

    std::string out =
        "// The PC's 8 x 16 font: for each character byte, its 16 rows, the leftmost dot in\n"
        "// bit 7. Written by scripts/make-pc-font.sh (frontends/sim/font/make_pc_font.cpp) from\n"
        "// the VGA console fonts of Debian's console-setup-linux, made from u_vga16.bdf, of\n"
        "// which this notice is kept:\n"
        "//\n"
        "// Copyright © 2000, 2001 by Dmitry Bolkhovityanov.  All Rights Reserved.\n"
        "//\n"
        "// Permission is hereby granted, free of charge, to any person obtaining a copy\n"
        "// of this software and associated documentation files (the \"Software\"), to deal\n"
        "// in the Software without restriction, including without limitation the rights\n"
        "// to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
        "// copies of the Software, and to permit persons to whom the Software is fur-\n"
        "// nished to do so, subject to the following conditions:\n"
        "//\n"
        "// The above copyright notice and this permission notice shall be included in\n"
        "// all copies or substantial portions of the Software.\n"
        "//\n"
        "// THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
        "// IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FIT-\n"
        "// NESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  IN NO EVENT SHALL THE\n"
        "// XFREE86 PROJECT BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER\n"
        "// IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CON-\n"
        "// NECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n"
        "//\n"
        "// Except as contained in this notice, the name of Dmitry Bolkhovityanov\n"
        "// shall not be used in advertising or otherwise to promote the sale, use\n"
        "// or other dealings in this Software without prior written authorization\n"
        "// from the Dmitry Bolkhovityanov.\n"
        "#include \"frontends/sim/pc_font.h\"\n\n"
        "namespace sim {\n\n"
        "// clang-format off\n"
        "const std::array<PcGlyph, 256> pcFont{{\n";
    for (int byte = 0; byte < 256; ++byte) {
        char32_t character = characterOf(static_cast<std::uint8_t>(byte));
        const auto standIn = standIns.find(character);
        std::optional<Glyph> found;
        for (const Font& font : fonts) {
            auto it = font.glyphs.find(character);
            if (it == font.glyphs.end() && standIn != standIns.end()) it = font.glyphs.find(standIn->second);
            if (it != font.glyphs.end()) {
                found = it->second;
                break;
            }
        }
        if (!found) fail("no font has a glyph for byte " + std::to_string(byte));
        out += "    {{";
        for (int row = 0; row < glyphHeight; ++row) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", (*found)[static_cast<std::size_t>(row)]);
            out += hex;
            if (row + 1 < glyphHeight) out += ", ";
        }
        char name[16];
        std::snprintf(name, sizeof name, "}},  // %02Xh\n", byte);
        out += name;
    }
    out += "}};\n// clang-format on\n\n}  // namespace sim\n";

    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0)
        fail(std::string("cannot write ") + argv[1]);
    return 0;
}
