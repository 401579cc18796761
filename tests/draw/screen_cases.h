// Expected screens written as the pixels that differ from a blank picture: each
// paint sets one screen to one value over a rectangle, later paints over earlier.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tessik::test {

enum class screen { visual, priority, control };

struct paint {
    screen on;
    int value;
    int x0, x1, y0, y1;  // inclusive
};

// One pixel, a row run, a column run, or a rectangle.
inline paint at(screen on, int value, int x, int y) { return {on, value, x, x, y, y}; }
inline paint row(screen on, int value, int y, int x0, int x1) { return {on, value, x0, x1, y, y}; }
inline paint column(screen on, int value, int x, int y0, int y1) { return {on, value, x, x, y0, y1}; }
inline paint box(screen on, int value, int x0, int x1, int y0, int y1) { return {on, value, x0, x1, y0, y1}; }

// Paints `paints` of one screen onto `pixels` (width w).
template <typename Pixels>
void apply(Pixels& pixels, int width, screen which, const std::vector<paint>& paints) {
    for (const paint& p : paints) {
        if (p.on != which) continue;
        for (int y = p.y0; y <= p.y1; ++y)
            for (int x = p.x0; x <= p.x1; ++x) pixels[y * width + x] = static_cast<std::uint8_t>(p.value);
    }
}

// Equal, or the first differing pixels as "(x,y) is v, expected e".
template <typename Pixels>
testing::AssertionResult same_pixels(const Pixels& got, const Pixels& expected, int width) {
    std::ostringstream out;
    int differing = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == expected[i]) continue;
        if (++differing <= 12)
            out << " (" << i % width << "," << i / width << ") is " << int(got[i]) << ", expected " << int(expected[i])
                << ";";
    }
    if (differing == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ:" << out.str();
}

}  // namespace tessik::test
