// A view as one image: each loop a row, its cels side by side in order, the
// pixels a cel does not draw shown as a checkerboard.
#pragma once

#include "draw/view.h"
#include "preview/images.h"

namespace tessik::preview {

// Palette entries after the EGA colours.
inline constexpr std::uint8_t checker_light = ega_colour_count;
inline constexpr std::uint8_t checker_dark = ega_colour_count + 1;
inline constexpr std::uint8_t sheet_background = ega_colour_count + 2;
inline constexpr int checker_square = 4;  // pixels of the image
inline constexpr int sheet_gap = 4;

// One cel, each of its pixels `x_scale` image pixels wide (2 for AGI cels, so
// that both formats show at the same proportions).
indexed_image cel_image(const draw::drawn_cel& cel, int x_scale);
// The whole view; a loop without cels is a row of no height.
indexed_image view_sheet(const draw::drawn_view& view, int x_scale);

}  // namespace tessik::preview
