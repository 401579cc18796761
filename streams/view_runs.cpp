#include "streams/view_runs.h"

#include <algorithm>

namespace tessik {

std::vector<std::uint8_t> pixels_of(const cel_runs& runs, int width, int height) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (const pixel_run& run : runs) pixels.insert(pixels.end(), static_cast<std::size_t>(run.count), run.colour);
    return pixels;
}

}  // namespace tessik
