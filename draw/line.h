// The line rasteriser both interpreters share. Its pixels depend on the
// direction of the line, so the endpoints are never swapped.
#pragma once

#include <cstdlib>
#include <type_traits>

namespace tessik::draw {

// Calls plot(x, y) for every pixel of the line from (x1, y1) to (x2, y2), start
// first and end last. The endpoints are already clipped by the caller. A plot
// that returns a bool stops the line when it returns false.
template <typename Plot>
void draw_line(int x1, int y1, int x2, int y2, Plot&& plot) {
    const auto put = [&](int x, int y) {
        if constexpr (std::is_same_v<decltype(plot(x, y)), bool>) return plot(x, y);
        else return plot(x, y), true;
    };
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const int n = dx >= dy ? dx : dy;
    // The minor axis starts half a step in, so the line moves to its next row
    // (or column) halfway along each stretch. Straight lines fall out of the
    // same loop: their minor delta is 0.
    int ex = dx >= dy ? 0 : dy / 2;
    int ey = dx >= dy ? dx / 2 : 0;
    int x = x1, y = y1;
    if (!put(x, y)) return;
    for (int i = 0; i < n; ++i) {
        ey += dy;
        if (ey >= n) {
            ey -= n;
            y += sy;
        }
        ex += dx;
        if (ex >= n) {
            ex -= n;
            x += sx;
        }
        if (!put(x, y)) return;
    }
}

}  // namespace tessik::draw
