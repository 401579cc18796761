// Fills and pen plots: point lists that draw no lines.
#include "streams/codes.h"
#include "translate/translators.h"

namespace tessik {

// F8, then points: each seed once, at its doubled column.
void translate_fill(pic_reader& in, pic_writer& out, conversion_state&) {
    out.put_byte(sci::fill);
    in.read_points([&](int x, int y) { out.put_point(2 * x, y); });
}

// FA, then plots: each becomes two SCI plots on its row, the second shifted
// right by the pen size plus one, so the stamp covers the doubled width. With
// a textured pen each plot is texture, x, y (the texture byte is the tested
// one) and the texture byte goes before both SCI plots.
void translate_pen_plot(pic_reader& in, pic_writer& out, conversion_state& state) {
    out.put_byte(sci::absolute_patterns);
    const int shift = (state.pen_code & agi::pen_size_mask) + 1;
    if ((state.pen_code & agi::pen_textured) == 0) {
        in.read_points([&](int x, int y) {
            out.put_point(2 * x, y);
            out.put_point(2 * x + shift, y);
        });
        return;
    }
    while (const auto texture = in.tested()) {
        const int x = in.untested();
        const int y = in.untested();
        out.put_byte(*texture);
        out.put_point(2 * x, y);
        out.put_byte(*texture);
        out.put_point(2 * x + shift, y);
    }
}

}  // namespace tessik
