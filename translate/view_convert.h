// An AGI view as the SCI0 view that draws its cels' pixels in the same place:
// each AGI pixel as two, x displacement = the AGI width (wide cels padded on
// the left), mirrored cels flipped.
#pragma once

#include <cstddef>
#include <string>

#include "streams/agi_view.h"
#include "streams/sci_view.h"

namespace tessik {

// The widest AGI cel whose width the SCI x displacement (a signed byte) holds.
inline constexpr int widest_placed_cel = 127;

// Writes the cel `header` of `reader` (its rows next) for an early (y
// displacement 1) or late (0) SCI0 interpreter; returns where the writer put
// its data. `note` gets a line when the cel needed room.
std::size_t convert_cel(const agi::view_reader& reader, const agi::cel_header& header, bool early, sci::view_writer& writer,
                 std::string& note);

}  // namespace tessik
