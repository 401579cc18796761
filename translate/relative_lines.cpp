// Relative line runs become one SCI medium relative line run, drawn once.
#include "streams/codes.h"
#include "translate/translators.h"

namespace tessik {

namespace {

constexpr std::uint8_t step_x_negative = 0x80;
constexpr std::uint8_t step_y_negative = 0x08;
constexpr std::uint8_t step_size_mask = 0x07;
constexpr std::uint8_t medium_y_negative = 0x80;

}  // namespace

// F7 x y, then steps: an AGI step byte (x sign and size in the high nibble,
// y sign and size in the low one) becomes a medium step of two bytes: y as
// sign and size, then the doubled x change as a signed byte.
void translate_relative_line_run(pic_reader& in, pic_writer& out, conversion_state&) {
    out.put_byte(sci::medium_lines);
    const int x0 = in.untested();
    const int y0 = in.untested();
    out.put_point(2 * x0, y0);
    in.read_tested_bytes([&](int step) {
        const int y_size = step & step_size_mask;
        const int x_change = 2 * ((step >> 4) & step_size_mask);
        out.put_byte((step & step_y_negative ? medium_y_negative : 0) | y_size);
        out.put_byte(step & step_x_negative ? -x_change : x_change);
    });
}

}  // namespace tessik
