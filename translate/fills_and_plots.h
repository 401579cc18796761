// Fills and pen plots: point lists that draw no lines.
//
// F8, then points: each seed once, at its doubled column.
// FA, then plots: each becomes two SCI plots on its row, the second shifted
// right by the pen size plus one, so the stamp covers the doubled width. With
// a textured pen each plot is texture, x, y (the texture byte is the tested
// one) and the texture byte goes before both SCI plots; a textured pen of size
// 0 is written solid (see sci_pattern_code), its plots as plain points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams/codes.h"
#include "streams/pic_writer.h"
#include "translate/translators.h"

namespace tessik::fills_and_plots {

inline constexpr std::size_t point_bytes = 2;          // a seed or a plot: x, y
inline constexpr std::size_t textured_plot_bytes = 3;  // texture, x, y

inline int plot_shift(const conversion_state& state) { return (state.pen_code & agi::pen_size_mask) + 1; }
// Whether each AGI plot has a texture byte, and whether each SCI plot is written with one.
inline bool textured(const conversion_state& state) { return (state.pen_code & agi::pen_textured) != 0; }
inline bool writes_textures(const conversion_state& state) {
    return (sci_pattern_code(state.pen_code) & sci::pattern_textured) != 0;
}

inline std::uint8_t* put_plot(std::uint8_t* to, int x, int y, int shift) {
    to = pic_writer::point_at(to, 2 * x, y);
    return pic_writer::point_at(to, 2 * x + shift, y);
}
inline std::uint8_t* put_textured_plot(std::uint8_t* to, std::uint8_t texture, int x, int y, int shift) {
    *to++ = texture;
    to = pic_writer::point_at(to, 2 * x, y);
    *to++ = texture;
    return pic_writer::point_at(to, 2 * x + shift, y);
}

// Whole commands written at `to`, for the code loop's in-place translation:
// `list` holds the elements, up to `end`, the code byte after them. Each
// returns where the next byte goes.
inline std::uint8_t* put_fill(std::uint8_t* to, const std::uint8_t* list, const std::uint8_t* end) {
    *to++ = sci::fill;
    for (; list != end; list += point_bytes) to = pic_writer::point_at(to, 2 * list[0], list[1]);
    return to;
}

inline std::uint8_t* put_pen_plot(std::uint8_t* to, const std::uint8_t* list, const std::uint8_t* end,
                                  const conversion_state& state) {
    const int shift = plot_shift(state);
    *to++ = sci::absolute_patterns;
    if (!textured(state)) {
        for (; list != end; list += point_bytes) to = put_plot(to, list[0], list[1], shift);
        return to;
    }
    if (!writes_textures(state)) {
        for (; list != end; list += textured_plot_bytes) to = put_plot(to, list[1], list[2], shift);
        return to;
    }
    for (; list != end; list += textured_plot_bytes) to = put_textured_plot(to, list[0], list[1], list[2], shift);
    return to;
}

}  // namespace tessik::fills_and_plots
