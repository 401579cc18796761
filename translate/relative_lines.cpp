// Relative line runs become one SCI medium relative line run, drawn once.
#include "streams/codes.h"
#include "translate/translators.h"

namespace tessik {

namespace {

constexpr std::uint8_t step_x_negative = 0x80;
constexpr std::uint8_t step_y_negative = 0x08;
constexpr std::uint8_t step_size_mask = 0x07;
constexpr std::uint8_t medium_y_negative = 0x80;

// An AGI step byte (x sign and size in the high nibble, y sign and size in
// the low one) as a medium step: y as sign and size, then the doubled x
// change as a signed byte.
std::uint8_t medium_y_step(int step) {
    return static_cast<std::uint8_t>((step & step_y_negative ? medium_y_negative : 0) | (step & step_size_mask));
}
std::uint8_t medium_x_step(int step) {
    const int x_change = 2 * ((step >> 4) & step_size_mask);
    return static_cast<std::uint8_t>(step & step_x_negative ? -x_change : x_change);
}

bool translate_relative_line_run_in_place(pic_reader& in, pic_writer& out) {
    constexpr std::size_t start_size = 2, step_size = 2;
    const auto list = in.whole_list<start_size, 1>();
    if (!list) return false;
    const std::size_t size = 1 + pic_writer::point_size + step_size * list->elements;
    const bool written = out.put_in_place(size, [&](std::uint8_t* at) {
        *at++ = sci::medium_lines;
        at = pic_writer::point_at(at, 2 * list->bytes[0], list->bytes[1]);
        for (std::size_t i = start_size; i < list->size; ++i) {
            *at++ = medium_y_step(list->bytes[i]);
            *at++ = medium_x_step(list->bytes[i]);
        }
    });
    if (written) in.skip(*list);
    return written;
}

}  // namespace

// F7 x y, then steps, each an AGI step byte that becomes a medium step.
void translate_relative_line_run(pic_reader& in, pic_writer& out, conversion_state&) {
    if (translate_relative_line_run_in_place(in, out)) return;
    out.put_byte(sci::medium_lines);
    const int x0 = in.untested();
    const int y0 = in.untested();
    out.put_point(2 * x0, y0);
    in.read_tested_bytes([&](int step) {
        out.put_byte(medium_y_step(step));
        out.put_byte(medium_x_step(step));
    });
}

}  // namespace tessik
