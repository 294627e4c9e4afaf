// qel-sim's --png: the final screen as a picture of the PC's font in the PC's colours,
// checked dot by dot on cells whose glyphs and colours are known, and on the viewer's
// own screen against the colours its dump gives.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sim_runner.h"

namespace {

using testing_support::readFile;
using testing_support::runSim;
using testing_support::TempDir;

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> dots;  // red, green, blue

    [[nodiscard]] std::uint32_t at(unsigned x, unsigned y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return static_cast<std::uint32_t>(dots[i] << 16 | dots[i + 1] << 8 | dots[i + 2]);
    }
};

// Decodes the file with libpng, as any viewer of the picture would.
Picture decode(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        ADD_FAILURE() << "not a PNG: " << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = image.width;
    picture.height = image.height;
    picture.dots.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.dots.data(), 0, nullptr) == 0)
        ADD_FAILURE() << "PNG cannot be read: " << image.message;
    return picture;
}

// The dot at (x, y) of the cell at column, row: 8 dots wide, 16 high.
std::uint32_t dotOf(const Picture& picture, unsigned column, unsigned row, unsigned x, unsigned y) {
    return picture.at(column * 8 + x, row * 16 + y);
}

TEST(SimPicture, CellsAreThePcsGlyphsInThePcsColours) {
    TempDir folder;
    std::array<std::array<std::uint8_t, 80>, 25> characters{}, attributes{};
    for (auto& row : attributes) row.fill(0x07);
    characters[0][0] = 'A', attributes[0][0] = 0x1E;      // yellow on blue
    characters[0][1] = 0xDB, attributes[0][1] = 0x04;     // the full block, red
    characters[0][2] = 0x00, attributes[0][2] = 0x9F;     // blinking: a bright background
    characters[0][3] = 0x10, attributes[0][3] = 0x70;     // the pointer, black on grey
    characters[24][79] = 'A', attributes[24][79] = 0x4F;  // white on red, the last cell
    const auto screen = folder.write("screen", testing_support::screenFileOfCells(characters, attributes));
    const auto png = folder.path() / "screen.png";
    const auto result = runSim({"--tail", "*F", "--screen", screen.string(), "--png", png.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.errorOutput;
    const Picture picture = decode(readFile(png));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 400u);

    struct Case {
        unsigned column, row, x, y;
        std::uint32_t colour;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 3, 2, 0xFFFF55, "the apex of A, in yellow"},
        {0, 0, 0, 2, 0x0000AA, "beside it, the blue background"},
        {0, 0, 0, 7, 0xFFFF55, "the bar of A reaches the cell's left edge"},
        {0, 0, 7, 7, 0x0000AA, "and stops a dot short of its right one"},
        {1, 0, 0, 0, 0xAA0000, "the full block fills its cell"},
        {1, 0, 7, 15, 0xAA0000, "to the last dot"},
        {2, 0, 4, 8, 0x5555FF, "bit 7 brightens the background"},
        {3, 0, 0, 1, 0x000000, "the pointer's tip at the left"},
        {3, 0, 5, 6, 0x000000, "and its point at the right"},
        {3, 0, 6, 6, 0xAAAAAA, "on grey"},
        {4, 0, 4, 8, 0x000000, "a cleared cell: black"},
        {79, 24, 3, 2, 0xFFFFFF, "the last cell's A, white"},
        {79, 24, 0, 2, 0xAA0000, "on red"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dotOf(picture, c.column, c.row, c.x, c.y), c.colour)
            << c.what << " (cell " << c.column << "," << c.row << " dot " << c.x << "," << c.y << ")";
}

// The viewer's screen: each cell's background, in its top row of dots (which no glyph of
// the font's letters reaches), is the colour the dump gives the cell.
TEST(SimPicture, TheViewersScreenHasTheDumpsColours) {
    TempDir folder;
    const auto file = folder.write("notes.txt", "Some notes\n\tand a tab\n");
    const auto png = folder.path() / "view.png";
    const auto result = runSim({file.string(), "--png", png.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.errorOutput;
    const Picture picture = decode(readFile(png));
    ASSERT_EQ(picture.width, 640u);
    constexpr std::uint32_t palette[8] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA,
                                          0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA};
    const auto& dump = result.last();
    for (const unsigned row : {0u, 1u, 24u}) {
        for (const unsigned column : {0u, 40u, 79u}) {
            const std::uint8_t attribute = dump.attributes[row][column];
            EXPECT_EQ(dotOf(picture, column, row, 0, 0), palette[(attribute >> 4) & 7])
                << "cell " << column << "," << row << " of attribute " << int(attribute);
        }
    }
    // The header is not the plain grey on black of the text: the picture shows it.
    EXPECT_NE(dump.attributes[0][0], 0x07);
}

TEST(SimPicture, AnUnwritablePictureFailsTheRunBeforeItStarts) {
    TempDir folder;
    const auto result = runSim({"--tail", "*F", "--png", folder.path().string()});
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_NE(result.errorOutput.find("cannot write picture"), std::string::npos) << result.errorOutput;
}

}  // namespace
