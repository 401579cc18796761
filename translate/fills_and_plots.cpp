// Fills and pen plots, read from the stream (see fills_and_plots.h).
#include "translate/fills_and_plots.h"

namespace tessik {

using namespace fills_and_plots;

// The pen state goes unread, as a seed's place does not depend on it: (70, 50) is written as (140,
// 50).
void translate_fill(pic_reader& in, pic_writer& out, conversion_state&) {
    out.put_byte(sci::fill);
    in.read_points([&](int x, int y) { out.put_point(2 * x, y); });
}

void translate_pen_plot(pic_reader& in, pic_writer& out, conversion_state& state) {
    // A pen of size 2 gives a shift of 3, so a plot at x = 10 is stamped at columns 20 and 23.
    const int shift = plot_shift(state);
    out.put_byte(sci::absolute_patterns);
    if (!textured(state)) {
        in.read_points([&](int x, int y) {
            out.put_in_place<2 * pic_writer::point_size>([&](std::uint8_t* to) { put_plot(to, x, y, shift); });
        });
        return;
    }
    const bool with_textures = writes_textures(state);
    // Only the texture byte can end the list; x and y are read without that check.
    while (const auto texture = in.tested()) {
        const int x = in.untested();
        const int y = in.untested();
        // The texture byte is already read here, so dropping it keeps the input in step.
        if (!with_textures) {
            out.put_in_place<2 * pic_writer::point_size>([&](std::uint8_t* to) { put_plot(to, x, y, shift); });
            continue;
        }
        out.put_in_place<2 * (1 + pic_writer::point_size)>(
            [&](std::uint8_t* to) { put_textured_plot(to, *texture, x, y, shift); });
    }
}

}  // namespace tessik
