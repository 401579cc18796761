#include "translate/exact_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <memory>

#include "draw/bits.h"
#include "streams/codes.h"
#include "streams/sci_commands.h"

namespace tessik::exact {

using draw::bits_from;
using draw::last_bit;
using draw::next_bit;
using sci::fits;
using sci::medium_steps;
using sci::point;
using sci::put_medium_step;
using sci::put_point;
using sci::short_step;
using sci::short_steps;
using sci::step_limits;

namespace {

// The bits of a row from position `from` on, lowest first; none before the
// row's start or past its end.
// (`from` no further left than -63.) Small enough to inline into the cells' walks.
inline std::uint64_t row_bits_from(const pixel_set::row_bits& row, int from) {
    return from < 0 ? bits_from(row, 0) << -from : bits_from(row, from);
}

// A step of a short-pattern run from one cell to the next.
struct cell_step {
    int dx, dy;
};

// The step to the nearest cell of the set within a short step of `here`, by
// the distance |dx| + 2 |dy|, ties to the upper row, then to the left; false
// when none is in reach. Each row is searched a word at a time: its nearest
// cell on the left and on the right.
bool nearest_cell(const pixel_set& cells, point here, cell_step& step) {
    constexpr int left_bits = short_steps.left;  // a row's window starts that far left of `here`
    int best = INT_MAX;
    for (int dy = -short_steps.up; dy <= short_steps.down; ++dy) {
        const int y = here.y + dy;
        if (y < 0 || y >= sci_rows || 2 * std::abs(dy) >= best) continue;
        const std::uint64_t window = row_bits_from(cells.rows[y], here.x - left_bits);
        const std::uint64_t left = window & ((std::uint64_t{1} << left_bits) - 1);
        const int first_right = dy == 0 ? left_bits + 1 : left_bits;  // `here` itself is no step
        const std::uint64_t right =
            window & ((std::uint64_t{1} << (left_bits + short_steps.right + 1)) - 1) & (~std::uint64_t{0} << first_right);
        const auto consider = [&](int dx) {
            if (const int distance = std::abs(dx) + 2 * std::abs(dy); distance < best) {
                best = distance;
                step = {dx, dy};
            }
        };
        if (left != 0) consider(63 - std::countl_zero(left) - left_bits);
        if (right != 0) consider(std::countr_zero(right) - left_bits);
    }
    return best != INT_MAX;
}

// A box of the screen's pixels.
struct box {
    int left, right, top, bottom;
};
// The box around a point, kept within `bounds`.
box box_around(point here, const step_limits& reach, const box& bounds) {
    return {std::max(bounds.left, here.x - reach.left), std::min(bounds.right, here.x + reach.right),
            std::max(bounds.top, here.y - reach.up), std::min(bounds.bottom, here.y + reach.down)};
}

// A box that holds every pixel of the set (with pixels): its rows, and the
// words of the rows it uses.
box bounds_of(const pixel_set& pixels) {
    return {pixels.first_used_word() * 64, std::min(sci_columns - 1, pixels.last_used_word() * 64 + 63),
            next_bit(pixels.rows_used, 0, true), last_bit(pixels.rows_used)};
}

// Where a box's columns (at most 64) lie in the words of a row, found once
// for all the box's rows.
class box_columns {
public:
    explicit box_columns(const box& b)
        : word_(b.left >> 6), shift_(b.left & 63), two_words_(shift_ + (b.right - b.left + 1) > 64),
          mask_(b.right - b.left + 1 >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (b.right - b.left + 1)) - 1) {}
    // The row's bits in the box's columns, its left column's at bit 0.
    std::uint64_t of(const pixel_set::row_bits& row) const {
        std::uint64_t bits = row[static_cast<std::size_t>(word_)] >> shift_;
        if (two_words_) bits |= row[static_cast<std::size_t>(word_) + 1] << (64 - shift_);
        return bits & mask_;
    }

private:
    int word_, shift_;
    bool two_words_;  // the columns go on into the next word
    std::uint64_t mask_;
};

// Calls each(x, y) for every pixel of the set in the box, row by row.
template <typename each_pixel>
void for_each_in_box(const pixel_set& cells, const box& b, each_pixel each) {
    const box_columns columns(b);
    for (int y = b.top; y <= b.bottom; ++y)
        for (std::uint64_t bits = columns.of(cells.rows[y]); bits != 0; bits &= bits - 1)
            each(b.left + std::countr_zero(bits), y);
}

// The careful walk: for each cell, how many cells not yet taken lie around it
// (within 6 columns and 3 rows either way: the nearer half of a short step's
// reach, which costs half as much to count and leaves about as few
// stranded), kept as cells are taken (by position; read only at cells not yet
// taken). The cell a pattern run takes next is, of the cells within a short
// step, the one that had fewest others in its reach, so that the walk takes
// the cells that would be left stranded before those it can still come back
// to; between equals the nearest (|dx| + 2 |dy|), then the first in row order.
constexpr step_limits counted_around{6, 6, 3, 3};
class careful_walk {
public:
    void count(const pixel_set& cells) {
        // On the heap, kept out of every thread's start-up, and left
        // unwritten: only the counts of the cells are written and read, so
        // only the memory under them is ever touched.
        if (!around_) around_.reset(new std::uint8_t[sci_columns * sci_rows]);
        bounds_ = bounds_of(cells);
        cells.for_each_pixel([&](int x, int y) {
            int n = -1;  // itself
            for_each_in_box(cells, box_around({x, y}, counted_around, bounds_), [&](int, int) { ++n; });
            around_[index(x, y)] = static_cast<std::uint8_t>(n);
        });
    }

    // Takes the cell out of `cells`, and out of the counts around it; then
    // finds the cell to take next. False when none is in reach. The rows
    // within a short step are read once for both.
    bool take(pixel_set& cells, point cell, point& next) {
        cells.rows[cell.y][cell.x >> 6] &= ~(std::uint64_t{1} << (cell.x & 63));
        const box reach = box_around(cell, short_steps, bounds_);
        const box counted = box_around(cell, counted_around, bounds_);  // the same left column
        const box_columns columns(reach);
        std::array<std::uint64_t, short_steps.up + 1 + short_steps.down> in_reach;  // by rows from reach.top
        const auto row_in_reach = [&](int y) -> std::uint64_t& { return in_reach[static_cast<std::size_t>(y - reach.top)]; };
        for (int y = reach.top; y <= reach.bottom; ++y) row_in_reach(y) = columns.of(cells.rows[y]);
        const std::uint64_t counted_columns = ~std::uint64_t{0} >> (63 - (counted.right - counted.left));
        for (int y = counted.top; y <= counted.bottom; ++y)
            for (std::uint64_t bits = row_in_reach(y) & counted_columns; bits != 0; bits &= bits - 1)
                --around_[index(reach.left + std::countr_zero(bits), y)];
        // Fewest others first, then the nearest, as one number (a distance is below 32).
        constexpr int none = INT_MAX;
        int best = none;
        for (int y = reach.top; y <= reach.bottom; ++y) {
            for (std::uint64_t bits = row_in_reach(y); bits != 0; bits &= bits - 1) {
                const int x = reach.left + std::countr_zero(bits);
                const int distance = std::abs(x - cell.x) + 2 * std::abs(y - cell.y);
                const int rank = around_[index(x, y)] * 32 + distance;
                if (rank < best) {
                    best = rank;
                    next = {x, y};
                }
            }
        }
        return best != none;
    }

private:
    // The counts' rows start at the cells' first row, so that cells anywhere
    // on the screen touch no more of them than the rows they span.
    std::size_t index(int x, int y) const { return static_cast<std::size_t>((y - bounds_.top) * sci_columns + x); }

    std::unique_ptr<std::uint8_t[]> around_;  // at most 13 by 7 cells around one
    box bounds_{};                            // holds all the cells counted
};

thread_local careful_walk careful_walker;

// Takes the cell out of `cells`, and finds the cell a pattern run takes next
// from it: with `careful`, by careful_walk (counted for these cells), else the
// nearest. False when none is in reach.
bool take_cell(pixel_set& cells, point cell, bool careful, point& next) {
    if (careful) return careful_walker.take(cells, cell, next);
    cells.rows[cell.y][cell.x >> 6] &= ~(std::uint64_t{1} << (cell.x & 63));
    cell_step step;
    if (!nearest_cell(cells, cell, step)) return false;
    next = {cell.x + step.dx, cell.y + step.dy};
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode_as_cells(const pixel_set& pixels, pixel_set& left_over, pixel_set& cells,
                                          bool careful) {
    for_each_run(pixels, false, [&](int y, int from, int to) {
        if (!is_cell_run(from, to)) return left_over.add_run(y, from, to);
        for (int x = from;; x += 2) {
            cells.add(std::min(x, to - 1), y);  // each cell by its left pixel
            if (x + 1 >= to) break;
        }
    });
    if (cells.empty()) return {};
    // Written into buffers kept between calls; the result is copied out once, at its size.
    static thread_local std::vector<std::uint8_t> out;
    static thread_local std::vector<point> lone;
    out.clear();
    lone.clear();
    if (careful) careful_walker.count(cells);
    // Short-pattern runs: each cell a step of at most 6 left, 7 right, 7 up or
    // down from the last (see take_cell); each taken cell is cleared. A cell
    // with no other in reach is left for the medium-pattern runs after.
    for (int y = next_bit(cells.rows_used, 0, true); y < sci_rows; y = next_bit(cells.rows_used, y + 1, true)) {
        for (int x = next_bit(cells.rows[y], 0, true); x < sci_columns; x = next_bit(cells.rows[y], x + 1, true)) {
            point here{x, y};
            const std::size_t start = out.size();
            out.push_back(sci::short_patterns);
            put_point(out, here);
            for (point next; take_cell(cells, here, careful, next); here = next)
                out.push_back(short_step(next.x - here.x, next.y - here.y));
            if (out.size() == start + 1 + pic_writer::point_size) {
                out.resize(start);
                lone.push_back(here);
            }
        }
    }
    cells.clear();
    // The lone cells, in row order: medium steps of two bytes where the next is in reach.
    for (std::size_t i = 0; i < lone.size(); ++i) {
        if (i == 0 || !fits(lone[i].x - lone[i - 1].x, lone[i].y - lone[i - 1].y, medium_steps)) {
            out.push_back(sci::medium_patterns);
            put_point(out, lone[i]);
        } else {
            put_medium_step(out, lone[i].x - lone[i - 1].x, lone[i].y - lone[i - 1].y);
        }
    }
    return out;
}

}  // namespace tessik::exact
