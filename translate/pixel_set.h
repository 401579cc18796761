// A set of SCI pixels for the exact conversion to draw: bits along each row,
// and the same bits along each column when asked for.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "draw/bits.h"

namespace tessik::exact {

inline constexpr int sci_columns = 320;
inline constexpr int sci_rows = 190;

// SCI pixels to draw, as bits along each row, which give their runs in order
// a word at a time; the same bits along each column are made from the rows
// when first asked for after a change.
struct pixel_set {
    static constexpr int row_words = (sci_columns + 63) / 64, column_words = (sci_rows + 63) / 64;
    using row_bits = std::array<std::uint64_t, row_words>;
    using column_bits = std::array<std::uint64_t, column_words>;
    using column_array = std::array<column_bits, sci_columns>;

    std::array<row_bits, sci_rows> rows{};
    column_bits rows_used{};  // bit y: row y holds a pixel
    unsigned words_used = 0;  // bit w: some row holds a pixel in its word w

    void add(int x, int y) {
        std::uint64_t& word = rows[y][x >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (x & 63);
        if ((word & bit) != 0) return;
        word |= bit;
        rows_used[y >> 6] |= std::uint64_t{1} << (y & 63);
        words_used |= 1u << (x >> 6);
        columns_made_ = false;
    }
    // Both SCI pixels of an AGI pixel: `left` (an even column) and the one
    // right of it, which share a word of their row.
    void add_pair(int left, int y) {
        std::uint64_t& word = rows[y][left >> 6];
        word |= std::uint64_t{3} << (left & 63);
        rows_used[y >> 6] |= std::uint64_t{1} << (y & 63);
        words_used |= 1u << (left >> 6);
        columns_made_ = false;
    }
    // The pixels `left` to `right` of row y.
    void add_run(int y, int left, int right) {
        rows_used[y >> 6] |= std::uint64_t{1} << (y & 63);
        columns_made_ = false;
        for (int w = left >> 6; w <= right >> 6; ++w) {
            rows[y][w] |= draw::word_bits(w, left, right);
            words_used |= 1u << w;
        }
    }
    bool has(int x, int y) const {
        // One unsigned compare per axis: a negative position wraps to a large one.
        return static_cast<unsigned>(x) < unsigned{sci_columns} && static_cast<unsigned>(y) < unsigned{sci_rows} &&
               ((rows[y][x >> 6] >> (x & 63)) & 1) != 0;
    }
    // `i`: a pixel of the screen.
    bool has_index(int i) const {
        const int y = i / sci_columns, x = i - y * sci_columns;
        return ((rows[y][x >> 6] >> (x & 63)) & 1) != 0;
    }
    // Whether the set holds every pixel of `count` from `first` on, all of one row.
    bool has_run(int first, int count) const {
        const int y = first / sci_columns, left = first - y * sci_columns, right = left + count - 1;
        for (int w = left >> 6; w <= right >> 6; ++w) {
            const std::uint64_t bits = draw::word_bits(w, left, right);
            if ((rows[y][w] & bits) != bits) return false;
        }
        return true;
    }
    bool empty() const { return rows_used == column_bits{}; }
    // The first and the last word of a row that some row has a pixel in (0 for an empty set).
    int first_used_word() const { return words_used == 0 ? 0 : std::countr_zero(words_used); }
    int last_used_word() const { return words_used == 0 ? 0 : std::bit_width(words_used) - 1; }
    // Calls each(x, y) for every pixel, row by row.
    template <typename each_pixel>
    void for_each_pixel(each_pixel each) const {
        const int first = first_used_word(), last = last_used_word();
        for (int i = 0; i < column_words; ++i) {
            for (std::uint64_t used = rows_used[i]; used != 0; used &= used - 1) {
                const int y = i * 64 + std::countr_zero(used);
                for (int w = first; w <= last; ++w)
                    for (std::uint64_t bits = rows[y][w]; bits != 0; bits &= bits - 1)
                        each(w * 64 + std::countr_zero(bits), y);
            }
        }
    }
    // The pixels as bits along each column, and a bit per column that holds a pixel.
    const column_array& columns() const {
        make_columns();
        return *columns_;
    }
    const row_bits& columns_used() const {
        make_columns();
        return columns_used_;
    }
    // Empties the set, clearing only the rows that held pixels.
    void clear();

private:
    void make_columns() const;
    struct free_columns {
        void operator()(column_array* columns) const { std::free(columns); }
    };
    // Allocated (zeroed) when first made: a set whose columns are never asked
    // for never touches their pages.
    mutable std::unique_ptr<column_array, free_columns> columns_;
    mutable row_bits columns_used_{};
    mutable bool columns_made_ = true;  // the columns (all zero until allocated) hold the rows' pixels
};

// Calls each(line, from, to) for every run of the set along rows (lines are
// rows) or along columns, in order of lines and then positions.
template <typename each_run>
void for_each_run(const pixel_set& pixels, bool columns, each_run each) {
    using draw::for_each_bit;
    using draw::for_each_bit_run;
    // Only the words of a line that any line has a pixel in.
    const auto runs_of = [&](const auto& used, const auto& lines, int first_word, int last_word) {
        for_each_bit(used, [&](int line) {
            for_each_bit_run(lines[static_cast<std::size_t>(line)], first_word, last_word,
                             [&](int from, int to) { each(line, from, to); });
        });
    };
    if (columns)
        runs_of(pixels.columns_used(), pixels.columns(), draw::first_word(pixels.rows_used),
                draw::last_word(pixels.rows_used));
    else
        runs_of(pixels.rows_used, pixels.rows, pixels.first_used_word(), pixels.last_used_word());
}

}  // namespace tessik::exact
