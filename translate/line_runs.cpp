// Absolute line runs and corner runs. One AGI column is two SCI columns, so
// each run is drawn twice: through columns 2x, then through columns 2x + 1.
// A dot one column left of the start comes first; since the dot selects its
// own pattern, the picture's pen is selected again at the end.
#include "streams/codes.h"
#include "translate/translators.h"

namespace tessik {

namespace {

enum class run_shape { points, corner_x_first, corner_y_first };

// Reads the run's list once, writing one point per element in the columns
// 2x + column. Leaves the input on the code byte that ended the list. Inlined
// in both places: most runs are a few points, so a call costs as much as the run.
template <run_shape shape>
[[gnu::always_inline]] inline void write_pass(pic_reader& in, pic_writer& out, int column, int x, int y) {
    out.put_byte(sci::long_lines);
    out.put_point(x, y);
    if constexpr (shape == run_shape::points) {
        in.read_points([&](int x_byte, int y_byte) { out.put_point(2 * x_byte + column, y_byte); });
        return;
    }
    bool x_next = shape == run_shape::corner_x_first;
    in.read_tested_bytes([&](int value) {
        if (x_next)
            x = 2 * value + column;
        else
            y = value;
        x_next = !x_next;
        out.put_point(x, y);
    });
}

// The whole run at once, when its list ends in the input buffer and its
// output fits in the output buffer (nearly every run): one scan finds the
// list's end, one check makes room, and each element is read once for both
// passes. Returns false, having read and written nothing, otherwise.
template <run_shape shape>
bool translate_run_in_place(pic_reader& in, pic_writer& out, const conversion_state& state) {
    constexpr std::size_t start_size = 2;  // the start point
    constexpr std::size_t stride = shape == run_shape::points ? 2 : 1;
    constexpr std::size_t pass_header_size = 1 + pic_writer::point_size, pen_size = 2;
    const std::optional<pic_reader::buffered_list> list = in.whole_list<start_size, stride>();
    if (!list) return false;

    const std::uint8_t* const bytes = list->bytes;
    const int x0 = bytes[0];
    const int y0 = bytes[1];
    const std::size_t pass_size = pass_header_size + pic_writer::point_size * list->elements;
    const std::size_t size = (x0 > 0 ? pic_writer::dot_size : 0) + 2 * pass_size + pen_size;
    const bool written = out.put_in_place(size, [&](std::uint8_t* at) {
        if (x0 > 0) at = pic_writer::dot_at(at, 2 * x0 - 1, y0);
        std::uint8_t* right = at + pass_size;  // the second pass, one column right
        *at++ = sci::long_lines;
        *right++ = sci::long_lines;
        int x = 2 * x0;
        int y = y0;
        at = pic_writer::point_at(at, x, y);
        right = pic_writer::point_at(right, x + 1, y);
        bool x_next = shape == run_shape::corner_x_first;
        for (std::size_t i = start_size; i < list->size; i += stride) {
            if (shape == run_shape::points) {
                x = 2 * bytes[i];
                y = bytes[i + 1];
            } else if (x_next) {
                x = 2 * bytes[i];
            } else {
                y = bytes[i];
            }
            x_next = !x_next;
            at = pic_writer::point_at(at, x, y);
            right = pic_writer::point_at(right, x + 1, y);
        }
        right[0] = sci::pattern;
        right[1] = state.pen_code;
    });
    if (written) in.skip(*list);
    return written;
}

// Reads the start point, then the list twice (once per column), from the mark.
// The second pass is the first one a column to the right, so while the first
// is still in the output buffer it is copied from there instead of read again.
template <run_shape shape>
void translate_run(pic_reader& in, pic_writer& out, const conversion_state& state) {
    if (translate_run_in_place<shape>(in, out, state)) return;
    const std::uint64_t start = in.mark();
    const int x0 = in.untested();
    const int y0 = in.untested();
    if (x0 > 0) out.put_dot(2 * x0 - 1, y0);
    const std::uint64_t first_pass = out.written();
    write_pass<shape>(in, out, 0, 2 * x0, y0);

    if (!out.put_again_one_column_right(first_pass)) {
        in.rewind_to_mark(start);
        in.untested();
        in.untested();
        write_pass<shape>(in, out, 1, 2 * x0 + 1, y0);
    }

    out.put_byte(sci::pattern);
    out.put_byte(state.pen_code);
}

}  // namespace

void translate_corner_run_y_first(pic_reader& in, pic_writer& out, conversion_state& state) {
    translate_run<run_shape::corner_y_first>(in, out, state);
}

void translate_corner_run_x_first(pic_reader& in, pic_writer& out, conversion_state& state) {
    translate_run<run_shape::corner_x_first>(in, out, state);
}

void translate_absolute_line_run(pic_reader& in, pic_writer& out, conversion_state& state) {
    translate_run<run_shape::points>(in, out, state);
}

}  // namespace tessik
