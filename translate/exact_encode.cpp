#include "translate/exact_encode.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "streams/codes.h"
#include "streams/pic_writer.h"

namespace tessik::exact {

namespace {

struct point {
    int x, y;
};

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

// How many steps of at most `limits` a move along one axis needs.
int pieces(int change, int negative_limit, int positive_limit) {
    if (change == 0) return 0;
    const int limit = change < 0 ? negative_limit : positive_limit;
    return (std::abs(change) + limit - 1) / limit;
}

int steps_needed(point from, point to, const step_limits& limits) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    // Moves along one axis split into pieces on the same line; other moves in
    // a chain are single steps to a neighbour.
    const int n = std::max(pieces(dx, limits.left, limits.right), pieces(dy, limits.up, limits.down));
    return std::max(n, 1);
}

int steps_in(const chain& points, const step_limits& limits) {
    if (points.size() == 1) return 1;  // a lone pixel is a step of nothing
    int steps = 0;
    for (std::size_t i = 1; i < points.size(); ++i) steps += steps_needed(points[i - 1], points[i], limits);
    return steps;
}

void put_point(std::vector<std::uint8_t>& out, point p) { append_point(out, p.x, p.y); }

std::uint8_t short_step(int dx, int dy) {
    return static_cast<std::uint8_t>((dx < 0 ? 0x80 : 0) | std::abs(dx) << 4 | (dy < 0 ? 0x08 : 0) | std::abs(dy));
}

// Writes the moves from `from` to `to` as steps within `limits`.
template <typename put_step>
void put_steps(point from, point to, const step_limits& limits, put_step put) {
    const int n = steps_needed(from, to, limits);
    const int dx = to.x - from.x, dy = to.y - from.y;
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
    const int long_size = 1 + 3 * static_cast<int>(std::max<std::size_t>(points.size(), 2));
    const int medium_size = 4 + 2 * steps_in(points, medium_steps);
    const int short_size = 4 + steps_in(points, short_steps);
    const chain& p = points;
    if (short_size <= medium_size && short_size <= long_size) {
        out.push_back(sci::short_lines);
        put_point(out, p[0]);
        if (p.size() == 1) out.push_back(short_step(0, 0));
        for (std::size_t i = 1; i < p.size(); ++i)
            put_steps(p[i - 1], p[i], short_steps, [&](int dx, int dy) { out.push_back(short_step(dx, dy)); });
    } else if (medium_size <= long_size) {
        out.push_back(sci::medium_lines);
        put_point(out, p[0]);
        const auto medium = [&](int dx, int dy) {
            out.push_back(static_cast<std::uint8_t>((dy < 0 ? 0x80 : 0) | std::abs(dy)));
            out.push_back(static_cast<std::uint8_t>(dx));
        };
        if (p.size() == 1) medium(0, 0);
        for (std::size_t i = 1; i < p.size(); ++i) put_steps(p[i - 1], p[i], medium_steps, medium);
    } else {
        out.push_back(sci::long_lines);
        for (const point& q : p) put_point(out, q);
        if (p.size() == 1) put_point(out, p[0]);
    }
}

// A run of neighbouring pixels along one axis, by its two ends.
struct run {
    int from, to;
    bool used = false;
};

// Chains the runs of the set along rows (or, transposed, along columns).
class run_chainer {
public:
    run_chainer(const pixel_set& pixels, bool columns) : columns_(columns), lines_(columns ? sci_columns : sci_rows) {
        // Only the box that holds the pixels is scanned.
        const int first_line = columns ? pixels.left : pixels.top, last_line = columns ? pixels.right : pixels.bottom;
        const int first = columns ? pixels.top : pixels.left, last = columns ? pixels.bottom : pixels.right;
        for (int line = first_line; line <= last_line; ++line) {
            int start = -1;
            for (int i = first; i <= last + 1; ++i) {
                const bool on = i <= last && has(pixels, line, i);
                if (on && start < 0) start = i;
                if (!on && start >= 0) {
                    lines_[line].push_back({start, i - 1});
                    start = -1;
                }
            }
        }
    }

    std::vector<std::uint8_t> encode() {
        std::vector<std::uint8_t> out;
        for (int line = 0; line < static_cast<int>(lines_.size()); ++line)
            for (run& r : lines_[line])
                if (!r.used) put_chain(out, chain_from(line, r));
        return out;
    }

private:
    bool has(const pixel_set& pixels, int line, int i) const {
        return columns_ ? pixels.has(line, i) : pixels.has(i, line);
    }
    point at(int line, int i) const { return columns_ ? point{line, i} : point{i, line}; }

    void walk(chain& points, int line, run& r, bool forward) {
        r.used = true;
        points.push_back(at(line, forward ? r.from : r.to));
        if (r.from != r.to) points.push_back(at(line, forward ? r.to : r.from));
    }

    // Follows neighbouring runs on the next or the previous line while one
    // starts or ends beside the chain's end.
    chain chain_from(int line, run& first) {
        chain points;
        walk(points, line, first, true);
        int end = first.to;
        for (bool joined = true; joined;) {
            joined = false;
            for (const int next : {line + 1, line - 1}) {
                if (next < 0 || next >= static_cast<int>(lines_.size())) continue;
                for (run& r : lines_[next]) {
                    if (r.used || r.to < end - 1 || r.from > end + 1) continue;
                    const bool forward = std::abs(r.from - end) <= 1;
                    if (!forward && std::abs(r.to - end) > 1) continue;
                    walk(points, next, r, forward);
                    end = forward ? r.to : r.from;
                    line = next;
                    joined = true;
                    break;
                }
                if (joined) break;
            }
        }
        return points;
    }

    bool columns_;
    std::vector<std::vector<run>> lines_;
};

}  // namespace

void append_point(std::vector<std::uint8_t>& out, int x, int y) {
    std::uint8_t bytes[pic_writer::point_size];
    pic_writer::point_at(bytes, x, y);
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

std::vector<std::uint8_t> encode_as_lines(const pixel_set& pixels) {
    if (pixels.empty()) return {};
    std::vector<std::uint8_t> by_rows = run_chainer(pixels, false).encode();
    std::vector<std::uint8_t> by_columns = run_chainer(pixels, true).encode();
    return by_columns.size() < by_rows.size() ? by_columns : by_rows;
}

std::vector<std::uint8_t> encode_as_cells(const pixel_set& pixels, pixel_set& left_over, pixel_set& cells) {
    // Away from the right edge, where the interpreter would move a pattern left.
    constexpr int last_cell_column = sci_columns - 3;
    for (int y = pixels.top; y <= pixels.bottom; ++y) {
        for (int x = pixels.left; x <= pixels.right;) {
            if (!pixels.has(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (pixels.has(end + 1, y)) ++end;
            if (end == x + 1 && x <= last_cell_column) {
                cells.add(x, y);
            } else {
                for (int i = x; i <= end; ++i) left_over.add(i, y);
            }
            x = end + 1;
        }
    }
    std::vector<std::uint8_t> out;
    if (cells.empty()) return out;
    // Short-pattern runs: each cell a step of at most 6 left, 7 right, 7 up or down from the last.
    const auto take = [&](int x, int y) { cells.on[y * sci_columns + x] = 0; };
    for (int y = cells.top; y <= cells.bottom; ++y) {
        for (int x = cells.left; x <= cells.right; ++x) {
            if (!cells.has(x, y)) continue;
            out.push_back(sci::short_patterns);
            put_point(out, {x, y});
            take(x, y);
            point here{x, y};
            for (;;) {
                point best{-1, -1};
                int best_distance = 1 << 30;
                for (int dy = -short_steps.up; dy <= short_steps.down; ++dy) {
                    for (int dx = -short_steps.left; dx <= short_steps.right; ++dx) {
                        if (!cells.has(here.x + dx, here.y + dy)) continue;
                        const int distance = std::abs(dx) + 2 * std::abs(dy);
                        if (distance < best_distance) {
                            best_distance = distance;
                            best = {here.x + dx, here.y + dy};
                        }
                    }
                }
                if (best.x < 0) break;
                out.push_back(short_step(best.x - here.x, best.y - here.y));
                take(best.x, best.y);
                here = best;
            }
        }
    }
    cells.clear();
    return out;
}

}  // namespace tessik::exact
