// Line proposals for the exact conversion: an AGI line command redrawn with
// SCI's own lines through its doubled pixels, far fewer bytes than a chain
// through every run where SCI's rasteriser agrees with the doubled AGI line.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "draw/agi_picture.h"
#include "translate/exact_polylines.h"
#include "translate/pixel_set.h"

namespace tessik::exact {

// SCI line commands whose every pixel is one of the doubled pixels of the AGI
// lines through `points` (each AGI pixel (x, y) as SCI pixels (2x, y) and
// (2x + 1, y)), drawing most of them: polylines along the AGI pixels, each
// line of them as long as SCI's rasteriser keeps to the doubled pixels; a
// polyline that draws fewer new pixels for its bytes than the mends' chains
// would is left out. Both interpreters draw them alike: every vertex is a
// doubled AGI pixel, within the screen. The pixels they miss are the
// caller's to mend. `allowed` and
// `covered` are scratch space. Empty when no line fits.
// `leave_steep`: the steep AGI lines (more rows than columns), whose doubled
// pixels no SCI line follows far, are left out, for the mends to draw as
// pairs, or for steep_walks.
std::vector<std::uint8_t> line_proposal(std::span<const draw::agi_point> points, pixel_set& allowed,
                                        pixel_set& covered, bool leave_steep = false);

// Whether the line from one point to the next is steep: more rows than columns.
bool is_steep(draw::agi_point from, draw::agi_point to);

// Appends SCI lines for the steep AGI lines through the points, a column of
// AGI pixels at a time: down one column of its doubled pixels, back up across
// to the other (a line one column wide, which the rasteriser keeps to the two
// columns), down that, and on to the next column: from its first column of
// `walked_rows` rows or more to its last; the columns before and after are
// left to the mends, which draw them as pairs for less.
inline constexpr int walked_rows = 4;
void append_steep_walks(std::vector<std::uint8_t>& out, std::span<const draw::agi_point> points);

}  // namespace tessik::exact
