/*
 * Builds palette images from raw screen arrays and combines them. The screen functions start from
 * blank_image, which supplies the EGA palette, and write screen values straight in as indexes.
 * Rows and columns of images share one layout routine that measures first, allocates once and then
 * pastes. Pixel copies carry indexes only, so images that are joined must agree on what their
 * indexes mean.
 */
#include "preview/images.h"

#include <algorithm>

namespace tessik::preview {

using namespace draw;

const std::array<rgb, ega_colour_count> ega_colours = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// Nothing is clipped: a row too wide for `to` would run on into its next row. The palettes are
// left alone.
void paste(indexed_image& to, const indexed_image& from, int left, int top) {
    for (int y = 0; y < from.height; ++y)
        std::copy_n(from.pixels.begin() + y * from.width, from.width,
                    to.pixels.begin() + (top + y) * to.width + left);
}

indexed_image blank_image(int width, int height, std::uint8_t value) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, value),
            std::vector<rgb>(ega_colours.begin(), ega_colours.end())};
}

indexed_image agi_screen_image(std::span<const std::uint8_t, agi_width * agi_height> screen) {
    indexed_image image = blank_image(2 * agi_width, agi_height, 0);
    // Doubling the width keeps the rows aligned: AGI pixel (3, 1) is i = 163 and fills 326 and
    // 327, columns 6 and 7 of row 1.
    for (int i = 0; i < agi_width * agi_height; ++i) image.pixels[2 * i] = image.pixels[2 * i + 1] = screen[i];
    return image;
}

indexed_image sci_screen_image(std::span<const std::uint8_t, sci_width * sci_height> screen) {
    indexed_image image = blank_image(sci_width, sci_height, 0);
    std::copy(screen.begin(), screen.end(), image.pixels.begin());
    return image;
}

namespace {

// The images in a row (across) or a column, `gap` pixels apart.
indexed_image arranged(std::span<const indexed_image> images, int gap, std::uint8_t background, bool across) {
    int length = 0, breadth = 0;
    for (const indexed_image& image : images) {
        // The gap goes before every image but the first: widths 320 and 320 with gap 8 give 648.
        length += (across ? image.width : image.height) + (length > 0 ? gap : 0);
        breadth = std::max(breadth, across ? image.height : image.width);
    }
    indexed_image whole = across ? blank_image(length, breadth, background) : blank_image(breadth, length, background);
    if (!images.empty()) whole.palette = images.front().palette;
    int at = 0;
    for (const indexed_image& image : images) {
        paste(whole, image, across ? at : 0, across ? 0 : at);
        at += (across ? image.width : image.height) + gap;
    }
    return whole;
}

}  // namespace

indexed_image side_by_side(std::span<const indexed_image> images, int gap, std::uint8_t background) {
    return arranged(images, gap, background, true);
}

indexed_image stacked(std::span<const indexed_image> images, int gap, std::uint8_t background) {
    return arranged(images, gap, background, false);
}

indexed_image scaled(const indexed_image& image, int factor) {
    indexed_image big = blank_image(image.width * factor, image.height * factor, 0);
    big.palette = image.palette;
    // Integer division picks the source pixel: with factor 3, columns 0 to 2 read source column 0.
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            big.pixels[y * big.width + x] = image.pixels[(y / factor) * image.width + x / factor];
    return big;
}

}  // namespace tessik::preview
