// Colour, priority and pen codes, mapped by the rule of value_mapping.h.
//
// Each code is written at `to` by one of these, in the code loop's in-place
// translation and by the translators alike; each returns where the next byte goes.
#pragma once

#include <cstdint>

#include "streams/codes.h"
#include "translate/translators.h"
#include "translate/value_mapping.h"

namespace tessik::colour_codes {

using agi_to_sci::in_control_band;

// F0 c: the colour byte, mapped; it is also the band argument priority off reads.
inline std::uint8_t* put_visual_colour(std::uint8_t* to, std::uint8_t colour, conversion_state& state) {
    state.band_arg = colour;
    to[0] = sci::visual_colour;
    to[1] = agi_to_sci::sci_colour_of(colour);
    return to + 2;
}

inline std::uint8_t* put_visual_off(std::uint8_t* to) {
    to[0] = sci::visual_off;
    return to + 1;
}

// F2 p: priorities 0, 1, 2 become control 15, 14, 13; the others priority p - 3,
// kept to its low nibble. ScummVM reads only that nibble anyway; Sierra's
// interpreter reads the whole byte, and the bytes FD, FE and FF that p of 0x10
// to 0x12 would wrap to draw 0, hang it and end the picture.
inline std::uint8_t* put_priority_colour(std::uint8_t* to, std::uint8_t priority, conversion_state& state) {
    state.band_arg = priority;
    if (in_control_band(priority)) {
        to[0] = sci::control_colour;
        to[1] = agi_to_sci::control_of(priority);
    } else {
        to[0] = sci::priority_colour;
        to[1] = agi_to_sci::priority_of(priority & 0x0F) & 0x0F;
    }
    return to + 2;
}

// F3: switches off the band the last colour or priority byte chose.
inline std::uint8_t* put_priority_off(std::uint8_t* to, const conversion_state& state) {
    to[0] = in_control_band(state.band_arg) ? sci::control_off : sci::priority_off;
    return to + 1;
}

// F9 P: the pen byte passes through (a textured size 0 without its texture
// bit, see sci_pattern_code) and is remembered for line runs and plots.
inline std::uint8_t* put_pen(std::uint8_t* to, std::uint8_t pen, conversion_state& state) {
    state.pen_code = pen;
    to[0] = sci::pattern;
    to[1] = sci_pattern_code(pen);
    return to + 2;
}

}  // namespace tessik::colour_codes
