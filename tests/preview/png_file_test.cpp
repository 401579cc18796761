// A drawn picture written as a PNG file and read back with libpng: an 8-bit
// indexed image whose palette starts with the 16 EGA colours, so each pixel's
// index is its screen value.
#include <gtest/gtest.h>

#include <memory>

#include "preview/images.h"
#include "preview/png_image.h"
#include "draw/sci_picture.h"
#include "tests/preview/png_file.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

// Written out here instead of taken from the library, so that a wrong colour in the library's own
// palette makes the test fail.
const std::uint8_t ega[16][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                 {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                 {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                 {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// The three screens go through the same file in turn, each overwriting the last, so a screen must
// be read back before the next is written.
TEST(PngFile, ADrawnScreenReadsBackPixelForPixel) {
    // A dithered fill, lines in four colours, control and priority bands.
    const bytes picture = from_hex(
        "81 00 F0 20 F8 00 00 00 F0 01 F6 00 05 05 10 3F B0 F0 0C F7 00 64 64 77 77 77 F2 07 FB 03 F9 14 FA 00 50 50 FF");
    auto screens = std::make_unique<draw::sci_screens>();
    ASSERT_FALSE(draw::draw_sci_picture(picture, *screens));

    temp_folder folder;
    const std::string path = folder.path("visual.png");
    for (const auto* screen : {&screens->visual, &screens->priority, &screens->control}) {
        ASSERT_FALSE(preview::write_png(path, preview::sci_screen_image(*screen)));
        const png_file png = read_png(path);
        ASSERT_EQ(png.error, "");
        EXPECT_EQ(png.width, 320);
        EXPECT_EQ(png.height, 190);
        EXPECT_EQ(png.bit_depth, 8);
        EXPECT_EQ(png.colour_type, 3 /* palette */);
        // Three bytes per entry, so 16 colours need 48. A longer palette is accepted, since only
        // the first 16 entries are compared.
        ASSERT_GE(png.palette.size(), 16u * 3);
        for (int c = 0; c < 16; ++c)
            for (int part = 0; part < 3; ++part) EXPECT_EQ(png.palette[3 * c + part], ega[c][part]) << "colour " << c;
        // With both ends given for each range, `std::equal` also compares the lengths: 320 x 190 =
        // 60800 bytes on either side.
        EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), screen->begin(), screen->end()));
    }
}

// The picture is a line that starts and ends at (0, 0), so a single black pixel. At scale 3 it
// becomes a 3x3 block.
TEST(PngFile, ScaledImagesAndWriteErrors) {
    auto screens = std::make_unique<draw::sci_screens>();
    ASSERT_FALSE(draw::draw_sci_picture(from_hex("81 00 F6 00 00 00 00 00 00 FF"), *screens));
    temp_folder folder;
    ASSERT_FALSE(preview::write_png(folder.path("big.png"), preview::scaled(preview::sci_screen_image(screens->visual), 3)));
    const png_file png = read_png(folder.path("big.png"));
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.width, 960);
    EXPECT_EQ(png.height, 570);
    // A 4x4 corner takes in the whole block and one white pixel beyond it each way, so a block too
    // large fails as well as one too small.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(png.pixels[y * 960 + x], x < 3 && y < 3 ? 0 : 15) << x << "," << y;

    // The folder `missing` is not created, so the write has to fail, and the returned text must
    // carry the system's reason.
    const auto error = preview::write_png(folder.path("missing/out.png"), preview::sci_screen_image(screens->visual));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;
}

}  // namespace
}  // namespace tessik::test
