// How a drawing stops before the end of a picture: what went wrong and where.
#pragma once

#include <cstddef>
#include <string>

namespace tessik::draw {

// A picture the drawing cannot read further. The screens keep every pixel drawn
// before the stop.
struct draw_error {
    std::string message;
    std::size_t offset;  // of the byte that could not be read, or where a missing one was due
};

}  // namespace tessik::draw
