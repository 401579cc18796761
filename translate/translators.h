// The code translators, which read a command from the stream: the code loop
// translates most commands in place (with the writers in each family's
// header) and calls these for the ones that cross the end of a buffer. Each is
// called with its code byte consumed and returns with the input on the next
// code byte (or at the end of input).
#pragma once

#include <cstdint>

#include "streams/pic_reader.h"
#include "streams/pic_writer.h"

namespace tessik {

// What one run carries from code to code.
struct conversion_state {
    std::uint8_t pen_code = 0x00;  // the last pen byte; AGI starts with a solid circle of size 0
    std::uint8_t band_arg = 0x04;  // the last colour or priority byte; AGI's priority screen starts at 4
};

using translator = void (*)(pic_reader&, pic_writer&, conversion_state&);

// The SCI pattern code written for an AGI pen byte: the byte itself, except
// that a textured pen of size 0 is written without its texture bit. Sierra's
// SCI0 interpreter reads no texture byte for a textured pattern of size 0 (and
// draws nothing for it), so a list written with texture bytes is read out of
// step there; written solid, both SCI interpreters read the same plain points.
inline std::uint8_t sci_pattern_code(std::uint8_t pen) {
    constexpr std::uint8_t textured_size_bits = 0x27;  // the texture bit and the size
    constexpr std::uint8_t textured_dot = 0x20;        // textured, size 0
    return (pen & textured_size_bits) == textured_dot ? static_cast<std::uint8_t>(pen & ~textured_dot) : pen;
}

// Colour, priority and pen codes.
void translate_visual_colour(pic_reader& in, pic_writer& out, conversion_state& state);
void translate_visual_off(pic_reader& in, pic_writer& out, conversion_state& state);
void translate_priority_colour(pic_reader& in, pic_writer& out, conversion_state& state);
void translate_priority_off(pic_reader& in, pic_writer& out, conversion_state& state);
void translate_pen(pic_reader& in, pic_writer& out, conversion_state& state);

// Line runs.
void translate_corner_run_y_first(pic_reader& in, pic_writer& out, conversion_state& state);
void translate_corner_run_x_first(pic_reader& in, pic_writer& out, conversion_state& state);
void translate_absolute_line_run(pic_reader& in, pic_writer& out, conversion_state& state);

// Relative lines.
void translate_relative_line_run(pic_reader& in, pic_writer& out, conversion_state& state);

// Fills and pen plots.
void translate_fill(pic_reader& in, pic_writer& out, conversion_state& state);
void translate_pen_plot(pic_reader& in, pic_writer& out, conversion_state& state);

}  // namespace tessik
