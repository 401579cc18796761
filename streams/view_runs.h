// Cel rows as runs of one colour, the form both view formats store and the
// conversion works in: each row's runs cover the row exactly, row after row;
// transparent pixels are runs in the cel's clear key. And how much of a view,
// in either format, a drawing takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessik {

// No default values: arrays of runs, made for each row or cel read, are left
// as they are until filled.
struct pixel_run {
    std::uint8_t colour;
    int count;
};

using cel_runs = std::vector<pixel_run>;

// The most a drawing of a view takes: pixels, all cels together, and cels.
struct view_limits {
    std::size_t pixels;
    std::size_t cels;
};
// Why a view is not drawn whose cels hold `pixels` pixels, over the most a
// drawing takes: "the view's cels hold N pixels, more than the M a view is drawn with".
std::string too_many_pixels(std::size_t pixels, const view_limits& most);
// Why a view is not drawn that names more cels than a drawing takes.
std::string too_many_cels(const view_limits& most);

// The pixels of `height` rows of `width`, row after row.
std::vector<std::uint8_t> pixels_of(const cel_runs& runs, int width, int height);

}  // namespace tessik
