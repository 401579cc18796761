// Encoders for the exact conversion: a set of SCI pixels, all to be drawn in
// the current colours, written as SCI commands that draw exactly that set.
#pragma once

#include <cstdint>
#include <vector>

namespace tessik::exact {

inline constexpr int sci_columns = 320;
inline constexpr int sci_rows = 190;

// SCI pixels to draw, one flag per pixel, row-major.
struct pixel_set {
    std::vector<std::uint8_t> on = std::vector<std::uint8_t>(sci_columns * sci_rows, 0);
    int top = sci_rows, bottom = -1;     // rows that hold any pixel
    int left = sci_columns, right = -1;  // columns that hold any pixel

    void add(int x, int y) {
        on[y * sci_columns + x] = 1;
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
        left = x < left ? x : left;
        right = x > right ? x : right;
    }
    bool has(int x, int y) const {
        return x >= 0 && x < sci_columns && y >= 0 && y < sci_rows && on[y * sci_columns + x] != 0;
    }
    bool empty() const { return bottom < 0; }
    // Empties the set, clearing only the box that held pixels.
    void clear() {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) on[y * sci_columns + x] = 0;
        top = sci_rows, bottom = -1, left = sci_columns, right = -1;
    }
};

// Line chains: every horizontal run of the set, chained where one run's end
// and the next run's start are neighbours a row apart (such a join draws its
// two end pixels only). Each chain takes the smallest of the short, medium
// and long line encodings.
std::vector<std::uint8_t> encode_as_lines(const pixel_set& pixels);

// Pairs of pixels (x, x + 1) that stand alone on their row, as 2x1 rectangle
// patterns in short-pattern runs; the caller selects the pattern. Adds the
// pixels it does not take to `left_over`; `cells` is scratch space, left empty.
std::vector<std::uint8_t> encode_as_cells(const pixel_set& pixels, pixel_set& left_over, pixel_set& cells);

// Appends an absolute point, as the SCI picture encodes it.
void append_point(std::vector<std::uint8_t>& out, int x, int y);

// The pattern byte that makes one short pattern a pair of pixels.
inline constexpr std::uint8_t cell_pattern = 0x10;

}  // namespace tessik::exact
