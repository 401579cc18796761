// Colour, priority and pen codes, read from the stream (see colour_codes.h).
#include "translate/colour_codes.h"

namespace tessik {

using namespace colour_codes;

// The number given to put_in_place has to match the bytes the put function writes, here 2.
void translate_visual_colour(pic_reader& in, pic_writer& out, conversion_state& state) {
    const std::uint8_t colour = in.byte_operand();
    out.put_in_place<2>([&](std::uint8_t* to) { put_visual_colour(to, colour, state); });
}

// Leaves the state alone, so an F1 between a colour and F3 does not change which band F3 switches
// off.
void translate_visual_off(pic_reader&, pic_writer& out, conversion_state&) {
    out.put_in_place<1>([&](std::uint8_t* to) { put_visual_off(to); });
}

void translate_priority_colour(pic_reader& in, pic_writer& out, conversion_state& state) {
    const std::uint8_t priority = in.byte_operand();
    out.put_in_place<2>([&](std::uint8_t* to) { put_priority_colour(to, priority, state); });
}

void translate_priority_off(pic_reader&, pic_writer& out, conversion_state& state) {
    out.put_in_place<1>([&](std::uint8_t* to) { put_priority_off(to, state); });
}

// The state keeps the pen as read, texture bit included, because the length of later AGI plots
// depends on it even where the written pen is solid.
void translate_pen(pic_reader& in, pic_writer& out, conversion_state& state) {
    const std::uint8_t pen = in.byte_operand();
    out.put_in_place<2>([&](std::uint8_t* to) { put_pen(to, pen, state); });
}

}  // namespace tessik
