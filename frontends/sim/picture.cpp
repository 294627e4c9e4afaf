// Drawing a page in the PC's font and colours, and writing it with Debian's libpng.
#include "frontends/sim/picture.h"

#include <png.h>

#include <cstddef>

#include "platform/palette.h"

namespace sim {

std::vector<std::uint8_t> drawPage(const platform::PageCells& cells) {
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(pictureWidth) * pictureHeight * 3);
    for (int row = 0; row < platform::screenRows; ++row) {
        for (int column = 0; column < platform::screenColumns; ++column) {
            const platform::Cell& cell = cells[static_cast<std::size_t>(row * platform::screenColumns + column)];
            const PcGlyph& glyph = pcFont[cell.character];
            const platform::Rgb foreground = platform::pcPalette[cell.attribute & 0x0F];
            // Attribute 0x1F, for example, takes foreground 15 from its low four bits and
            // background 1 from its high four.
            const platform::Rgb background = platform::pcPalette[cell.attribute >> 4];
            for (int line = 0; line < glyphHeight; ++line) {
                const std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
                std::size_t at =
                    (static_cast<std::size_t>(row * glyphHeight + line) * pictureWidth + column * glyphWidth) * 3;
                for (int dot = 0; dot < glyphWidth; ++dot, at += 3) {
                    // The mask starts at 0x80 and moves right, so dot 0 tests bit 7, the leftmost.
                    const platform::Rgb& colour = (bits & (0x80 >> dot)) != 0 ? foreground : background;
                    dots[at] = colour.red;
                    dots[at + 1] = colour.green;
                    dots[at + 2] = colour.blue;
                }
            }
        }
    }
    return dots;
}

std::string encodePng(const std::vector<std::uint8_t>& dots, std::string& error) {
    // libpng gets only a pointer and reads width * height * 3 bytes from it, so a shorter vector
    // would be read past its end.
    if (dots.size() != static_cast<std::size_t>(pictureWidth) * pictureHeight * 3) {
        error = "the picture is not of the screen's size";
        return {};
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = pictureWidth;
    image.height = pictureHeight;
    image.format = PNG_FORMAT_RGB;
    // The first call sizes the file, the second writes it.
    png_alloc_size_t size = 0;
    // A null buffer makes libpng report the size without storing anything. The row stride of 0
    // means rows follow each other without padding, as drawPage lays them out.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, dots.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return {};
    }
    std::string bytes(size, '\0');
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, dots.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return {};
    }
    // The second call sets size to the bytes it stored, so the string ends where the PNG does.
    bytes.resize(size);
    return bytes;
}

}  // namespace sim
