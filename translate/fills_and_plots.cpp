// Fills and pen plots: point lists that draw no lines.
#include "streams/codes.h"
#include "translate/translators.h"

namespace tessik {

namespace {

constexpr std::size_t point_size = pic_writer::point_size;

// Each translator first tries its whole list in place (see pic_reader::whole_list),
// and reads element by element when the list runs past the input buffer.

bool translate_fill_in_place(pic_reader& in, pic_writer& out) {
    const auto list = in.whole_list<0, 2>();
    if (!list) return false;
    const bool written = out.put_in_place(1 + point_size * list->elements, [&](std::uint8_t* at) {
        *at++ = sci::fill;
        for (std::size_t i = 0; i < list->size; i += 2) at = pic_writer::point_at(at, 2 * list->bytes[i], list->bytes[i + 1]);
    });
    if (written) in.skip(*list);
    return written;
}

bool translate_plots_in_place(pic_reader& in, pic_writer& out, int shift) {
    const auto list = in.whole_list<0, 2>();
    if (!list) return false;
    const bool written = out.put_in_place(1 + 2 * point_size * list->elements, [&](std::uint8_t* at) {
        *at++ = sci::absolute_patterns;
        for (std::size_t i = 0; i < list->size; i += 2) {
            const int x = 2 * list->bytes[i];
            const int y = list->bytes[i + 1];
            at = pic_writer::point_at(at, x, y);
            at = pic_writer::point_at(at, x + shift, y);
        }
    });
    if (written) in.skip(*list);
    return written;
}

bool translate_textured_plots_in_place(pic_reader& in, pic_writer& out, int shift) {
    const auto list = in.whole_list<0, 3>();
    if (!list) return false;
    const bool written = out.put_in_place(1 + 2 * (1 + point_size) * list->elements, [&](std::uint8_t* at) {
        *at++ = sci::absolute_patterns;
        for (std::size_t i = 0; i < list->size; i += 3) {
            const std::uint8_t texture = list->bytes[i];
            const int x = 2 * list->bytes[i + 1];
            const int y = list->bytes[i + 2];
            *at++ = texture;
            at = pic_writer::point_at(at, x, y);
            *at++ = texture;
            at = pic_writer::point_at(at, x + shift, y);
        }
    });
    if (written) in.skip(*list);
    return written;
}

}  // namespace

// F8, then points: each seed once, at its doubled column.
void translate_fill(pic_reader& in, pic_writer& out, conversion_state&) {
    if (translate_fill_in_place(in, out)) return;
    out.put_byte(sci::fill);
    in.read_points([&](int x, int y) { out.put_point(2 * x, y); });
}

// FA, then plots: each becomes two SCI plots on its row, the second shifted
// right by the pen size plus one, so the stamp covers the doubled width. With
// a textured pen each plot is texture, x, y (the texture byte is the tested
// one) and the texture byte goes before both SCI plots.
void translate_pen_plot(pic_reader& in, pic_writer& out, conversion_state& state) {
    const int shift = (state.pen_code & agi::pen_size_mask) + 1;
    if ((state.pen_code & agi::pen_textured) == 0) {
        if (translate_plots_in_place(in, out, shift)) return;
        out.put_byte(sci::absolute_patterns);
        in.read_points([&](int x, int y) {
            out.put_point(2 * x, y);
            out.put_point(2 * x + shift, y);
        });
        return;
    }
    if (translate_textured_plots_in_place(in, out, shift)) return;
    out.put_byte(sci::absolute_patterns);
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
