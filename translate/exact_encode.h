// Encoders for the exact conversion: a set of SCI pixels, all to be drawn in
// the current colours, written as SCI commands that draw exactly that set.
// Their cost follows the number of pixels, not the area they spread over.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tessik::exact {

inline constexpr int sci_columns = 320;
inline constexpr int sci_rows = 190;

// SCI pixels to draw: a list of their indices (y * sci_columns + x) in the
// order added, and the same pixels as bits along each row and each column,
// which give their runs in order a word at a time.
struct pixel_set {
    static constexpr int row_words = (sci_columns + 63) / 64, column_words = (sci_rows + 63) / 64;
    using row_bits = std::array<std::uint64_t, row_words>;
    using column_bits = std::array<std::uint64_t, column_words>;

    std::vector<int> list;
    std::array<row_bits, sci_rows> rows{};
    std::array<column_bits, sci_columns> columns{};
    column_bits rows_used{};  // bit y: row y holds a pixel
    row_bits columns_used{};  // bit x: column x holds a pixel

    void add(int x, int y) {
        std::uint64_t& word = rows[y][x >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (x & 63);
        if ((word & bit) != 0) return;
        word |= bit;
        columns[x][y >> 6] |= std::uint64_t{1} << (y & 63);
        rows_used[y >> 6] |= std::uint64_t{1} << (y & 63);
        columns_used[x >> 6] |= bit;
        list.push_back(y * sci_columns + x);
    }
    void add_index(int i) { add(i % sci_columns, i / sci_columns); }
    // Both SCI pixels of an AGI pixel: `left` (an even column) and the one
    // right of it, which share a word of their row.
    void add_pair(int left, int y) {
        std::uint64_t& word = rows[y][left >> 6];
        const std::uint64_t bits = std::uint64_t{3} << (left & 63);
        if ((word & bits) == bits) return;
        if ((word & bits) != 0) {
            add(left, y);
            add(left + 1, y);
            return;
        }
        word |= bits;
        const std::uint64_t row_bit = std::uint64_t{1} << (y & 63);
        columns[left][y >> 6] |= row_bit;
        columns[left + 1][y >> 6] |= row_bit;
        rows_used[y >> 6] |= row_bit;
        columns_used[left >> 6] |= bits;
        list.push_back(y * sci_columns + left);
        list.push_back(y * sci_columns + left + 1);
    }
    bool has(int x, int y) const {
        // One unsigned compare per axis: a negative position wraps to a large one.
        return static_cast<unsigned>(x) < unsigned{sci_columns} && static_cast<unsigned>(y) < unsigned{sci_rows} &&
               ((rows[y][x >> 6] >> (x & 63)) & 1) != 0;
    }
    bool has_index(int i) const { return has(i % sci_columns, i / sci_columns); }
    bool empty() const { return list.empty(); }
    std::size_t size() const { return list.size(); }
    // Empties the set, clearing only the rows and columns that held pixels.
    void clear();
};

// Line chains: every horizontal run of the set, chained where one run's end
// and the next run's start are neighbours a row apart (such a join draws its
// two end pixels only); or the same along columns, whichever is smaller. Each
// chain takes the smallest of the short, medium and long line encodings.
// Where the runs of a chain make a staircase that one sloped line draws, that
// line stands for them. `quick`: only along rows, and without sloped lines.
std::vector<std::uint8_t> encode_as_lines(const pixel_set& pixels, bool quick = false);

// No fewer bytes than encode_as_lines without sloped lines, or the cells with
// lines for the rest, can take for the set: a chain's code and first point,
// and the least steps its runs along rows or columns need, or a byte for each
// cell. Sloped lines can take less, but seldom enough to beat a proposal of
// this size or smaller (over the real pictures, trying the chains below it
// too saves under 1% for a tenth more time).
std::size_t least_chain_bytes(const pixel_set& pixels);

// Pairs of pixels (x, x + 1) that stand alone on their row, as 2x1 rectangle
// patterns in short-pattern runs (medium-pattern runs for those with no other
// in a short step's reach); the caller selects the pattern. Adds the
// pixels it does not take to `left_over`; `cells` is scratch space, left empty.
std::vector<std::uint8_t> encode_as_cells(const pixel_set& pixels, pixel_set& left_over, pixel_set& cells);

// An SCI pixel's position.
struct point {
    int x, y;
    friend bool operator==(const point&, const point&) = default;
};

// Appends line commands that draw from each vertex to the next, each line in
// one step (a line split in two draws other pixels): short, medium or long
// steps, a new command where that is smaller.
void append_polyline(std::vector<std::uint8_t>& out, const std::vector<point>& vertices);

// Appends an absolute point, as the SCI picture encodes it.
void append_point(std::vector<std::uint8_t>& out, int x, int y);

// The pattern byte that makes one short pattern a pair of pixels.
inline constexpr std::uint8_t cell_pattern = 0x10;

}  // namespace tessik::exact
