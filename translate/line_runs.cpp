// Absolute line runs and corner runs, read from the stream (see line_runs.h).
#include "translate/line_runs.h"

namespace tessik {

namespace {

using line_runs::run_shape;

// Reads the run's list once, writing one point per element in the columns
// 2x + column. Leaves the input on the code byte that ended the list.
template <run_shape shape>
void write_pass(pic_reader& in, pic_writer& out, int column, int x, int y) {
    out.put_byte(sci::long_lines);
    out.put_point(x, y);
    if constexpr (shape == run_shape::points) {
        in.read_points([&](int x_byte, int y_byte) { out.put_point(2 * x_byte + column, y_byte); });
        return;
    }
    bool x_next = shape == run_shape::corner_x_first;
    in.read_tested_bytes([&](int value) {
        line_runs::corner_move(value, column, x_next, x, y);
        out.put_point(x, y);
    });
}

// Reads the start point, then the list twice (once per column), from the mark.
template <run_shape shape>
void translate_run(pic_reader& in, pic_writer& out, const conversion_state& state) {
    const std::uint64_t start = in.mark();
    const int x0 = in.untested();
    const int y0 = in.untested();
    if (x0 > 0) out.put_dot(2 * x0 - 1, y0);
    write_pass<shape>(in, out, 0, 2 * x0, y0);
    in.rewind_to_mark(start);
    in.untested();
    in.untested();
    write_pass<shape>(in, out, 1, 2 * x0 + 1, y0);
    out.put_byte(sci::pattern);
    out.put_byte(sci_pattern_code(state.pen_code));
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
