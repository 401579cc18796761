// Relative line runs become one SCI medium relative line run, drawn once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams/codes.h"
#include "streams/pic_writer.h"

namespace tessik::relative_lines {

inline constexpr std::uint8_t step_x_negative = 0x80;
inline constexpr std::uint8_t step_y_negative = 0x08;
inline constexpr std::uint8_t step_size_mask = 0x07;
inline constexpr std::uint8_t medium_y_negative = 0x80;

inline constexpr std::size_t start_size = 2;  // the start point's x and y

// An AGI step byte (x sign and size in the high nibble, y sign and size in
// the low one) as a medium step: y as sign and size, then the doubled x
// change as a signed byte.
inline std::uint8_t* put_step(std::uint8_t* to, int step) {
    const int x_change = 2 * ((step >> 4) & step_size_mask);
    to[0] = static_cast<std::uint8_t>((step & step_y_negative ? medium_y_negative : 0) | (step & step_size_mask));
    to[1] = static_cast<std::uint8_t>(step & step_x_negative ? -x_change : x_change);
    return to + 2;
}

// The whole run written at `to`, for the code loop's in-place translation:
// `run` holds the start point and the steps, up to `end`, the code byte
// after them. Returns where the next byte goes.
inline std::uint8_t* put_relative_line_run(std::uint8_t* to, const std::uint8_t* run, const std::uint8_t* end) {
    *to++ = sci::medium_lines;
    to = pic_writer::point_at(to, 2 * run[0], run[1]);
    for (const std::uint8_t* step = run + start_size; step != end; ++step) to = put_step(to, *step);
    return to;
}

}  // namespace tessik::relative_lines
