// Line proposals for the exact conversion: an AGI line command redrawn with
// SCI's own lines through its doubled pixels, far fewer bytes than a chain
// through every run where SCI's rasteriser agrees with the doubled AGI line.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "draw/agi_picture.h"
#include "translate/exact_encode.h"

namespace tessik::exact {

// SCI line commands whose every pixel is one of the doubled pixels of the AGI
// lines through `points` (each AGI pixel (x, y) as SCI pixels (2x, y) and
// (2x + 1, y)), drawing most of them: polylines along the AGI pixels, each
// line of them as long as SCI's rasteriser keeps to the doubled pixels. Both
// interpreters draw them alike: every vertex is a doubled AGI pixel, within
// the screen. The pixels they miss are the caller's to mend. `allowed` and
// `covered` are scratch space. Empty when no line fits.
std::vector<std::uint8_t> line_proposal(std::span<const draw::agi_point> points, pixel_set& allowed,
                                        pixel_set& covered);

}  // namespace tessik::exact
