// A view as one image: each loop a row, its cels side by side in order, the
// pixels a cel does not draw shown as a checkerboard; and two views compared
// cel by cel in one labelled image.
#pragma once

#include "draw/view.h"
#include "preview/compare.h"
#include "preview/images.h"

namespace tessik::preview {

// The sheets' colours: the comparison images' (see compare.h), then the checkerboard's two.
inline constexpr std::uint8_t sheet_background = comparison_background;
inline constexpr std::uint8_t checker_light = comparison_background + 1;
inline constexpr std::uint8_t checker_dark = comparison_background + 2;
inline constexpr int checker_square = 4;  // pixels of the image
inline constexpr int sheet_gap = 4;

// One cel, each of its pixels `x_scale` image pixels wide (2 for AGI cels, so
// that both formats show at the same proportions).
indexed_image cel_image(const draw::drawn_cel& cel, int x_scale);
// The whole view; a loop without cels is a row of no height.
indexed_image view_sheet(const draw::drawn_view& view, int x_scale);

// Each AGI cel in the box covering both its place and the SCI cel's, at SCI
// scale: a pixel both show alike faded (the checkerboard where neither draws),
// a pixel that differs bright red. A cel the SCI view lacks is all red.
indexed_image view_difference_sheet(const draw::drawn_view& agi, const draw::drawn_view& sci);

// One labelled image: the AGI view (widened), the SCI view and the differences
// side by side, and the share of matching pixels below.
indexed_image view_comparison_image(const draw::drawn_view& agi, const draw::drawn_view& sci, const char* sci_label);

}  // namespace tessik::preview
