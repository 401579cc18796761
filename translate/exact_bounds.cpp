#include "translate/exact_bounds.h"

#include <array>
#include <bit>

#include "draw/bits.h"
#include "streams/sci_commands.h"
#include "translate/exact_cells.h"
#include "translate/exact_chains.h"

namespace tessik::exact {

using draw::for_each_bit;
using draw::last_bit;
using draw::next_bit;

namespace {

constexpr std::size_t command_cost = sci::command_start_size;  // the code and the first point
static_assert(least_size_of_any == command_cost);

// How many columns hold a pixel of the set, found from its rows.
std::size_t columns_spanned(const pixel_set& pixels) {
    pixel_set::row_bits spanned{};
    const int first = pixels.first_used_word(), last = pixels.last_used_word();
    for_each_bit(pixels.rows_used, [&](int y) {
        for (int w = first; w <= last; ++w) spanned[w] |= pixels.rows[y][w];
    });
    std::size_t count = 0;
    for (const std::uint64_t word : spanned) count += static_cast<std::size_t>(std::popcount(word));
    return count;
}

// A run's own step costs at least a short step's byte up to 8 pixels, a
// medium step's two up to 128, a long one's three beyond, none for a lone
// pixel: a byte more from each of these lengths on.
constexpr std::array<int, 3> own_step_lengths{2, 9, 129};
std::size_t own_step(int length) {
    return std::size_t{length >= own_step_lengths[0]} + std::size_t{length >= own_step_lengths[1]} +
           std::size_t{length >= own_step_lengths[2]};
}

// What the set's runs along columns cost: a step each to reach it, and its
// own step. Counted from the rows, a word of 64 columns at a time: a run
// starts at a row's pixel the row above does not hold, and is at least k
// pixels long where the k - 1 rows below hold it too.
std::size_t column_run_steps(const pixel_set& pixels) {
    const int first = next_bit(pixels.rows_used, 0, true), last = last_bit(pixels.rows_used);
    const int first_word = pixels.first_used_word(), last_word = pixels.last_used_word();
    std::size_t steps = 0;
    for (int y = first; y <= last; ++y) {
        for (int w = first_word; w <= last_word; ++w) {
            const std::uint64_t above = y > first ? pixels.rows[y - 1][w] : 0;
            // The runs starting in this row at least `length` long.
            std::uint64_t at_least = pixels.rows[y][w] & ~above;
            if (at_least == 0) continue;  // most words
            steps += static_cast<std::size_t>(std::popcount(at_least));
            int length = 1;
            for (const int from : own_step_lengths) {
                if (y + from - 1 > last) break;  // no run here is that long
                for (; length < from && at_least != 0; ++length) at_least &= pixels.rows[y + length][w];
                if (at_least == 0) break;
                steps += static_cast<std::size_t>(std::popcount(at_least));
            }
        }
    }
    return steps;
}

// No fewer bytes than the chains along rows take, sloped lines and all: each
// chain takes a code and a first point, and a byte a line at least. The two
// ends of every run of two pixels or more are vertices of its chain (the
// lines before and after it are joins, which go from row to row), none
// dropped; a line goes past at most `longest_shortcut` vertices, and only
// past those where the chain goes straight on along the line's longer side:
// past a run's end only where the join there goes on diagonally, to a pixel a
// row above or below and a column further out. Every other end is a corner,
// which ends lines, so a chain with k of them takes k - 1 lines or more.
}  // namespace

// No fewer bytes than the chains along rows take, sloped lines and all: each
// chain takes a code and a first point, and a byte a line at least. The two
// ends of every run of two pixels or more are vertices of its chain (the
// lines before and after it are joins, which go from row to row), none
// dropped; a line goes past at most `longest_shortcut` vertices, and only
// past those where the chain goes straight on along the line's longer side:
// past a run's end only where the join there goes on diagonally, to a pixel a
// row above or below and a column further out. Every other end is a corner,
// which ends lines, so a chain with k of them takes k - 1 lines or more.
std::size_t least_chains_along_rows(const pixel_set& pixels) {
    const int first = pixels.first_used_word(), last = pixels.last_used_word();
    static constexpr pixel_set::row_bits no_row{};
    std::size_t run_ends = 0, corners = 0;
    for_each_bit(pixels.rows_used, [&](int y) {
        const pixel_set::row_bits& row = pixels.rows[y];
        const pixel_set::row_bits& above = y > 0 ? pixels.rows[y - 1] : no_row;
        const pixel_set::row_bits& below = y + 1 < sci_rows ? pixels.rows[y + 1] : no_row;
        for (int w = first; w <= last; ++w) {
            if (row[w] == 0) continue;
            // At each position, the bit of the position before, or after, in a row.
            const auto before = [w](const pixel_set::row_bits& r) { return r[w] << 1 | (w > 0 ? r[w - 1] >> 63 : 0); };
            const auto after = [w](const pixel_set::row_bits& r) {
                return r[w] >> 1 | (w + 1 < pixel_set::row_words ? r[w + 1] << 63 : 0);
            };
            const std::uint64_t starts = row[w] & ~before(row) & after(row);  // of runs of two or more
            const std::uint64_t ends = row[w] & before(row) & ~after(row);
            if ((starts | ends) == 0) continue;
            // The starts and the ends are apart, so each count is one of both at once.
            run_ends += static_cast<std::size_t>(std::popcount(starts | ends));
            corners += static_cast<std::size_t>(
                std::popcount((starts & ~(before(above) | before(below))) | (ends & ~(after(above) | after(below)))));
        }
    });
    const std::size_t vertices = std::max<std::size_t>(1, run_ends);
    const std::size_t by_reach = command_cost + (vertices - 1 + longest_shortcut - 1) / longest_shortcut;
    const std::size_t by_corners = command_cost - 1 + corners;  // a chain's k corners: k - 1 lines
    return std::max(by_reach, by_corners);
}

least_sizes least_sizes_of(const pixel_set& pixels, std::size_t cap) {
    if (pixels.empty()) return {0, 0, SIZE_MAX, SIZE_MAX};
    // Every run after a chain's first costs a step (or a new chain) to reach,
    // and its own step (see own_step).
    std::size_t along_rows = command_cost - 1, along_columns = command_cost - 1, cells = 0, others = 0;
    std::size_t cell_runs = 0, cell_pixels = 0;
    for_each_run(pixels, false, [&](int, int from, int to) {
        along_rows += 1 + own_step(to - from + 1);
        if (is_cell_run(from, to)) {
            cells += static_cast<std::size_t>(cells_in_run(from, to));
            ++cell_runs;
            cell_pixels += static_cast<std::size_t>(to - from + 1);
        } else {
            ++others;
        }
    });
    const std::size_t rest_rows = along_rows - 2 * cell_runs;
    // Each column the set spans holds a run at least. Where those alone take
    // more than the cap, the columns' runs are not counted, unless the rest
    // beside the cells might be bound by its columns rather than its rows.
    bool count_columns = true;
    if (cap < SIZE_MAX) {
        const std::size_t spanned = command_cost - 1 + columns_spanned(pixels);
        const bool rest_by_rows =
            cells == 0 || others == 0 || rest_rows <= (spanned > cell_pixels ? spanned - cell_pixels : 0);
        if (spanned > cap && rest_by_rows) {
            along_columns = spanned;
            count_columns = false;
        }
    }
    if (count_columns) along_columns += column_run_steps(pixels);
    if (cells == 0) return {along_rows, along_columns, SIZE_MAX, SIZE_MAX};
    // Cells cost a byte each, after a pattern run's code and first point.
    const std::size_t cells_alone = command_cost - 1 + cells;
    // The rest's runs along rows are the runs that go as no cells (a cells'
    // run counts 2 above); along columns, taking away a pixel takes at most 1
    // from the count (a run shortened or gone; one split in two counts no less).
    if (others == 0) return {along_rows, along_columns, cells_alone, cells_alone};
    const std::size_t rest_columns = along_columns > cell_pixels ? along_columns - cell_pixels : 0;
    const std::size_t rest = std::max<std::size_t>(command_cost, std::min(rest_rows, rest_columns));
    return {along_rows, along_columns, cells_alone, cells_alone + rest};
}

}  // namespace tessik::exact
