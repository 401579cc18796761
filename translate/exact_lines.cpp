#include "translate/exact_lines.h"

#include <algorithm>
#include <cstdlib>

#include "draw/line.h"

namespace tessik::exact {

namespace {

// Whether the set holds (x, y), a pixel on the screen: as a line between two
// pixels on it is, so the line's pixels need no bounds test.
bool holds(const pixel_set& pixels, int x, int y) { return ((pixels.rows[y][x >> 6] >> (x & 63)) & 1) != 0; }

// A stretch of the AGI pixels: lines drawn one after another.
struct path {
    std::size_t first, last;  // indices into the pixels
};

// The AGI pixels of the lines through the points, in the order drawn, where
// each line ends among them, and the paths they make; their doubled pixels
// are added to `allowed`. A line that draws only pixels an earlier line of the
// command drew changes nothing: it is left out, and the path breaks there.
void agi_pixels(std::span<const draw::agi_point> points, std::vector<point>& pixels, std::vector<std::size_t>& ends,
                std::vector<path>& paths, pixel_set& allowed, bool leave_steep) {
    pixels.clear();
    ends.clear();
    paths.clear();
    const auto allow = [&](point p) { allowed.add_pair(2 * p.x, p.y); };
    bool open = false;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const draw::agi_point from = points[i - 1], to = points[i];
        if (leave_steep && is_steep(from, to)) {
            // Left out, but its pixels are the command's: lines may pass over them.
            draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) { allow({x, y}); });
            open = false;
            continue;
        }
        bool drawn_before = true;
        draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) { return drawn_before = holds(allowed, 2 * x, y); });
        if (drawn_before && !pixels.empty()) {
            open = false;
            continue;
        }
        if (!open) {
            paths.push_back({pixels.size(), pixels.size()});
            pixels.push_back({from.x, from.y});
            allow(pixels.back());
            open = true;
        }
        bool first = true;
        draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) {
            if (!first) {
                pixels.push_back({x, y});
                allow(pixels.back());
            }
            first = false;
        });
        ends.push_back(pixels.size() - 1);
        paths.back().last = pixels.size() - 1;
    }
}

// Polylines along the AGI pixels through their doubled pixels. Each line
// reaches as far along as SCI's rasteriser keeps to the allowed pixels, and
// ends on the outer pixel of its last AGI pixel (the right one when moving
// right), or on the other where only that fits. Pixels `covered` (drawn by
// earlier polylines) need no second line: a polyline starts only at an AGI
// pixel with an uncovered half, on that half.
class polyline_follower {
public:
    // How many steps beyond the longest line found by halving are tried too.
    static constexpr std::size_t tries = 8;
    // The fewest new pixels a polyline must draw for every two of its bytes
    // (chains through the changed pixels draw about 2.6 a byte).
    static constexpr int least_pixels_per_2_bytes = 5;

    polyline_follower(const std::vector<point>& agi, path along, const std::vector<std::size_t>& ends,
                      const pixel_set& allowed, pixel_set& covered)
        : agi_(agi), path_(along), ends_(ends), allowed_(allowed), covered_(covered) {}

    // One sweep along the AGI pixels, starting a polyline at each pixel with
    // an uncovered half. The halves it leaves go to the mends: a second sweep
    // for them took more bytes than the mends' chains, and time.
    void follow(std::vector<std::uint8_t>& out) {
        const std::size_t last = path_.last;
        for (std::size_t k = path_.first; k < last;) {
            const int side = uncovered_side(k);
            if (side < 0) {
                ++k;
                continue;
            }
            polyline_.assign(1, sci(k, side));
            const std::size_t start = k;
            while (k < last) {
                const std::size_t step = farthest(k);
                if (step == 0) break;
                k += step;
            }
            if (k == start) {
                ++k;
                continue;
            }
            int newly = 0;
            for (std::size_t i = 1; i < polyline_.size(); ++i) newly += cover(polyline_[i - 1], polyline_[i]);
            const std::size_t before = out.size();
            append_polyline(out, polyline_);
            // A polyline that draws few pixels for its bytes is left to
            // the mends, whose chains take it in with its neighbours.
            if (2 * newly < least_pixels_per_2_bytes * static_cast<int>(out.size() - before)) out.resize(before);
        }
    }

private:
    point sci(std::size_t k, int side) const { return {2 * agi_[k].x + side, agi_[k].y}; }

    int uncovered_side(std::size_t k) const {
        if (!covered_.has(2 * agi_[k].x, agi_[k].y)) return 0;
        if (!covered_.has(2 * agi_[k].x + 1, agi_[k].y)) return 1;
        return -1;
    }

    bool fits(point from, point to) const {
        bool inside = true;
        draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) { return inside = holds(allowed_, x, y); });
        return inside;
    }

    // The end of a line `step` AGI pixels on that fits, outer half first; or none.
    bool end_at(std::size_t k, std::size_t step, point& end) const {
        const point from = polyline_.back();
        const int outer = agi_[k + step].x > agi_[k].x ? 1 : agi_[k + step].x < agi_[k].x ? 0 : from.x & 1;
        for (const int side : {outer, 1 - outer}) {
            const point to = sci(k + step, side);
            if (to == from || !fits(from, to)) continue;
            end = to;
            return true;
        }
        return false;
    }

    // Adds the longest line it finds from the polyline's end, and returns how
    // many AGI pixels on it ends (0 when not even the next one fits): to the
    // end of the AGI line it is on if that fits, else the farthest it finds:
    // a few tries, each as long as the line, so that the cost follows the
    // pixels covered.
    std::size_t farthest(std::size_t k) {
        const std::size_t rest = path_.last - k;
        point end{};
        const std::size_t line_end = *std::upper_bound(ends_.begin(), ends_.end(), k);
        if (end_at(k, line_end - k, end)) {
            polyline_.push_back(end);
            return line_end - k;
        }
        // Steps doubled while they fit, then halved back between the last that
        // fitted and the first that did not, then a few more beyond.
        std::size_t good = 0, bad = rest + 1;
        point good_end{};
        for (std::size_t step = 1; step <= rest; step *= 2) {
            if (!end_at(k, step, end)) {
                bad = step;
                break;
            }
            good = step;
            good_end = end;
        }
        if (good == 0) return 0;
        while (bad - good > 1) {
            const std::size_t middle = (good + bad) / 2;
            if (end_at(k, middle, end)) {
                good = middle;
                good_end = end;
            } else {
                bad = middle;
            }
        }
        for (std::size_t step = good + 2; step <= rest && step <= good + tries; ++step) {
            if (end_at(k, step, end)) {
                good = step;
                good_end = end;
            }
        }
        if (good > 0) polyline_.push_back(good_end);
        return good;
    }

    // Covers the line's pixels; returns how many were not covered before.
    int cover(point from, point to) {
        int newly = 0;
        draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) {
            newly += !holds(covered_, x, y);
            covered_.add(x, y);
        });
        return newly;
    }

    const std::vector<point>& agi_;
    path path_;
    const std::vector<std::size_t>& ends_;
    const pixel_set& allowed_;
    pixel_set& covered_;
    std::vector<point> polyline_;
};

// Appends the walks down the columns of one steep AGI line.
void append_walks(std::vector<std::uint8_t>& out, draw::agi_point from, draw::agi_point to) {
    struct column {
        int x, top, bottom;  // top: the row the line enters it at
    };
    static thread_local std::vector<column> columns;
    static thread_local std::vector<point> walk;
    columns.clear();
    walk.clear();
    draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) {
        if (columns.empty() || columns.back().x != x) columns.push_back({x, y, y});
        else columns.back().bottom = y;
    });
    // From the first column of walked_rows rows or more to the last: a column
    // between them costs less walked than as a new command and pairs after it.
    const auto tall = [](const column& c) { return std::abs(c.bottom - c.top) + 1 >= walked_rows; };
    const auto first_tall = std::find_if(columns.begin(), columns.end(), tall);
    if (first_tall == columns.end()) return;
    const auto last_tall = std::find_if(columns.rbegin(), columns.rend(), tall).base();
    // Moving right, a column is walked from its left half to its right one, so
    // that the walk goes on to the next column's left half, a diagonal step.
    const int first = to.x < from.x ? 1 : 0;
    for (auto c = first_tall; c != last_tall; ++c) {
        const int x = 2 * c->x;
        for (const point p : {point{x + first, c->top}, {x + first, c->bottom}, {x + 1 - first, c->top},
                              {x + 1 - first, c->bottom}})
            if (walk.empty() || !(walk.back() == p)) walk.push_back(p);
    }
    append_polyline(out, walk);
}

}  // namespace

bool is_steep(draw::agi_point from, draw::agi_point to) { return std::abs(to.y - from.y) > std::abs(to.x - from.x); }

void append_steep_walks(std::vector<std::uint8_t>& out, std::span<const draw::agi_point> points) {
    for (std::size_t i = 1; i < points.size(); ++i)
        if (is_steep(points[i - 1], points[i])) append_walks(out, points[i - 1], points[i]);
}

std::vector<std::uint8_t> line_proposal(std::span<const draw::agi_point> points, pixel_set& allowed,
                                        pixel_set& covered, bool leave_steep) {
    std::vector<std::uint8_t> out;
    if (points.size() < 2) return out;
    static thread_local std::vector<point> agi;
    static thread_local std::vector<std::size_t> ends;
    static thread_local std::vector<path> paths;
    allowed.clear();
    agi_pixels(points, agi, ends, paths, allowed, leave_steep);
    covered.clear();
    for (const path& along : paths) polyline_follower(agi, along, ends, allowed, covered).follow(out);
    return out;
}

}  // namespace tessik::exact
