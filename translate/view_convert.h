// An AGI cel as the SCI0 cel that draws its pixels in the same place: each AGI
// pixel as two, x displacement = the AGI width (wide cels padded on the left),
// mirrored cels already flipped.
#pragma once

#include <string>

#include "streams/agi_view.h"
#include "streams/sci_view.h"

namespace tessik {

// The widest AGI cel whose width the SCI x displacement (a signed byte) holds.
inline constexpr int widest_placed_cel = 127;

// `cel` as an SCI cel for an early (y displacement 1) or late (0) SCI0
// interpreter, ready to write. `note` gets a line when the cel needed padding.
sci::view_cel sci_cel(const agi::view_cel& cel, bool early, std::string& note);

}  // namespace tessik
