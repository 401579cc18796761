#include "translate/exact_lines.h"

#include <algorithm>
#include <cstdlib>

#include "draw/line.h"

namespace tessik::exact {

namespace {

// The AGI pixels of the lines through the points, in the order drawn.
void agi_pixels(std::span<const draw::agi_point> points, std::vector<point>& pixels) {
    pixels.clear();
    pixels.push_back({points[0].x, points[0].y});
    for (std::size_t i = 1; i < points.size(); ++i) {
        bool first = true;
        draw::draw_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, [&](int x, int y) {
            if (!first) pixels.push_back({x, y});
            first = false;
        });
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
    // How far along a line is looked for beyond the end of the run: the cost
    // of a piece is at most this many tries.
    static constexpr std::size_t look_ahead = 48;

    polyline_follower(const std::vector<point>& agi, const pixel_set& allowed, pixel_set& covered)
        : agi_(agi), allowed_(allowed), covered_(covered) {}

    void follow(std::vector<std::uint8_t>& out) {
        const std::size_t last = agi_.size() - 1;
        std::size_t k = 0;
        while (k < last) {
            const int side = uncovered_side(k);
            if (side < 0) {
                ++k;
                continue;
            }
            const std::size_t start = k;
            polyline_.assign(1, sci(k, side));
            while (k < last) {
                const std::size_t step = farthest(k);
                if (step == 0) break;
                k += step;
            }
            if (polyline_.size() >= 2) {
                for (std::size_t i = 1; i < polyline_.size(); ++i) cover(polyline_[i - 1], polyline_[i]);
                append_polyline(out, polyline_);
            } else {
                ++k;
            }
            if (k >= last && sweeps_ < 2) {  // once more from the start, for the halves still uncovered
                ++sweeps_;
                k = 0;
            }
            (void)start;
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
        draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) { return inside = allowed_.has(x, y); });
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
    // many AGI pixels on it ends (0 when not even the next one fits): the whole
    // rest, or else the farthest of the next look_ahead pixels.
    std::size_t farthest(std::size_t k) {
        const std::size_t rest = agi_.size() - 1 - k;
        point end{};
        for (std::size_t step = rest; step >= 1; --step) {
            if (end_at(k, step, end)) {
                polyline_.push_back(end);
                return step;
            }
            if (step == rest) step = std::min(rest, look_ahead + 1);
        }
        return 0;
    }

    void cover(point from, point to) {
        draw::draw_line(from.x, from.y, to.x, to.y, [&](int x, int y) { covered_.add(x, y); });
    }

    const std::vector<point>& agi_;
    const pixel_set& allowed_;
    pixel_set& covered_;
    std::vector<point> polyline_;
    int sweeps_ = 0;
};

}  // namespace

std::vector<std::uint8_t> line_proposal(std::span<const draw::agi_point> points, pixel_set& allowed,
                                        pixel_set& covered) {
    std::vector<std::uint8_t> out;
    if (points.size() < 2) return out;
    static thread_local std::vector<point> agi;
    agi_pixels(points, agi);
    allowed.clear();
    for (const point& p : agi) {
        allowed.add(2 * p.x, p.y);
        allowed.add(2 * p.x + 1, p.y);
    }
    covered.clear();
    polyline_follower(agi, allowed, covered).follow(out);
    return out;
}

}  // namespace tessik::exact
