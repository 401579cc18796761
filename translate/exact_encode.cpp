#include "translate/exact_encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "draw/bits.h"
#include "streams/codes.h"
#include "streams/pic_writer.h"

namespace tessik::exact {

using draw::for_each_word_of;

namespace {

// Largest steps each relative encoding can carry. A short step is sign and
// size in three bits per axis, but a leftward step of 7 would make a byte of
// 0xF0 or more, which reads as a code; a medium step's y byte has the same
// limit for upward steps.
struct step_limits {
    int left, right, up, down;
};
constexpr step_limits short_steps{6, 7, 7, 7};
constexpr step_limits medium_steps{128, 127, 111, 127};

using chain = std::vector<point>;

bool fits(int dx, int dy, const step_limits& limits) {
    return dx >= -limits.left && dx <= limits.right && dy >= -limits.up && dy <= limits.down;
}

// How many steps of at most `limits` a move along one axis needs.
int pieces(int change, int negative_limit, int positive_limit) {
    if (change == 0) return 0;
    const int limit = change < 0 ? negative_limit : positive_limit;
    return (std::abs(change) + limit - 1) / limit;
}

int steps_needed(point from, point to, const step_limits& limits) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (fits(dx, dy, limits)) return 1;  // most steps: no division
    // Moves along one axis split into pieces on the same line; other moves in
    // a chain are single steps to a neighbour.
    const int n = std::max(pieces(dx, limits.left, limits.right), pieces(dy, limits.up, limits.down));
    return std::max(n, 1);
}

void put_point(std::vector<std::uint8_t>& out, point p) { append_point(out, p.x, p.y); }

std::uint8_t short_step(int dx, int dy) {
    return static_cast<std::uint8_t>((dx < 0 ? 0x80 : 0) | std::abs(dx) << 4 | (dy < 0 ? 0x08 : 0) | std::abs(dy));
}

void put_medium_step(std::vector<std::uint8_t>& out, int dx, int dy) {
    out.push_back(static_cast<std::uint8_t>((dy < 0 ? 0x80 : 0) | std::abs(dy)));
    out.push_back(static_cast<std::uint8_t>(dx));
}

// Writes the moves from `from` to `to` as steps within `limits`.
template <typename put_step>
void put_steps(point from, point to, const step_limits& limits, put_step put) {
    const int n = steps_needed(from, to, limits);
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (n == 1) return put(dx, dy);
    int done_x = 0, done_y = 0;
    for (int i = 1; i <= n; ++i) {
        // Even pieces along the axis; the moves are axis-aligned or single steps, so this is exact.
        const int x = dx * i / n, y = dy * i / n;
        put(x - done_x, y - done_y);
        done_x = x;
        done_y = y;
    }
}

void put_chain(std::vector<std::uint8_t>& out, const chain& points) {
    if (points.size() > 1) return append_polyline(out, points);
    // A lone pixel: a short line of no length.
    out.push_back(sci::short_lines);
    put_point(out, points[0]);
    out.push_back(short_step(0, 0));
}

// The first position from `from` on whose bit is `set`, or the end of the bits.
template <std::size_t n>
int next_bit(const std::array<std::uint64_t, n>& words, int from, bool set) {
    std::size_t w = static_cast<std::size_t>(from) >> 6;
    if (w >= n) return static_cast<int>(n * 64);
    std::uint64_t bits = (set ? words[w] : ~words[w]) & (~std::uint64_t{0} << (from & 63));
    while (bits == 0) {
        if (++w == n) return static_cast<int>(n * 64);
        bits = set ? words[w] : ~words[w];
    }
    return static_cast<int>(w * 64) + std::countr_zero(bits);
}

// Calls each(position) for every set bit, in order.
template <std::size_t n, typename each_bit>
void for_each_bit(const std::array<std::uint64_t, n>& words, each_bit each) {
    for (std::size_t w = 0; w < n; ++w)
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
            each(static_cast<int>(w * 64) + std::countr_zero(bits));
}

// Calls each(from, to) for every run of set bits, by its first and last
// position, in order: a word at a time, a run going on from word to word.
template <std::size_t n, typename each_run>
void for_each_bit_run(const std::array<std::uint64_t, n>& words, each_run each) {
    int open = -1;  // the start of a run that reached the end of the last word
    for (std::size_t w = 0; w < n; ++w) {
        const int base = static_cast<int>(w * 64);
        std::uint64_t bits = words[w];
        int at = 0;  // where in the word the open run goes on
        for (;;) {
            if (open < 0) {
                if (bits == 0) break;
                at = std::countr_zero(bits);
                open = base + at;
            }
            const std::uint64_t clear_after = ~bits & (~std::uint64_t{0} << at);
            if (clear_after == 0) break;  // the run goes on into the next word
            const int end = std::countr_zero(clear_after);
            each(open, base + end - 1);
            open = -1;
            bits &= ~std::uint64_t{0} << end;
        }
    }
    if (open >= 0) each(open, static_cast<int>(n * 64) - 1);
}

// Calls each(line, from, to) for every run of the set along rows (lines are
// rows) or along columns, in order of lines and then positions.
template <typename each_run>
void for_each_run(const pixel_set& pixels, bool columns, each_run each) {
    const auto runs_of = [&](const auto& used, const auto& lines) {
        for_each_bit(used, [&](int line) {
            for_each_bit_run(lines[static_cast<std::size_t>(line)], [&](int from, int to) { each(line, from, to); });
        });
    };
    if (columns) runs_of(pixels.columns_used(), pixels.columns());
    else runs_of(pixels.rows_used, pixels.rows);
}

// A run of neighbouring pixels along one line (a row or a column), by its two ends.
struct run {
    int line, from, to;
    bool used;
};

// Chains the runs of the set along rows (or, transposed, along columns).
class run_chainer {
public:
    // Writes the chains into `out`, emptied first; a reused buffer keeps its
    // capacity, so the output grows without new allocations.
    void encode(const pixel_set& pixels, bool columns, std::vector<std::uint8_t>& out) {
        columns_ = columns;
        runs_.clear();
        // first_[line - first_line_] is the first run on that line or after
        // it, from the first run's line to the one after the last run's.
        first_.clear();
        for_each_run(pixels, columns, [&](int line, int from, int to) {
            if (runs_.empty()) first_line_ = line;
            while (first_line_ + static_cast<int>(first_.size()) <= line) first_.push_back(static_cast<int>(runs_.size()));
            runs_.push_back({line, from, to, false});
        });
        first_.push_back(static_cast<int>(runs_.size()));

        out.clear();
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            if (runs_[i].used) continue;
            chain_from(i);
            put_chain(out, chain_);
        }
    }

private:
    point at(int line, int i) const { return columns_ ? point{line, i} : point{i, line}; }

    void walk(run& r, bool forward) {
        r.used = true;
        chain_.push_back(at(r.line, forward ? r.from : r.to));
        if (r.from != r.to) chain_.push_back(at(r.line, forward ? r.to : r.from));
    }

    // The first unused run on `line` that starts or ends beside `end`, or -1.
    int joining(int line, int end, bool& forward) const {
        const int k = line - first_line_;
        if (k < 0 || k + 1 >= static_cast<int>(first_.size())) return -1;
        const auto begin = runs_.begin() + first_[k], stop = runs_.begin() + first_[k + 1];
        // The runs of a line are ordered and apart: the first that ends at end - 1 or later.
        auto r = std::partition_point(begin, stop, [&](const run& q) { return q.to < end - 1; });
        for (; r != stop && r->from <= end + 1; ++r) {
            if (r->used) continue;
            forward = std::abs(r->from - end) <= 1;
            if (forward || std::abs(r->to - end) <= 1) return static_cast<int>(r - runs_.begin());
        }
        return -1;
    }

    // Follows neighbouring runs on the next or the previous line while one
    // starts or ends beside the chain's end; then the same from its start,
    // so that a chain begun in its middle takes in both ways out.
    void chain_from(std::size_t first) {
        chain_.clear();
        walk(runs_[first], true);
        const int line = runs_[first].line;
        grow(line, runs_[first].to);
        const std::size_t tail = chain_.size();
        grow(line, runs_[first].from);
        if (chain_.size() > tail) {
            // The start's runs were walked away from the chain: reversed, they lead into it.
            std::reverse(chain_.begin() + static_cast<std::ptrdiff_t>(tail), chain_.end());
            std::rotate(chain_.begin(), chain_.begin() + static_cast<std::ptrdiff_t>(tail), chain_.end());
        }
    }

    // Adds runs to the chain from the end at (line, end) while one joins it.
    void grow(int line, int end) {
        for (;;) {
            bool forward = true;
            int next = joining(line + 1, end, forward);
            if (next < 0) next = joining(line - 1, end, forward);
            if (next < 0) return;
            run& r = runs_[static_cast<std::size_t>(next)];
            walk(r, forward);
            end = forward ? r.to : r.from;
            line = r.line;
        }
    }

    bool columns_ = false;
    std::vector<run> runs_;
    std::vector<int> first_;
    int first_line_ = 0;
    chain chain_;
};

thread_local run_chainer chainer;

// The bits of a row from position `from` on, lowest first; none before the
// row's start or past its end.
std::uint64_t row_bits_from(const pixel_set::row_bits& row, int from) {
    if (from < 0) return row_bits_from(row, 0) << -from;
    const int w = from >> 6, shift = from & 63;
    std::uint64_t bits = row[w] >> shift;
    if (shift != 0 && w + 1 < pixel_set::row_words) bits |= row[w + 1] << (64 - shift);
    return bits;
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

// Cells stay away from the right edge, where the interpreters move a pattern
// left (each its own way).
constexpr int last_cell_column = sci_columns - 3;

// The three line codes, by the cost of a step: short, medium, long.
enum line_code { short_code, medium_code, long_code, line_codes };
constexpr int step_cost[line_codes] = {1, 2, 3};
constexpr int command_cost = 1 + static_cast<int>(pic_writer::point_size);  // the code and the first point
static_assert(least_size_of_any == command_cost);
constexpr std::uint8_t line_code_byte[line_codes] = {sci::short_lines, sci::medium_lines, sci::long_lines};

// How many steps of the code a line from `from` to `to` takes, or 0 when it
// cannot be written so. Only a line along an axis or a diagonal may be split:
// its pieces draw the same pixels; any other line must be one step.
int steps_for(line_code code, point from, point to) {
    if (code == long_code) return 1;
    const step_limits& limits = code == short_code ? short_steps : medium_steps;
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (fits(dx, dy, limits)) return 1;
    if (dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy)) return 0;
    return steps_needed(from, to, limits);
}

// How many columns hold a pixel of the set, found from its rows.
std::size_t columns_spanned(const pixel_set& pixels) {
    pixel_set::row_bits spanned{};
    for_each_bit(pixels.rows_used, [&](int y) {
        for (int w = 0; w < pixel_set::row_words; ++w) spanned[w] |= pixels.rows[y][w];
    });
    std::size_t count = 0;
    for (const std::uint64_t word : spanned) count += static_cast<std::size_t>(std::popcount(word));
    return count;
}

}  // namespace

void append_polyline(std::vector<std::uint8_t>& out, const std::vector<point>& vertices) {
    const std::size_t steps = vertices.size() - 1;
    if (vertices.size() < 2) return;
    // Most chains: every line a short step, so one short-line command is the smallest.
    bool all_short = true;
    for (std::size_t i = 0; i < steps && all_short; ++i)
        all_short = fits(vertices[i + 1].x - vertices[i].x, vertices[i + 1].y - vertices[i].y, short_steps);
    if (all_short) {
        out.push_back(sci::short_lines);
        put_point(out, vertices[0]);
        for (std::size_t i = 0; i < steps; ++i)
            out.push_back(short_step(vertices[i + 1].x - vertices[i].x, vertices[i + 1].y - vertices[i].y));
        return;
    }
    // cost[i][c]: the cheapest writing of lines 0..i with line i in a command of code c;
    // starts[i][c]: whether that command starts at line i.
    constexpr int none = 1 << 30;
    static thread_local std::vector<std::array<int, line_codes>> cost;
    static thread_local std::vector<std::array<bool, line_codes>> starts;
    cost.resize(steps);
    starts.resize(steps);
    for (std::size_t i = 0; i < steps; ++i) {
        int before = 0;
        if (i > 0) before = *std::min_element(cost[i - 1].begin(), cost[i - 1].end());
        for (int c = 0; c < line_codes; ++c) {
            cost[i][c] = none;
            starts[i][c] = false;
            const int n = steps_for(static_cast<line_code>(c), vertices[i], vertices[i + 1]);
            if (n == 0) continue;
            const int go_on = i > 0 && cost[i - 1][c] < none ? cost[i - 1][c] + n * step_cost[c] : none;
            const int anew = before + command_cost + n * step_cost[c];
            starts[i][c] = anew <= go_on;
            cost[i][c] = std::min(go_on, anew);
        }
    }
    // Back from the last line: the code of each line.
    static thread_local std::vector<int> code_of;
    code_of.resize(steps);
    const auto cheapest = [&](std::size_t i) {
        return static_cast<int>(std::min_element(cost[i].begin(), cost[i].end()) - cost[i].begin());
    };
    int c = cheapest(steps - 1);
    for (std::size_t i = steps; i-- > 0;) {
        code_of[i] = c;
        if (starts[i][c] && i > 0) c = cheapest(i - 1);
    }
    for (std::size_t i = 0; i < steps; ++i) {
        const int code = code_of[i];
        const point& from = vertices[i];
        const point& to = vertices[i + 1];
        if (i == 0 || starts[i][code] || code_of[i - 1] != code) {
            out.push_back(line_code_byte[code]);
            put_point(out, from);
        }
        if (code == short_code) put_steps(from, to, short_steps, [&](int dx, int dy) { out.push_back(short_step(dx, dy)); });
        else if (code == medium_code) put_steps(from, to, medium_steps, [&](int dx, int dy) { put_medium_step(out, dx, dy); });
        else put_point(out, to);
    }
}

void append_point(std::vector<std::uint8_t>& out, int x, int y) {
    std::uint8_t bytes[pic_writer::point_size];
    pic_writer::point_at(bytes, x, y);
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

bool encode_as_lines(const pixel_set& pixels, const least_sizes& least, std::vector<std::uint8_t>& out,
                     bool rows_only, std::size_t budget) {
    out.clear();
    if (pixels.empty()) return true;
    // Both are encoded into buffers kept between calls, and the one taken is
    // copied out at its size. The columns' chains are taken only when smaller
    // than the rows' (or the budget, when the rows' exceed it); what cannot be
    // is not encoded.
    static thread_local std::vector<std::uint8_t> by_rows, by_columns;
    bool rows_fit = false;
    if (least.rows <= budget) {
        chainer.encode(pixels, false, by_rows);
        rows_fit = by_rows.size() <= budget;
    }
    const std::size_t columns_limit = rows_fit ? by_rows.size() - 1 : budget;
    if (!rows_only && least.columns <= columns_limit) {
        chainer.encode(pixels, true, by_columns);
        if (by_columns.size() <= columns_limit) {
            out.assign(by_columns.begin(), by_columns.end());
            return true;
        }
    }
    if (rows_fit) out.assign(by_rows.begin(), by_rows.end());
    return rows_fit;
}

least_sizes least_sizes_of(const pixel_set& pixels, std::size_t cap) {
    if (pixels.empty()) return {0, 0, SIZE_MAX, SIZE_MAX};
    // A run's own step costs at least a short step's byte up to 8 pixels, a
    // medium step's two up to 128, a long one's three beyond (none for a lone
    // pixel); every run after a chain's first costs a step (or a new chain) to reach.
    const auto own_step = [](int length) -> std::size_t { return length == 1 ? 0 : length <= 8 ? 1 : length <= 128 ? 2 : 3; };
    std::size_t along_rows = command_cost - 1, along_columns = command_cost - 1, cells = 0, others = 0;
    for_each_run(pixels, false, [&](int, int from, int to) {
        along_rows += 1 + own_step(to - from + 1);
        if (to == from + 1 && from <= last_cell_column) ++cells;
        else ++others;
    });
    // Each column the set spans holds a run at least: where those alone take
    // more than the cap, the columns' runs are not counted.
    if (cap < SIZE_MAX) along_columns += columns_spanned(pixels);
    if (along_columns <= cap) {
        along_columns = command_cost - 1;
        for_each_run(pixels, true, [&](int, int from, int to) { along_columns += 1 + own_step(to - from + 1); });
    }
    if (cells == 0) return {along_rows, along_columns, SIZE_MAX, SIZE_MAX};
    // Cells cost a byte each, after a pattern run's code and first point.
    const std::size_t cells_alone = command_cost - 1 + cells;
    // The rest's runs along rows are the runs that are no cells (a cell's run
    // counts 2 above); along columns, taking away a pixel takes at most 1 from
    // the count (a run shortened or gone; one split in two counts no less).
    if (others == 0) return {along_rows, along_columns, cells_alone, cells_alone};
    const std::size_t cell_pixels = 2 * cells;
    const std::size_t rest_rows = along_rows - cell_pixels;
    const std::size_t rest_columns = along_columns > cell_pixels ? along_columns - cell_pixels : 0;
    const std::size_t rest = std::max<std::size_t>(command_cost, std::min(rest_rows, rest_columns));
    return {along_rows, along_columns, cells_alone, cells_alone + rest};
}

std::vector<std::uint8_t> encode_as_cells(const pixel_set& pixels, pixel_set& left_over, pixel_set& cells) {
    const auto is_cell = [](int from, int to) { return to == from + 1 && from <= last_cell_column; };
    for_each_run(pixels, false, [&](int y, int from, int to) {
        if (is_cell(from, to)) cells.add(from, y);  // a cell by its left pixel
    });
    if (cells.empty()) return {};
    // Written into buffers kept between calls; the result is copied out once, at its size.
    static thread_local std::vector<std::uint8_t> out;
    static thread_local std::vector<point> lone;
    out.clear();
    lone.clear();
    for_each_run(pixels, false, [&](int y, int from, int to) {
        if (!is_cell(from, to))
            for (int x = from; x <= to; ++x) left_over.add(x, y);
    });
    // Short-pattern runs: each cell a step of at most 6 left, 7 right, 7 up or
    // down from the last, to the nearest cell left; each taken cell is cleared.
    // A cell with no other in reach is left for the medium-pattern runs after.
    const auto take = [&](int x, int y) { cells.rows[y][x >> 6] &= ~(std::uint64_t{1} << (x & 63)); };
    for (int y = next_bit(cells.rows_used, 0, true); y < sci_rows; y = next_bit(cells.rows_used, y + 1, true)) {
        for (int x = next_bit(cells.rows[y], 0, true); x < sci_columns; x = next_bit(cells.rows[y], x + 1, true)) {
            point here{x, y};
            const std::size_t start = out.size();
            out.push_back(sci::short_patterns);
            put_point(out, here);
            take(x, y);
            for (cell_step step; nearest_cell(cells, here, step);) {
                out.push_back(short_step(step.dx, step.dy));
                here = {here.x + step.dx, here.y + step.dy};
                take(here.x, here.y);
            }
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

void pixel_set::add_run(int y, int left, int right) {
    rows_used[y >> 6] |= std::uint64_t{1} << (y & 63);
    columns_made_ = false;
    for_each_word_of(left, right, [&](int word, std::uint64_t bits) {
        rows[y][word] |= bits;
        return true;
    });
}

bool pixel_set::has_run(int first, int count) const {
    const int y = first / sci_columns, left = first - y * sci_columns;
    return for_each_word_of(left, left + count - 1,
                            [&](int word, std::uint64_t bits) { return (rows[y][word] & bits) == bits; });
}

// The columns' bits, made from the rows' (those of an earlier making cleared first).
void pixel_set::make_columns() const {
    if (columns_made_) return;
    for_each_bit(columns_used_, [&](int x) { columns_[x] = {}; });
    columns_used_ = {};
    for_each_bit(rows_used, [&](int y) {
        const std::uint64_t row_bit = std::uint64_t{1} << (y & 63);
        for (int w = 0; w < row_words; ++w) {
            columns_used_[w] |= rows[y][w];
            for (std::uint64_t bits = rows[y][w]; bits != 0; bits &= bits - 1)
                columns_[w * 64 + std::countr_zero(bits)][y >> 6] |= row_bit;
        }
    });
    columns_made_ = true;
}

void pixel_set::clear() {
    if (empty() && columns_made_) return;
    for_each_bit(rows_used, [&](int y) { rows[y] = {}; });
    for_each_bit(columns_used_, [&](int x) { columns_[x] = {}; });
    rows_used = {};
    columns_used_ = {};
    columns_made_ = true;
}

}  // namespace tessik::exact
