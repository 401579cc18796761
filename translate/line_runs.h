// Absolute line runs and corner runs. One AGI column is two SCI columns, so
// each run is drawn twice: through columns 2x, then through columns 2x + 1.
// A dot one column left of the start comes first; since the dot selects its
// own pattern, the picture's pen is selected again at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams/codes.h"
#include "streams/pic_writer.h"
#include "translate/translators.h"

namespace tessik::line_runs {

enum class run_shape { points, corner_x_first, corner_y_first };

inline constexpr std::size_t start_size = 2;  // the start point's x and y

// Bytes of one element of the run's list: a point, or one corner move.
template <run_shape shape>
inline constexpr std::size_t element_size = shape == run_shape::points ? 2 : 1;

// A corner move: alternately a new x (its column doubled, plus `column`) and a new y.
inline void corner_move(int value, int column, bool& x_next, int& x, int& y) {
    if (x_next)
        x = 2 * value + column;
    else
        y = value;
    x_next = !x_next;
}

// The whole run written at `to`, for the code loop's in-place translation:
// `run` holds the start point and the list, up to `end`, the code byte after
// it. Each element is read once for both passes. Returns where the next byte
// goes. Always inlined in the code loop: most runs are one line, and a call
// costs as much as the run.
template <run_shape shape>
[[gnu::always_inline]] inline std::uint8_t* put_run(std::uint8_t* to, const std::uint8_t* run, const std::uint8_t* end,
                      const conversion_state& state) {
    constexpr std::size_t stride = element_size<shape>;
    const std::size_t elements = static_cast<std::size_t>(end - run - start_size) / stride;
    const std::size_t pass_size = 1 + pic_writer::point_size * (1 + elements);
    const int x0 = run[0];
    const int y0 = run[1];
    if (x0 > 0) to = pic_writer::dot_at(to, 2 * x0 - 1, y0);
    std::uint8_t* const second_pass = to + pass_size;  // the first pass one column right
    std::uint8_t* right = second_pass + 1;
    *to++ = sci::long_lines;
    int x = 2 * x0;
    int y = y0;
    // Each point is a word stored over the first byte after it: the next
    // point, or the bytes written after the loop.
    std::uint32_t word = pic_writer::point_word(x, y);
    to = pic_writer::put_point_word(to, word);
    right = pic_writer::put_point_word(right, word + pic_writer::one_column_right);
    bool x_next = shape == run_shape::corner_x_first;
    for (const std::uint8_t* element = run + start_size; element != end; element += stride) {
        if (shape == run_shape::points) {
            x = 2 * element[0];
            y = element[1];
        } else {
            corner_move(element[0], 0, x_next, x, y);
        }
        word = pic_writer::point_word(x, y);
        to = pic_writer::put_point_word(to, word);
        right = pic_writer::put_point_word(right, word + pic_writer::one_column_right);
    }
    second_pass[0] = sci::long_lines;
    right[0] = sci::pattern;
    right[1] = sci_pattern_code(state.pen_code);
    return right + 2;
}

}  // namespace tessik::line_runs
