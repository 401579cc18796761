/*
 * Joins text and offset: "no operand" and 7 give "no operand at byte offset 7".
 */
#include "render/draw_error.h"

namespace tessik::render {

draw_error make_draw_error(const std::string& what, std::size_t offset) {
    return draw_error{what + " at byte offset " + std::to_string(offset), offset};
}

}  // namespace tessik::render
