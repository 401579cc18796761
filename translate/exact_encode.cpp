#include "translate/exact_encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "draw/bits.h"
#include "streams/codes.h"
#include "streams/pic_writer.h"
#include "streams/sci_operands.h"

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

// Vectors kept on a thread from chain to chain start with room for a long
// chain's vertices: grown a step at a time, each larger copy would be written
// to pages none before it used. Only the room a chain uses is ever touched.
constexpr std::size_t long_chain = 2048;
template <typename T>
void make_chain_room(std::vector<T>& kept) {
    if (kept.capacity() < long_chain) kept.reserve(long_chain);
}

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
    out.push_back(sci::short_lines);
    put_point(out, vertices[0]);
    const auto put_step = [&](point from, point to) { out.push_back(short_step(to.x - from.x, to.y - from.y)); };
    if (shortcuts.empty()) {
        for (std::size_t i = 1; i < vertices.size(); ++i) put_step(vertices[i - 1], vertices[i]);
        return;
    }
    // lines[j]: the fewest lines up to vertex j, the last from vertex from[j].
    static thread_local std::vector<std::size_t> lines, from, kept;
    lines.resize(vertices.size());
    from.resize(vertices.size());
    lines[0] = 0;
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
    // The vertices kept, back from the last one.
    kept.clear();
    for (std::size_t j = vertices.size() - 1; j > 0; j = from[j]) kept.push_back(j);
    std::size_t at = 0;
    for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
        put_step(vertices[at], vertices[*k]);
        at = *k;
    }
}

// The cheapest writings of the lines up to a vertex of a polyline, the last
// of them in a command of each code.
struct writings {
    std::array<int, line_codes> cost;            // of the bytes, or `none`
    std::array<std::uint32_t, line_codes> from;  // the vertex that last line starts at
    std::array<bool, line_codes> starts;         // whether that command starts there
    int least;                                   // the cheapest of `cost`, once every line to the vertex is considered
    static constexpr int none = 1 << 30;
    int cheapest() const { return static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin()); }
};

// Appends line commands that draw from each vertex to the next, or along the
// shortcuts (ordered by their ends) where that is smaller: each line in one
// step, short, medium or long, a new command where that is smaller.
void append_lines(std::vector<std::uint8_t>& out, const std::vector<point>& vertices,
                  const std::vector<shortcut>& shortcuts) {
    if (vertices.size() < 2) return;
    const std::size_t last = vertices.size() - 1;
    if (all_short(vertices, shortcuts)) return append_short_lines(out, vertices, shortcuts);
    static thread_local std::vector<writings> best;
    make_chain_room(best);
    best.resize(vertices.size());
    best[0].cost = {writings::none, writings::none, writings::none};
    best[0].least = 0;
    // A line from vertex i to vertex j in n steps of code c (none where n
    // is 0). No command goes on from vertex 0, whose costs are all `none`:
    // going on from a cost of `none` stays above any new command's.
    const auto take = [&](std::size_t i, std::size_t j, int c, int n) {
        if (n == 0) return;
        const writings& at = best[i];
        writings& to = best[j];
        const int step = n * step_cost[c];
        const int go_on = at.cost[c] + step;
        const int anew = at.least + command_cost + step;
        const int cheaper = std::min(go_on, anew);
        if (cheaper >= to.cost[c]) return;
        to.cost[c] = cheaper;
        to.from[c] = static_cast<std::uint32_t>(i);
        to.starts[c] = anew <= go_on;
    };
    const auto consider = [&](std::size_t i, std::size_t j) {
        const std::array<int, line_codes> steps = steps_for(vertices[i], vertices[j]);
        take(i, j, short_code, steps[short_code]);
        take(i, j, medium_code, steps[medium_code]);
        take(i, j, long_code, steps[long_code]);
    };
    auto next = shortcuts.begin();
    for (std::size_t j = 1; j <= last; ++j) {
        best[j].cost = {writings::none, writings::none, writings::none};
        consider(j - 1, j);
        for (; next != shortcuts.end() && next->to == j; ++next) consider(next->from, j);
        best[j].least = *std::min_element(best[j].cost.begin(), best[j].cost.end());
    }
    // Back from the last vertex: the lines kept, each with its code, last first.
    struct line {
        std::size_t from, to;
        int code;
        bool starts;
    };
    static thread_local std::vector<line> lines;
    make_chain_room(lines);
    lines.clear();
    int c = best[last].cheapest();
    for (std::size_t j = last; j > 0;) {
        const std::size_t i = best[j].from[c];
        const bool starts = best[j].starts[c];
        lines.push_back({i, j, c, starts});
        if (starts && i > 0) c = best[i].cheapest();
        j = i;
    }
    for (std::size_t k = lines.size(); k-- > 0;) {
        const line& l = lines[k];
        const point& a = vertices[l.from];
        const point& b = vertices[l.to];
        if (k + 1 == lines.size() || l.starts || lines[k + 1].code != l.code) {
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
// A chain's lines of at most this many pixels may be split at each pixel.
constexpr int split_pixels = 8;
// No line of a written chain, sloped or along a split line, goes on past
// more vertices than this of the chain (split).
constexpr std::size_t longest_shortcut = std::max(shortcut_reach, static_cast<std::size_t>(split_pixels));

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
        count_drawn(vertices);
        split_any_ = split(vertices);
        const std::span<const point> v(vertices);
        const std::span<const int> drawn(drawn_);
        for (std::size_t j = 1; j < v.size(); ++j) {
            const std::size_t start = line_start(j);
            if (start + 1 < j) {
                found_.push_back({start, j});
                if (line_end(start) == j)
                    for (std::size_t i = start + 1; i + 1 < j; ++i) found_.push_back({i, j});
            }
            // Back from the line's start while the chain goes on away from j:
            // once it draws more pixels than a line could, it does so further back too.
            for (std::size_t i = start; i-- > 0 && j - i <= shortcut_reach;) {
                if (chebyshev(v[i], v[j]) != drawn[j] - drawn[i]) break;
                if (draws_chain(v, drawn, i, j)) found_.push_back({i, j});
            }
        }
        return found_;
    }

private:
    // drawn_ for the chain's vertices.
    void count_drawn(const chain& vertices) {
        drawn_.resize(vertices.size());
        drawn_[0] = 0;
        for (std::size_t k = 1; k < vertices.size(); ++k)
            drawn_[k] = drawn_[k - 1] + chebyshev(vertices[k - 1], vertices[k]);
    }

    // The pixels line k (from vertex k - 1 to vertex k) draws after its first.
    int pixels(std::size_t k) const { return drawn_[k] - drawn_[k - 1]; }

    // Whether the chain's lines k - 1 and k go on along the same longer side,
    // so that a sloped line may draw parts of both.
    bool go_on(const chain& vertices, std::size_t k) const {
        return k > 0 && k + 1 < vertices.size() &&
               chebyshev(vertices[k - 1], vertices[k + 1]) == pixels(k) + pixels(k + 1);
    }

    // Whether line k is split.
    bool splits(const chain& vertices, std::size_t k) const {
        const int n = pixels(k);
        return n > 1 && n <= split_pixels && (go_on(vertices, k - 1) || go_on(vertices, k));
    }

    // Splits the lines that go on into a neighbour so, drawn_ counted along
    // the split chain; false when none does.
    bool split(chain& vertices) {
        std::size_t k = 1;
        while (k < vertices.size() && !splits(vertices, k)) ++k;
        if (k == vertices.size()) return false;
        split_.assign(1, vertices[0]);
        split_drawn_.assign(1, 0);
        line_start_.assign(1, 0);
        line_end_.clear();
        for (k = 1; k < vertices.size(); ++k) {
            const point from = vertices[k - 1], to = vertices[k];
            const std::size_t start = split_.size() - 1;
            if (splits(vertices, k)) {
                const int sx = (to.x > from.x) - (to.x < from.x), sy = (to.y > from.y) - (to.y < from.y);
                for (int i = 1; i < pixels(k); ++i) {
                    split_.push_back({from.x + i * sx, from.y + i * sy});
                    split_drawn_.push_back(drawn_[k - 1] + i);
                }
            }
            split_.push_back(to);
            split_drawn_.push_back(drawn_[k]);
            const std::size_t end = split_.size() - 1;
            for (std::size_t v = start; v < end; ++v) {
                line_start_.push_back(start);
                line_end_.push_back(end);
            }
        }
        line_end_.push_back(split_.size());
        vertices.swap(split_);
        drawn_.swap(split_drawn_);
        return true;
    }

    // The vertex the chain's line through vertex j (or to it) starts at, and
    // the one the line from or through vertex k ends at.
    std::size_t line_start(std::size_t j) const { return split_any_ ? line_start_[j] : j - 1; }
    std::size_t line_end(std::size_t k) const { return split_any_ ? line_end_[k] : k + 1; }

    // Whether the line from vertex i to vertex j draws the chain's pixels
    // between them, where the chain draws as many as the line does (one for
    // each step along the line's longer side, as find checks: so each vertex
    // lies as many steps along as the chain draws pixels up to it). Each of
    // the chainer's lines runs along a row, a column or a diagonal, so such
    // a chain moves on along that side at every pixel, and the line draws
    // the same pixels when it passes through every vertex between that ends
    // one of its lines (the others lie on them). The rasteriser's pixel t
    // steps on is `across` steps across where across n <= floor(n / 2) + t m
    // < (across + 1) n, n and m the line's longer and shorter side.
    bool draws_chain(std::span<const point> vertices, std::span<const int> drawn, std::size_t i, std::size_t j) const {
        const point from = vertices[i], to = vertices[j];
        const int dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
        const bool along_x = dx >= dy;
        const int n = drawn[j] - drawn[i], m = along_x ? dy : dx;
        // Steps across, signed towards `to`.
        const bool backwards = along_x ? to.y < from.y : to.x < from.x;
        for (std::size_t k = line_end(i); k < j; k = line_end(k)) {
            const int t = drawn[k] - drawn[i];
            const int offset = along_x ? vertices[k].y - from.y : vertices[k].x - from.x;
            const int across = backwards ? -offset : offset;
            // across n <= error < (across + 1) n, as one unsigned compare.
            const int error = n / 2 + t * m - across * n;
            if (static_cast<unsigned>(error) >= static_cast<unsigned>(n)) return false;
        }
        return true;
    }

    std::vector<shortcut> found_;
    chain split_;
    bool split_any_ = false;
    std::vector<std::size_t> line_start_, line_end_;
    std::vector<int> drawn_, split_drawn_;  // pixels drawn after the first up to each vertex
};

// Drops the vertices a chain goes straight through: where a lone pixel run
// continues a column of them, or a diagonal. Each of the chainer's lines runs
// along a row, a column or a diagonal, so the line that replaces two draws
// their pixels.
void drop_straight_through(chain& points) {
    if (points.size() < 3) return;
    std::size_t kept = 2;
    point last{points[1].x - points[0].x, points[1].y - points[0].y};  // the last line kept, or a part of it
    for (std::size_t k = 2; k < points.size(); ++k) {
        const point next{points[k].x - points[kept - 1].x, points[k].y - points[kept - 1].y};
        // The same direction: parallel, and not opposed.
        if (last.x * next.y == last.y * next.x && last.x * next.x + last.y * next.y > 0) {
            points[kept - 1] = points[k];
        } else {
            points[kept++] = points[k];
            last = next;
        }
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

// The last position up to `to` whose bit is clear, or -1.
template <std::size_t n>
int last_clear_bit(const std::array<std::uint64_t, n>& words, int to) {
    int w = to >> 6;
    std::uint64_t gaps = ~words[static_cast<std::size_t>(w)] & (~std::uint64_t{0} >> (63 - (to & 63)));
    while (gaps == 0) {
        if (w-- == 0) return -1;
        gaps = ~words[static_cast<std::size_t>(w)];
    }
    return w * 64 + 63 - std::countl_zero(gaps);
}

// The bits of the positions from `first` on, lowest first (up to 64 of them;
// none past the end).
template <std::size_t n>
std::uint64_t bits_from(const std::array<std::uint64_t, n>& words, int first) {
    const std::size_t w = static_cast<std::size_t>(first) >> 6;
    const int shift = first & 63;
    if (w >= n) return 0;
    std::uint64_t bits = words[w] >> shift;
    if (shift != 0 && w + 1 < n) bits |= words[w + 1] << (64 - shift);
    return bits;
}

// Chains the runs of the set along rows (or, transposed, along columns).
class run_chainer {
public:
    // Writes the chains into `out`, emptied first; a reused buffer keeps its
    // capacity, so the output grows without new allocations.
    // `sloped`: with the sloped lines that stand for stretches of a chain.
    void encode(const pixel_set& pixels, bool columns, bool sloped, std::vector<std::uint8_t>& out) {
        columns_ = columns;
        out.clear();
        shortcuts_in_ = sloped ? &shortcuts_ : nullptr;
        if (cut_short_) {  // by an exception (out of memory): what it left is cleared
            rows_left_ = {};
            columns_left_ = {};
        }
        cut_short_ = true;
        if (columns) chain_all(pixels.columns_used(), pixels.columns(), columns_left_, out);
        else chain_all(pixels.rows_used, pixels.rows, rows_left_, out);
        cut_short_ = false;
    }

private:
    // Copies the lines into `left` (which holds nothing), then chains their
    // runs: every run of a line before, and before the run found on this
    // one, is chained already. Each chain takes its runs out of `left`, which
    // holds nothing again once all are chained.
    template <typename used_bits, typename lines_bits>
    void chain_all(const used_bits& used, const lines_bits& lines, lines_bits& left, std::vector<std::uint8_t>& out) {
        for_each_bit(used, [&](int line) { left[static_cast<std::size_t>(line)] = lines[static_cast<std::size_t>(line)]; });
        constexpr int end_of_line = static_cast<int>(std::tuple_size_v<typename lines_bits::value_type>) * 64;
        for_each_bit(used, [&](int line) {
            const auto& words = left[static_cast<std::size_t>(line)];
            for (int from = next_bit(words, 0, true); from < end_of_line; from = next_bit(words, from, true)) {
                chain_from(left, line, from);
                put_chain(out, chain_, shortcuts_in_);
            }
        });
    }

    point at(int line, int i) const { return columns_ ? point{line, i} : point{i, line}; }

    // Adds the run of the line from `from` to `to` to the chain, in that
    // order, and takes it out of what is left.
    template <typename line_bits>
    void walk(line_bits& words, int line, int from, int to) {
        chain_.push_back(at(line, from));
        if (from != to) chain_.push_back(at(line, to));
        for_each_word_of(std::min(from, to), std::max(from, to), [&](int word, std::uint64_t bits) {
            words[static_cast<std::size_t>(word)] &= ~bits;
            return true;
        });
    }

    // Walks the run left on the line `step` from `line` that starts or ends
    // beside `end`, from that end (from its start where both are), and moves
    // (line, end) to the run's other end; false where none does. That is the
    // first run through the three positions around `end`, where it ends
    // among them: runs of a line lie apart, so no later run through them can.
    template <typename lines_bits>
    bool join(lines_bits& left, int& line, int& end, int step) {
        const int next = line + step;
        if (static_cast<std::size_t>(next) >= left.size()) return false;  // off the screen
        auto& words = left[static_cast<std::size_t>(next)];
        const int first = std::max(end - 1, 0);
        const std::uint64_t around = bits_from(words, first) & ((std::uint64_t{1} << (end + 2 - first)) - 1);
        if (around == 0) return false;
        const int i = first + std::countr_zero(around);
        const int from = i > end - 1 ? i : last_clear_bit(words, i) + 1;
        const int to = next_bit(words, i, false) - 1;
        if (from >= end - 1) {
            walk(words, next, from, to);
            end = to;
        } else if (to <= end + 1) {
            walk(words, next, to, from);
            end = from;
        } else {
            return false;
        }
        line = next;
        return true;
    }

    // Follows neighbouring runs on the next or the previous line while one
    // starts or ends beside the chain's end; then the same from its start,
    // so that a chain begun in its middle takes in both ways out.
    template <typename lines_bits>
    void chain_from(lines_bits& left, int line, int from) {
        chain_.clear();
        const int to = next_bit(left[static_cast<std::size_t>(line)], from, false) - 1;
        walk(left[static_cast<std::size_t>(line)], line, from, to);
        grow(left, line, to);
        const std::size_t tail = chain_.size();
        grow(left, line, from);
        if (chain_.size() > tail) {
            // The start's runs were walked away from the chain: reversed, they lead into it.
            std::reverse(chain_.begin() + static_cast<std::ptrdiff_t>(tail), chain_.end());
            std::rotate(chain_.begin(), chain_.begin() + static_cast<std::ptrdiff_t>(tail), chain_.end());
        }
    }

    // Adds runs to the chain from the end at (line, end) while one joins it.
    template <typename lines_bits>
    void grow(lines_bits& left, int line, int end) {
        while (join(left, line, end, 1) || join(left, line, end, -1)) {
        }
    }

    bool columns_ = false, cut_short_ = false;
    chain_shortcuts* shortcuts_in_ = nullptr;
    // The pixels of the runs not chained yet (left without an initialiser,
    // so only the lines used are ever written: a thread's storage starts empty).
    std::array<pixel_set::row_bits, sci_rows> rows_left_;
    std::array<pixel_set::column_bits, sci_columns> columns_left_;
    chain chain_;
    chain_shortcuts shortcuts_;
};

thread_local run_chainer chainer;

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
    bool columns_encoded = false;
    if (!rows_only && least.columns < least.rows && least.columns <= budget) {
        // Where the columns' chains may well be smaller, they come first:
        // smaller than the rows' chains can be, they are taken without those.
        const std::size_t rows_at_least = least_chains_along_rows(pixels);
        if (least.columns < rows_at_least) {
            chainer.encode(pixels, true, true, by_columns);
            columns_encoded = true;
            if (by_columns.size() < rows_at_least && by_columns.size() <= budget) {
                out.assign(by_columns.begin(), by_columns.end());
                return true;
            }
        }
    }
    bool rows_fit = false;
    if (least.rows <= budget) {
        chainer.encode(pixels, false, !rows_only, by_rows);
        rows_fit = by_rows.size() <= budget;
    }
    const std::size_t columns_limit = rows_fit ? by_rows.size() - 1 : budget;
    if (!rows_only && least.columns <= columns_limit) {
        if (!columns_encoded) chainer.encode(pixels, true, true, by_columns);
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
