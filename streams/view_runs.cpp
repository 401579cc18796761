/*
 * Expands cel runs to one byte a pixel, and words the refusals for views over a limit without
 * comparing anything itself.
 */
#include "streams/view_runs.h"

#include <algorithm>

namespace tessik {

std::string too_many_pixels(std::size_t pixels, const view_limits& most) {
    return "the view's cels hold " + std::to_string(pixels) + " pixels, more than the " + std::to_string(most.pixels) +
           " a view is drawn with";
}

std::string too_many_cels(const view_limits& most) {
    return "the view names more than the " + std::to_string(most.cels) + " cels a view is drawn with";
}

std::vector<std::uint8_t> pixels_of(const cel_runs& runs, int width, int height) {
    std::vector<std::uint8_t> pixels;
    // Width and height only reserve room: the runs alone set the length, so counts of 3 and 2 give
    // 5 bytes whatever the width.
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (const pixel_run& run : runs) pixels.insert(pixels.end(), static_cast<std::size_t>(run.count), run.colour);
    return pixels;
}

}  // namespace tessik
