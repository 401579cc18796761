// Colour, priority and pen codes. AGI has one priority screen; SCI splits it
// into a control band (AGI priorities 0 to 2, the walls and triggers) and a
// priority band (AGI priorities 3 and up, renumbered from 0).
#include "streams/codes.h"
#include "translate/translators.h"

namespace tessik {

namespace {

constexpr std::uint8_t agi_white = 0x0F;
// AGI white as an SCI colour byte: palette 1, entry 23.
constexpr std::uint8_t sci_white = 0x3F;
// AGI priorities below this go to the SCI control band.
constexpr std::uint8_t first_priority_band = 3;

bool in_control_band(std::uint8_t priority) { return priority < first_priority_band; }

}  // namespace

// F0 c: the colour byte, mapped; it is also the band argument priority off reads.
void translate_visual_colour(pic_reader& in, pic_writer& out, conversion_state& state) {
    const std::uint8_t colour = in.byte_operand();
    state.band_arg = colour;
    out.put_byte(sci::visual_colour);
    out.put_byte(colour == agi_white ? sci_white : colour & 0x0F);
}

void translate_visual_off(pic_reader&, pic_writer& out, conversion_state&) {
    out.put_byte(sci::visual_off);
}

// F2 p: priorities 0, 1, 2 become control 15, 14, 13; the others priority p - 3.
void translate_priority_colour(pic_reader& in, pic_writer& out, conversion_state& state) {
    const std::uint8_t priority = in.byte_operand();
    state.band_arg = priority;
    if (in_control_band(priority)) {
        out.put_byte(sci::control_colour);
        out.put_byte(~priority & 0x0F);
    } else {
        out.put_byte(sci::priority_colour);
        out.put_byte((priority & 0x0F) - first_priority_band);
    }
}

// F3: switches off the band the last colour or priority byte chose.
void translate_priority_off(pic_reader&, pic_writer& out, conversion_state& state) {
    out.put_byte(in_control_band(state.band_arg) ? sci::control_off : sci::priority_off);
}

// F9 P: the pen byte passes through and is remembered for line runs and plots.
void translate_pen(pic_reader& in, pic_writer& out, conversion_state& state) {
    state.pen_code = in.byte_operand();
    out.put_byte(sci::pattern);
    out.put_byte(state.pen_code);
}

}  // namespace tessik
