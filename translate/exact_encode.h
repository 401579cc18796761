// Encoders for the exact conversion: a set of SCI pixels, all to be drawn in
// the current colours, written as SCI commands that draw exactly that set.
// Their cost follows the number of pixels, not the area they spread over.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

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
            rows[y][w] |= run_bits(w, left, right);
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
            const std::uint64_t bits = run_bits(w, left, right);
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
    // The bits of word w that the positions `left` to `right` (which reach into it) take.
    static std::uint64_t run_bits(int w, int left, int right) {
        std::uint64_t bits = ~std::uint64_t{0};
        if (w == left >> 6) bits &= ~std::uint64_t{0} << (left & 63);
        if (w == right >> 6) bits &= ~std::uint64_t{0} >> (63 - (right & 63));
        return bits;
    }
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

// No fewer bytes than each encoding below can take for the set: a chain's
// code and first point, and the least steps its runs along rows or along
// columns need; or, for the cells, a byte for each after a pattern run's code
// and first point (SIZE_MAX without a cell), what the rest takes not counted
// (`cells`) or counted (`cells_and_rest`).
struct least_sizes {
    std::size_t rows, columns, cells, cells_and_rest;
    std::size_t smallest() const { return std::min({rows, columns, cells}); }
};
// Sizes over `cap` may be given as any size over it (the columns are then
// not counted where the columns the set spans alone exceed it); with a cap no
// less than a budget, every size compares with the budget, or anything under
// it, as the size itself would.
least_sizes least_sizes_of(const pixel_set& pixels, std::size_t cap = SIZE_MAX);
// No size least_sizes_of gives for a set with pixels is smaller: a chain's
// code and first point, and a step for its first run (a cell's byte).
inline constexpr std::size_t least_size_of_any = 4;

// Line chains: every horizontal run of the set, chained where one run's end
// and the next run's start are neighbours a row apart (such a join draws its
// two end pixels only); or the same along columns, whichever is smaller (rows
// on a tie). Each chain takes the smallest of the short, medium and long line
// encodings. Where the runs of a chain make a staircase that one sloped line
// draws, that line stands for them. `least` is least_sizes_of(pixels), with a
// cap or none: a bound without the sloped lines (they can take less, but
// seldom enough to beat what that bound rules out). `rows_only`: only along
// rows, and without sloped lines, for a quicker encoding. Writes them into
// `out` when they take no more than `budget` bytes; else returns false (and
// `out` holds nothing of use), without encoding what cannot be within the
// budget.
bool encode_as_lines(const pixel_set& pixels, const least_sizes& least, std::vector<std::uint8_t>& out,
                     bool rows_only = false, std::size_t budget = SIZE_MAX);

// Row runs of 2 to 8 pixels (away from the right edge) as 2x1 rectangle
// patterns, a run of 2k or 2k - 1 pixels as k of them, in short-pattern runs
// (medium-pattern runs for those with no other in a short step's reach); the
// caller selects the pattern. Adds the
// pixels it does not take to `left_over`; `cells` is scratch space, left empty.
// `careful`: each run takes next the cell in reach with fewest cells around it
// (fewer runs), else the nearest (quicker).
std::vector<std::uint8_t> encode_as_cells(const pixel_set& pixels, pixel_set& left_over, pixel_set& cells,
                                          bool careful = true);

// An SCI pixel's position.
struct point {
    int x, y;
    friend bool operator==(const point&, const point&) = default;
};

// Appends line commands that draw from each vertex to the next, each line in
// one step (a line split in two draws other pixels): short, medium or long
// steps, a new command where that is smaller.
void append_polyline(std::vector<std::uint8_t>& out, const std::vector<point>& vertices);

// Appends patterns, in the pattern selected, centred on each point in turn:
// short-pattern runs, medium-pattern runs or absolute patterns, whichever
// takes fewest bytes.
void append_patterns(std::vector<std::uint8_t>& out, const std::vector<point>& centres);

// Appends an absolute point, as the SCI picture encodes it.
void append_point(std::vector<std::uint8_t>& out, int x, int y);

// Appends SCI commands to an output, each line or pattern command joined to
// the one just before it where the same drawing takes fewer bytes: a line
// command that starts where the line before ended, or a pixel beside it (the
// line between two neighbours draws just those two, both drawn anyway), goes
// on from there; a pattern run whose first pattern a step of the run before
// reaches goes on with that step. Whatever else comes between ends the
// joining, so both draw with the same colours and pattern.
class command_joiner {
public:
    void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> commands);

private:
    void append_command(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> command);

    std::uint8_t code_ = 0;  // the line or pattern code of the command the output ends with, or 0
    point last_{};           // where that command's last line or pattern ends
};

// The pattern byte that makes one short pattern a pair of pixels.
inline constexpr std::uint8_t cell_pattern = 0x10;

}  // namespace tessik::exact
