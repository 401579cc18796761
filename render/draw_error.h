// How a drawing stops before the end of a picture: what went wrong and where.
#pragma once

#include <cstddef>
#include <string>

namespace tessik::render {

// A picture the drawing cannot read further. The screens keep every pixel drawn
// before the stop. The message names the offset too, so it reads on its own.
struct draw_error {
    std::string message;
    std::size_t offset;  // of the byte that could not be read, or where a missing one was due
};

// "what at byte offset N", the one form every stop takes.
draw_error make_draw_error(const std::string& what, std::size_t offset);

}  // namespace tessik::render
