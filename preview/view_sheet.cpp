#include "preview/view_sheet.h"

namespace tessik::preview {

namespace {

indexed_image with_sheet_palette(indexed_image image) {
    image.palette.resize(ega_colour_count);
    image.palette.push_back({0xE0, 0xE0, 0xE0});  // checker_light
    image.palette.push_back({0xC0, 0xC0, 0xC0});  // checker_dark
    image.palette.push_back({0x3C, 0x3C, 0x46});  // sheet_background
    return image;
}

}  // namespace

indexed_image cel_image(const draw::drawn_cel& cel, int x_scale) {
    indexed_image image = with_sheet_palette(blank_image(cel.width * x_scale, cel.height, checker_light));
    for (int y = 0; y < cel.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t colour = cel.pixels[static_cast<std::size_t>(y * cel.width + x / x_scale)];
            const bool dark = (x / checker_square + y / checker_square) % 2 != 0;
            image.pixels[static_cast<std::size_t>(y * image.width + x)] =
                colour != draw::see_through ? colour : dark ? checker_dark : checker_light;
        }
    return image;
}

indexed_image view_sheet(const draw::drawn_view& view, int x_scale) {
    std::vector<indexed_image> rows;
    for (const draw::drawn_loop& loop : view) {
        std::vector<indexed_image> cels;
        for (const draw::drawn_cel& cel : loop) cels.push_back(cel_image(cel, x_scale));
        rows.push_back(with_sheet_palette(side_by_side(cels, sheet_gap, sheet_background)));
    }
    return with_sheet_palette(stacked(rows, sheet_gap, sheet_background));
}

}  // namespace tessik::preview
