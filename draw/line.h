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
    int x = x1, y = y1;
    if (!put(x, y)) return;
    // The major axis moves every step; the minor one starts half a step in, so
    // the line moves to its next row (or column) halfway along each stretch.
    // Straight lines fall out of the same loops: their minor delta is 0.
    if (dx >= dy) {
        for (int i = 0, e = dx / 2; i < dx; ++i) {
            e += dy;
            if (e >= dx) {
                e -= dx;
                y += sy;
            }
            x += sx;
            if (!put(x, y)) return;
        }
    } else {
        for (int i = 0, e = dy / 2; i < dy; ++i) {
            y += sy;
            e += dx;
            if (e >= dy) {
                e -= dy;
                x += sx;
            }
            if (!put(x, y)) return;
        }
    }
}

}  // namespace tessik::draw
