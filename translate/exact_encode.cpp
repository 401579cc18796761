#include "translate/exact_encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "streams/codes.h"
#include "streams/pic_writer.h"
#include "streams/sci_operands.h"

namespace tessik::exact {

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

// The three line codes, by the cost of a step: short, medium, long.
enum line_code { short_code, medium_code, long_code, line_codes };
constexpr int step_cost[line_codes] = {1, 2, 3};
constexpr int command_cost = 1 + static_cast<int>(pic_writer::point_size);  // the code and the first point
constexpr std::uint8_t line_code_byte[line_codes] = {sci::short_lines, sci::medium_lines, sci::long_lines};

// How many steps of each code a line from `from` to `to` takes, or 0 where it
// cannot be written so. Only a line along an axis or a diagonal may be split:
// its pieces draw the same pixels; any other line must be one step.
std::array<int, line_codes> steps_for(point from, point to) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (fits(dx, dy, short_steps)) return {1, 1, 1};  // most lines: a medium step holds any short one
    if (dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy)) return {0, fits(dx, dy, medium_steps) ? 1 : 0, 1};
    return {steps_needed(from, to, short_steps), steps_needed(from, to, medium_steps), 1};
}

// A line from one vertex of a polyline to a later one that may stand for the
// lines between them.
struct shortcut {
    std::size_t from, to;
};

bool is_short(point from, point to) { return fits(to.x - from.x, to.y - from.y, short_steps); }

// Whether every line from a vertex to the next, and every shortcut, is a short step.
bool all_short(const std::vector<point>& vertices, const std::vector<shortcut>& shortcuts) {
    for (std::size_t i = 1; i < vertices.size(); ++i)
        if (!is_short(vertices[i - 1], vertices[i])) return false;
    for (const shortcut& s : shortcuts)
        if (!is_short(vertices[s.from], vertices[s.to])) return false;
    return true;
}

// Appends one short-line command through the vertices, along the shortcuts
// (ordered by their ends) that make the fewest lines.
void append_short_lines(std::vector<std::uint8_t>& out, const std::vector<point>& vertices,
                        const std::vector<shortcut>& shortcuts) {
    static thread_local std::vector<std::size_t> lines, from;
    static thread_local std::vector<point> kept;
    kept.clear();
    if (shortcuts.empty()) {
        kept = vertices;
    } else {
        // lines[j]: the fewest lines up to vertex j, the last from vertex from[j].
        lines.assign(vertices.size(), 0);
        from.assign(vertices.size(), 0);
        auto next = shortcuts.begin();
        for (std::size_t j = 1; j < vertices.size(); ++j) {
            lines[j] = lines[j - 1] + 1;
            from[j] = j - 1;
            for (; next != shortcuts.end() && next->to == j; ++next) {
                if (lines[next->from] + 1 < lines[j]) {
                    lines[j] = lines[next->from] + 1;
                    from[j] = next->from;
                }
            }
        }
        for (std::size_t j = vertices.size() - 1; j > 0; j = from[j]) kept.push_back(vertices[j]);
        kept.push_back(vertices[0]);
        std::reverse(kept.begin(), kept.end());
    }
    out.push_back(sci::short_lines);
    put_point(out, kept[0]);
    for (std::size_t i = 1; i < kept.size(); ++i) out.push_back(short_step(kept[i].x - kept[i - 1].x, kept[i].y - kept[i - 1].y));
}

// Appends line commands that draw from each vertex to the next, or along the
// shortcuts (ordered by their ends) where that is smaller: each line in one
// step, short, medium or long, a new command where that is smaller.
void append_lines(std::vector<std::uint8_t>& out, const std::vector<point>& vertices,
                  const std::vector<shortcut>& shortcuts) {
    if (vertices.size() < 2) return;
    const std::size_t last = vertices.size() - 1;
    if (all_short(vertices, shortcuts)) return append_short_lines(out, vertices, shortcuts);
    // cost[j][c]: the cheapest writing of the lines up to vertex j, the last
    // of them in a command of code c, from vertex from[j][c]; starts[j][c]:
    // whether that command starts at it.
    constexpr int none = 1 << 30;
    static thread_local std::vector<std::array<int, line_codes>> cost;
    static thread_local std::vector<std::array<std::size_t, line_codes>> from;
    static thread_local std::vector<std::array<bool, line_codes>> starts;
    // least[j]: the cheapest of cost[j], once every line to vertex j is considered.
    static thread_local std::vector<int> least;
    cost.assign(vertices.size(), std::array<int, line_codes>{none, none, none});
    from.resize(vertices.size());
    starts.resize(vertices.size());
    least.assign(1, 0);
    const auto cheapest = [&](std::size_t j) {
        return static_cast<int>(std::min_element(cost[j].begin(), cost[j].end()) - cost[j].begin());
    };
    const auto consider = [&](std::size_t i, std::size_t j) {
        const int before = least[i];
        const std::array<int, line_codes> steps = steps_for(vertices[i], vertices[j]);
        for (int c = 0; c < line_codes; ++c) {
            const int n = steps[static_cast<std::size_t>(c)];
            if (n == 0) continue;
            const int go_on = i > 0 && cost[i][c] < none ? cost[i][c] + n * step_cost[c] : none;
            const int anew = before + command_cost + n * step_cost[c];
            const int best = std::min(go_on, anew);
            if (best >= cost[j][c]) continue;
            cost[j][c] = best;
            from[j][c] = i;
            starts[j][c] = anew <= go_on;
        }
    };
    auto next = shortcuts.begin();
    for (std::size_t j = 1; j <= last; ++j) {
        consider(j - 1, j);
        for (; next != shortcuts.end() && next->to == j; ++next) consider(next->from, j);
        least.push_back(*std::min_element(cost[j].begin(), cost[j].end()));
    }
    // Back from the last vertex: the lines kept, each with its code.
    struct line {
        std::size_t from, to;
        int code;
        bool starts;
    };
    static thread_local std::vector<line> lines;
    lines.clear();
    int c = cheapest(last);
    for (std::size_t j = last; j > 0;) {
        const std::size_t i = from[j][c];
        lines.push_back({i, j, c, starts[j][c]});
        if (starts[j][c] && i > 0) c = cheapest(i);
        j = i;
    }
    std::reverse(lines.begin(), lines.end());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const line& l = lines[k];
        const point& a = vertices[l.from];
        const point& b = vertices[l.to];
        if (k == 0 || l.starts || lines[k - 1].code != l.code) {
            out.push_back(line_code_byte[l.code]);
            put_point(out, a);
        }
        if (l.code == short_code) put_steps(a, b, short_steps, [&](int dx, int dy) { out.push_back(short_step(dx, dy)); });
        else if (l.code == medium_code) put_steps(a, b, medium_steps, [&](int dx, int dy) { put_medium_step(out, dx, dy); });
        else put_point(out, b);
    }
}

int chebyshev(point a, point b) { return std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)); }

// How far back along a chain a sloped line is looked for, in vertices.
constexpr std::size_t shortcut_reach = 8;

// The sloped lines that can stand for stretches of a chain: from a vertex to
// a later one, drawing the chain's pixels between them (a staircase of runs,
// which the rasteriser splits where the runs meet).
class chain_shortcuts {
public:
    // Splits the chain's short lines that go on into a neighbour at each of
    // their pixels, where sloped lines may start or end, and returns the
    // lines that may stand for stretches of it, ordered by their ends: sloped
    // lines, and along each split line from its start, or to its end.
    const std::vector<shortcut>& find(chain& vertices) {
        found_.clear();
        split_any_ = split(vertices);
        drawn_.assign(1, 0);
        for (std::size_t k = 1; k < vertices.size(); ++k)
            drawn_.push_back(drawn_.back() + chebyshev(vertices[k - 1], vertices[k]));
        for (std::size_t j = 1; j < vertices.size(); ++j) {
            const std::size_t start = line_start(j);
            if (start + 1 < j) {
                found_.push_back({start, j});
                if (line_end(start) == j)
                    for (std::size_t i = start + 1; i + 1 < j; ++i) found_.push_back({i, j});
            }
            // Back from the line's start while the chain goes on away from j:
            // once it draws more pixels than a line could, it does so further back too.
            for (std::size_t i = start; i-- > 0 && j - i <= shortcut_reach;) {
                if (chebyshev(vertices[i], vertices[j]) != drawn_[j] - drawn_[i]) break;
                if (draws_chain(vertices, i, j)) found_.push_back({i, j});
            }
        }
        return found_;
    }

private:
    // The chain's lines of at most split_pixels pixels may be split.
    static constexpr int split_pixels = 8;

    // Whether the chain's lines k - 1 and k go on along the same longer side,
    // so that a sloped line may draw parts of both.
    static bool go_on(const chain& vertices, std::size_t k) {
        return k > 0 && k + 1 < vertices.size() &&
               chebyshev(vertices[k - 1], vertices[k + 1]) ==
                   chebyshev(vertices[k - 1], vertices[k]) + chebyshev(vertices[k], vertices[k + 1]);
    }

    // Whether line k (from vertex k - 1 to vertex k) is split.
    static bool splits(const chain& vertices, std::size_t k) {
        const int pixels = chebyshev(vertices[k - 1], vertices[k]);
        return pixels > 1 && pixels <= split_pixels && (go_on(vertices, k - 1) || go_on(vertices, k));
    }

    // Splits the lines that go on into a neighbour so; false when none does.
    bool split(chain& vertices) {
        std::size_t k = 1;
        while (k < vertices.size() && !splits(vertices, k)) ++k;
        if (k == vertices.size()) return false;
        split_.assign(1, vertices[0]);
        line_start_.assign(1, 0);
        line_end_.clear();
        for (k = 1; k < vertices.size(); ++k) {
            const point from = vertices[k - 1], to = vertices[k];
            const std::size_t start = split_.size() - 1;
            if (splits(vertices, k)) {
                const int sx = (to.x > from.x) - (to.x < from.x), sy = (to.y > from.y) - (to.y < from.y);
                for (int i = 1; i < chebyshev(from, to); ++i) split_.push_back({from.x + i * sx, from.y + i * sy});
            }
            split_.push_back(to);
            line_start_.resize(split_.size(), start);
            line_end_.resize(split_.size() - 1, split_.size() - 1);
        }
        line_end_.push_back(split_.size());
        vertices.swap(split_);
        return true;
    }

    // The vertex the chain's line through vertex j (or to it) starts at, and
    // the one the line from or through vertex k ends at.
    std::size_t line_start(std::size_t j) const { return split_any_ ? line_start_[j] : j - 1; }
    std::size_t line_end(std::size_t k) const { return split_any_ ? line_end_[k] : k + 1; }

    // Whether the line from vertex i to vertex j draws the chain's pixels
    // between them, where the chain draws as many as the line does (one for
    // each step along the line's longer side). Each of the chainer's lines
    // runs along a row, a column or a diagonal, so such a chain moves on
    // along that side at every pixel, and the line draws the same pixels
    // when it passes through every vertex between that ends one of its lines
    // (the others lie on them). The rasteriser's pixel t steps on is
    // `across` steps across where across n <= floor(n / 2) + t m
    // < (across + 1) n, n and m the line's longer and shorter side.
    bool draws_chain(const chain& vertices, std::size_t i, std::size_t j) const {
        const point from = vertices[i], to = vertices[j];
        const int dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
        const int sx = to.x < from.x ? -1 : 1, sy = to.y < from.y ? -1 : 1;
        const int n = std::max(dx, dy), m = std::min(dx, dy);
        for (std::size_t k = line_end(i); k < j; k = line_end(k)) {
            const int t = drawn_[k] - drawn_[i];
            const int x = (vertices[k].x - from.x) * sx, y = (vertices[k].y - from.y) * sy;
            const int along = dx >= dy ? x : y, across = dx >= dy ? y : x;
            const int error = n / 2 + t * m;
            if (along != t || across * n > error || error >= (across + 1) * n) return false;
        }
        return true;
    }

    std::vector<shortcut> found_;
    chain split_;
    bool split_any_ = false;
    std::vector<std::size_t> line_start_, line_end_;
    std::vector<int> drawn_;  // pixels drawn after the first up to each vertex
};

// Drops the vertices a chain goes straight through: where a lone pixel run
// continues a column of them, or a diagonal. Each of the chainer's lines runs
// along a row, a column or a diagonal, so the line that replaces two draws
// their pixels.
void drop_straight_through(chain& points) {
    const auto direction = [](point from, point to) {
        return point{(to.x > from.x) - (to.x < from.x), (to.y > from.y) - (to.y < from.y)};
    };
    std::size_t kept = std::min<std::size_t>(points.size(), 2);
    for (std::size_t k = 2; k < points.size(); ++k) {
        if (direction(points[kept - 2], points[kept - 1]) == direction(points[kept - 1], points[k])) points[kept - 1] = points[k];
        else points[kept++] = points[k];
    }
    points.resize(kept);
}

// Writes a chain; with `shortcuts`, each sloped line that draws a stretch of
// it standing for the lines along that stretch where that is smaller.
void put_chain(std::vector<std::uint8_t>& out, chain& points, chain_shortcuts* shortcuts) {
    drop_straight_through(points);
    if (points.size() > 2 && shortcuts != nullptr) return append_lines(out, points, shortcuts->find(points));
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

// The last position whose bit is set, or -1.
template <std::size_t n>
int last_bit(const std::array<std::uint64_t, n>& words) {
    for (std::size_t w = n; w-- > 0;)
        if (words[w] != 0) return static_cast<int>(w * 64) + 63 - std::countl_zero(words[w]);
    return -1;
}

// Calls each(position) for every set bit, in order.
template <std::size_t n, typename each_bit>
void for_each_bit(const std::array<std::uint64_t, n>& words, each_bit each) {
    for (std::size_t w = 0; w < n; ++w)
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
            each(static_cast<int>(w * 64) + std::countr_zero(bits));
}

// Calls each(from, to) for every run of set bits in words `first` to `last`
// (the others hold none), by its first and last position, in order: a word at
// a time, a run going on from word to word.
template <std::size_t n, typename each_run>
void for_each_bit_run(const std::array<std::uint64_t, n>& words, int first, int last, each_run each) {
    int open = -1;  // the start of a run that reached the end of the last word
    for (int w = first; w <= last; ++w) {
        const int base = w * 64;
        std::uint64_t bits = words[w];
        if (bits == 0) {  // most words of a line with few pixels
            if (open >= 0) each(open, base - 1);
            open = -1;
            continue;
        }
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
    if (open >= 0) each(open, last * 64 + 63);
}

// The first and the last word that holds a set bit (the first word when none does).
template <std::size_t n>
int first_word(const std::array<std::uint64_t, n>& words) {
    int w = 0;
    while (w + 1 < static_cast<int>(n) && words[static_cast<std::size_t>(w)] == 0) ++w;
    return w;
}
template <std::size_t n>
int last_word(const std::array<std::uint64_t, n>& words) {
    int w = static_cast<int>(n) - 1;
    while (w > 0 && words[static_cast<std::size_t>(w)] == 0) --w;
    return w;
}

// Calls each(line, from, to) for every run of the set along rows (lines are
// rows) or along columns, in order of lines and then positions.
template <typename each_run>
void for_each_run(const pixel_set& pixels, bool columns, each_run each) {
    // Only the words of a line that any line has a pixel in.
    const auto runs_of = [&](const auto& used, const auto& lines, int first_word, int last_word) {
        for_each_bit(used, [&](int line) {
            for_each_bit_run(lines[static_cast<std::size_t>(line)], first_word, last_word,
                             [&](int from, int to) { each(line, from, to); });
        });
    };
    if (columns) runs_of(pixels.columns_used(), pixels.columns(), first_word(pixels.rows_used), last_word(pixels.rows_used));
    else runs_of(pixels.rows_used, pixels.rows, pixels.first_used_word(), pixels.last_used_word());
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
    // `sloped`: with the sloped lines that stand for stretches of a chain.
    void encode(const pixel_set& pixels, bool columns, bool sloped, std::vector<std::uint8_t>& out) {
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
            put_chain(out, chain_, sloped ? &shortcuts_ : nullptr);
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
    chain_shortcuts shortcuts_;
};

thread_local run_chainer chainer;

// The bits of a row from position `from` on, lowest first; none before the
// row's start or past its end.
// (`from` no further left than -63.) Small enough to inline into the cells' walks.
inline std::uint64_t row_bits_from(const pixel_set::row_bits& row, int from) {
    const int start = std::max(from, 0);
    const int w = start >> 6, shift = start & 63;
    std::uint64_t bits = row[w] >> shift;
    if (shift != 0 && w + 1 < pixel_set::row_words) bits |= row[w + 1] << (64 - shift);
    return from < 0 ? bits << -from : bits;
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
    static std::size_t index(int x, int y) { return static_cast<std::size_t>(y * sci_columns + x); }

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

// Cells stay away from the right edge, where the interpreters move a pattern
// left (each its own way).
constexpr int last_cell_column = sci_columns - 3;

// Row runs of up to this many pixels go as 2x1 cells (overlapping where a run
// is odd) when cells are tried: a byte a cell within a pattern run, where a
// short run costs a chain of its own, or two steps of one.
constexpr int longest_cell_run = 8;
bool is_cell_run(int from, int to) { return to > from && to - from < longest_cell_run && to - 1 <= last_cell_column; }
int cells_in_run(int from, int to) { return (to - from + 2) / 2; }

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

}  // namespace

void append_polyline(std::vector<std::uint8_t>& out, const std::vector<point>& vertices) {
    append_lines(out, vertices, {});
}

void append_patterns(std::vector<std::uint8_t>& out, const std::vector<point>& centres) {
    if (centres.empty()) return;
    // Relative runs: a new command wherever a step does not fit the run's steps.
    const auto relative = [&](std::vector<std::uint8_t>& to, std::uint8_t code, const step_limits& limits) {
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const int dx = i > 0 ? centres[i].x - centres[i - 1].x : 0, dy = i > 0 ? centres[i].y - centres[i - 1].y : 0;
            if (i == 0 || !fits(dx, dy, limits)) {
                to.push_back(code);
                put_point(to, centres[i]);
            } else if (code == sci::short_patterns) {
                to.push_back(short_step(dx, dy));
            } else {
                put_medium_step(to, dx, dy);
            }
        }
    };
    static thread_local std::vector<std::uint8_t> by_short, by_medium;
    by_short.clear();
    by_medium.clear();
    relative(by_short, sci::short_patterns, short_steps);
    relative(by_medium, sci::medium_patterns, medium_steps);
    const std::size_t absolute = 1 + pic_writer::point_size * centres.size();
    const std::vector<std::uint8_t>& runs = by_short.size() <= by_medium.size() ? by_short : by_medium;
    if (absolute < runs.size()) {
        out.push_back(sci::absolute_patterns);
        for (const point& c : centres) put_point(out, c);
    } else {
        out.insert(out.end(), runs.begin(), runs.end());
    }
}

namespace {

bool is_line_code(std::uint8_t code) {
    return code == sci::short_lines || code == sci::medium_lines || code == sci::long_lines;
}
bool is_pattern_run_code(std::uint8_t code) { return code == sci::short_patterns || code == sci::medium_patterns; }

point read_point(std::span<const std::uint8_t> at) {
    point p{};
    sci::read_absolute(at[0], at[1], at[2], p.x, p.y);
    return p;
}

// How many bytes each operand after a command's first point takes.
std::size_t operand_size(std::uint8_t code) {
    if (code == sci::short_lines || code == sci::short_patterns) return 1;
    if (code == sci::medium_lines || code == sci::medium_patterns) return 2;
    return pic_writer::point_size;
}

point stepped(point from, std::uint8_t code, std::span<const std::uint8_t> operand) {
    if (operand_size(code) == pic_writer::point_size) return read_point(operand);
    if (operand_size(code) == 1) sci::add_short_step(operand[0], from.x, from.y);
    else sci::add_medium_step(operand[0], operand[1], from.x, from.y);
    return from;
}

// The length of the command at the start of `commands`: its code and operands,
// up to the next code. Operands start below 0xF0; a medium step's second byte
// may be anything.
std::size_t command_length(std::span<const std::uint8_t> commands) {
    const std::uint8_t code = commands[0];
    if (code == sci::visual_colour || code == sci::priority_colour || code == sci::control_colour ||
        code == sci::pattern)
        return 2;
    std::size_t i = 1;
    if (is_line_code(code) || is_pattern_run_code(code)) i += pic_writer::point_size;
    const std::size_t each = is_line_code(code) || is_pattern_run_code(code) ? operand_size(code) : pic_writer::point_size;
    while (i < commands.size() && commands[i] < first_code) i += each;
    return i;
}

}  // namespace

void command_joiner::append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> commands) {
    for (std::size_t i = 0; i < commands.size();) {
        const std::size_t length = command_length(commands.subspan(i));
        append_command(out, commands.subspan(i, length));
        i += length;
    }
}

void command_joiner::append_command(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> command) {
    const std::uint8_t code = command[0];
    if (!is_line_code(code) && !is_pattern_run_code(code)) {
        out.insert(out.end(), command.begin(), command.end());
        code_ = 0;
        return;
    }
    const point first = read_point(command.subspan(1));
    const std::span<const std::uint8_t> steps = command.subspan(1 + pic_writer::point_size);
    const int dx = first.x - last_.x, dy = first.y - last_.y;
    bool joined = false;
    if (code == code_) {
        if (is_line_code(code) && dx == 0 && dy == 0) {
            joined = true;  // it goes on from where the line before ended
        } else if (is_line_code(code) ? std::abs(dx) <= 1 && std::abs(dy) <= 1
                                      : fits(dx, dy, code == sci::short_patterns ? short_steps : medium_steps)) {
            if (operand_size(code) == 1) out.push_back(short_step(dx, dy));
            else if (operand_size(code) == 2) put_medium_step(out, dx, dy);
            else put_point(out, first);
            joined = true;
        }
    }
    if (!joined) out.insert(out.end(), command.begin(), command.end());
    else out.insert(out.end(), steps.begin(), steps.end());
    code_ = code;
    last_ = first;
    for (std::size_t i = 0; i < steps.size(); i += operand_size(code))
        last_ = stepped(last_, code, steps.subspan(i, operand_size(code)));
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
        chainer.encode(pixels, false, !rows_only, by_rows);
        rows_fit = by_rows.size() <= budget;
    }
    const std::size_t columns_limit = rows_fit ? by_rows.size() - 1 : budget;
    if (!rows_only && least.columns <= columns_limit) {
        chainer.encode(pixels, true, true, by_columns);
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

// The columns' bits, made from the rows' (those of an earlier making cleared first).
void pixel_set::make_columns() const {
    if (!columns_) {
        columns_.reset(static_cast<column_array*>(std::calloc(1, sizeof(column_array))));
        if (!columns_) throw std::bad_alloc();
    }
    if (columns_made_) return;
    column_array& columns = *columns_;
    for_each_bit(columns_used_, [&](int x) { columns[x] = {}; });
    columns_used_ = {};
    const int first = first_used_word(), last = last_used_word();
    for_each_bit(rows_used, [&](int y) {
        const std::uint64_t row_bit = std::uint64_t{1} << (y & 63);
        for (int w = first; w <= last; ++w) {
            columns_used_[w] |= rows[y][w];
            for (std::uint64_t bits = rows[y][w]; bits != 0; bits &= bits - 1)
                columns[w * 64 + std::countr_zero(bits)][y >> 6] |= row_bit;
        }
    });
    columns_made_ = true;
}

void pixel_set::clear() {
    for_each_bit(rows_used, [&](int y) { rows[y] = {}; });
    rows_used = {};
    words_used = 0;
    // Columns that held pixels are cleared when next made, if ever.
    columns_made_ = columns_used_ == row_bits{};
}

}  // namespace tessik::exact
