// The exact conversion: an SCI picture whose drawing equals the AGI picture's
// drawing, each AGI pixel as two SCI pixels, on all three SCI screens.
#pragma once

#include <cstdint>
#include <span>

#include "translate/convert_picture.h"
#include "streams/pic_writer.h"

namespace tessik {

// Writes the header, the prologue, the commands and the end code. Stops (with
// picture_stop) exactly where the default conversion of the same picture
// stops, after writing the exact translation of the commands before the stop.
void convert_picture_exact(std::span<const std::uint8_t> picture, pic_writer& out);

// The exact conversion in memory: the output up to the stop, if there is one,
// as tessik --exact keeps it.
conversion_result convert_exact_in_memory(std::span<const std::uint8_t> picture);

}  // namespace tessik
