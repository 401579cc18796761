// Indexed images of the screens: one palette index per pixel, the 16 EGA colours
// first, so a pixel's index is its screen value.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "draw/agi_picture.h"
#include "draw/sci_picture.h"

namespace tessik::preview {

struct rgb {
    std::uint8_t red, green, blue;
};

inline constexpr int ega_colour_count = 16;
extern const std::array<rgb, ega_colour_count> ega_colours;

struct indexed_image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // row-major palette indexes
    std::vector<rgb> palette;          // the EGA colours, then any the image adds
};

// An image of one value, with the EGA palette.
indexed_image blank_image(int width, int height, std::uint8_t value);
// An AGI screen twice as wide (320x168), so both formats show at the same proportions.
indexed_image agi_screen_image(std::span<const std::uint8_t, draw::agi_width * draw::agi_height> screen);
indexed_image sci_screen_image(std::span<const std::uint8_t, draw::sci_width * draw::sci_height> screen);

// Copies `from` into `to` with its top-left corner at (left, top); `from` must fit.
void paste(indexed_image& to, const indexed_image& from, int left, int top);
// Images next to each other, top-aligned, `gap` columns apart; space left over is `background`.
// The palette is the first image's.
indexed_image side_by_side(std::span<const indexed_image> images, int gap, std::uint8_t background);
// Images one below the other, left-aligned, `gap` rows apart.
indexed_image stacked(std::span<const indexed_image> images, int gap, std::uint8_t background);
// Each pixel as a factor x factor block.
indexed_image scaled(const indexed_image& image, int factor);

}  // namespace tessik::preview
