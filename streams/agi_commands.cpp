#include "streams/agi_commands.h"

#include <algorithm>

namespace tessik::agi {

namespace {

constexpr std::size_t start_point = 2;    // a line run's x and y, both untested
constexpr std::size_t point = 2;          // x tested, y not
constexpr std::size_t textured_plot = 3;  // the texture tested, x and y not

}  // namespace

bool command_scanner::cut_short() {
    // A read at the end does not move: the missing byte is due at the end.
    stop_ = picture_stop(stop_kind::cut_short, picture_.size(), 0);
    at_ = picture_.size();
    return false;
}

bool command_scanner::list(std::size_t from, std::size_t stride) {
    std::size_t i = from;
    while (i < picture_.size() && picture_[i] < first_code) {
        if (picture_.size() - i < stride) return cut_short();
        i += stride;
    }
    at_ = i;
    return true;
}

bool command_scanner::next() {
    if (stop_ || at_ >= picture_.size()) return false;
    const std::uint8_t code = picture_[at_];
    const std::size_t after = at_ + 1;
    // The one-byte operand of F0, F2 and F9 is untested, and read as 0xFF at the end.
    const auto operand = [&] { return after < picture_.size() ? picture_[after] : std::uint8_t{0xFF}; };
    switch (code) {
    case visual_colour:
    case priority_colour:
        at_ = std::min(after + 1, picture_.size());
        return true;
    case pen:
        pen_ = operand();
        at_ = std::min(after + 1, picture_.size());
        return true;
    case visual_off:
    case priority_off:
        at_ = after;
        return true;
    case corner_run_y_first:
    case corner_run_x_first:
    case relative_line_run:
        if (picture_.size() - after < start_point) return cut_short();
        return list(after + start_point, 1);
    case absolute_line_run:
        if (picture_.size() - after < start_point) return cut_short();
        return list(after + start_point, point);
    case fill:
        return list(after, point);
    case pen_plot:
        return list(after, (pen_ & pen_textured) != 0 ? textured_plot : point);
    case end:
        return false;
    default:
        stop_ = picture_stop(stop_kind::unknown_code, at_, code);
        return false;
    }
}

std::optional<picture_stop> conversion_stop(std::span<const std::uint8_t> picture) {
    command_scanner scanner(picture);
    while (scanner.next()) {
    }
    return scanner.stop();
}

}  // namespace tessik::agi
