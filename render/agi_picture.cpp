// The AGI reading rules: every coordinate, step and texture byte is tested, and a
// code byte there ends the command; coordinates are clamped to the screen as
// they are read; bytes that are not codes are skipped one at a time.
#include "render/agi_picture.h"

#include <cstdio>
#include <string>

#include "render/line.h"
#include "render/textures.h"
#include "streams/codes.h"

namespace tessik::render {

namespace {

constexpr int agi_pixels = agi_width * agi_height;
constexpr int last_x = agi_width - 1, last_y = agi_height - 1;
constexpr int no_byte = -1;

bool is_agi_code(std::uint8_t byte) {
    return (byte >= agi::visual_colour && byte <= agi::pen_plot) || byte == agi::end;
}

std::string code_name(std::uint8_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

agi_point clamped(int x, int y) { return {x > last_x ? last_x : x, y > last_y ? last_y : y}; }

// A relative step byte: bits 6..4 the x distance, bit 7 its sign; bits 2..0 the
// y distance, bit 3 its sign. The sums wrap at 8 bits before the clamp.
agi_point stepped(agi_point from, int step) {
    const int dx = (step >> 4) & 7, dy = step & 7;
    const int x = (from.x + ((step & 0x80) ? -dx : dx)) & 0xFF;
    const int y = (from.y + ((step & 0x08) ? -dy : dy)) & 0xFF;
    return clamped(x, y);
}

}  // namespace

agi_screens blank_agi_screens() {
    agi_screens screens;
    screens.visual.fill(agi_initial_visual);
    screens.priority.fill(agi_initial_priority);
    return screens;
}

agi_drawing::agi_drawing(std::span<const std::uint8_t> picture)
    : picture_(picture), screens_(blank_agi_screens()) {}

// The next list byte, or no_byte when it is a code (left unread) or the data has ended.
int agi_drawing::tested() {
    if (next_ == picture_.size() || picture_[next_] >= first_code) return no_byte;
    return picture_[next_++];
}

// The untested operand of a colour, priority or pen code.
int agi_drawing::operand() {
    if (next_ == picture_.size()) {
        error_ = draw_error{"picture data cut short: code " + code_name(command_.code) + " has no operand", next_};
        return no_byte;
    }
    return picture_[next_++];
}

// x then y, both tested. An x whose y is a code is dropped.
bool agi_drawing::read_point(agi_point& point) {
    const int x = tested();
    if (x == no_byte) return false;
    const int y = tested();
    if (y == no_byte) {
        if (next_ == picture_.size())
            error_ = draw_error{"picture data cut short: a point has its x but no y", next_};
        return false;
    }
    point = clamped(x, y);
    return true;
}

void agi_drawing::plot(int x, int y) {
    const int i = y * agi_width + x;
    if (state_.visual_on) screens_.visual[i] = state_.visual_colour;
    if (state_.priority_on) screens_.priority[i] = state_.priority_colour;
}

void agi_drawing::line_to(agi_point to) {
    draw_line(current_.x, current_.y, to.x, to.y, [this](int x, int y) { plot(x, y); });
    current_ = to;
    command_.points.push_back(to);
}

// F4, F5: a start point, then single values that move x and y by turns.
void agi_drawing::read_corner_run(bool x_first) {
    if (!read_point(current_)) return;
    plot(current_.x, current_.y);
    command_.points.push_back(current_);
    for (bool x_next = x_first;; x_next = !x_next) {
        const int value = tested();
        if (value == no_byte) return;
        line_to(x_next ? clamped(value, current_.y) : clamped(current_.x, value));
    }
}

// F6: a start point, then a line to each further point.
void agi_drawing::read_absolute_lines() {
    if (!read_point(current_)) return;
    plot(current_.x, current_.y);
    command_.points.push_back(current_);
    for (agi_point to; read_point(to);) line_to(to);
}

// F7: a start point, then one step byte per line.
void agi_drawing::read_relative_lines() {
    if (!read_point(current_)) return;
    plot(current_.x, current_.y);
    command_.points.push_back(current_);
    for (int step; (step = tested()) != no_byte;) line_to(stepped(current_, step));
}

void agi_drawing::read_fills() {
    for (agi_point seed; read_point(seed);) {
        command_.points.push_back(seed);
        fill(seed);
    }
}

// FA: one plot per point, each with its own texture byte first while the pen is textured.
void agi_drawing::read_pen_plots() {
    const bool textured = state_.pen & agi::pen_textured;
    for (;;) {
        int texture = 0;
        if (textured && (texture = tested()) == no_byte) return;
        agi_point at;
        if (!read_point(at)) return;
        command_.points.push_back(at);
        if (textured) command_.textures.push_back(static_cast<std::uint8_t>(texture));
        pen_plot(at, static_cast<std::uint8_t>(texture));
    }
}

// The 4-connected area around the seed. The written value never equals the
// fillable one (a white visual fill, or a priority fill in 4, is skipped), so
// the screen itself marks what was visited.
void agi_drawing::fill(agi_point seed) {
    const bool by_visual = state_.visual_on;
    if (by_visual ? state_.visual_colour == agi_initial_visual
                  : !state_.priority_on || state_.priority_colour == agi_initial_priority)
        return;
    auto& key = by_visual ? screens_.visual : screens_.priority;
    const std::uint8_t fillable = by_visual ? agi_initial_visual : agi_initial_priority;
    auto take = [&](int i) {
        if (key[i] != fillable) return;
        plot(i % agi_width, i / agi_width);
        fill_stack_.push_back(i);
    };
    fill_stack_.clear();
    take(seed.y * agi_width + seed.x);
    while (!fill_stack_.empty()) {
        const int i = fill_stack_.back();
        fill_stack_.pop_back();
        const int x = i % agi_width;
        if (x > 0) take(i - 1);
        if (x < last_x) take(i + 1);
        if (i >= agi_width) take(i - agi_width);
        if (i < agi_pixels - agi_width) take(i + agi_width);
    }
}

// The pen's s + 1 columns by 2s + 1 rows, kept on the screen by clamps made on a
// 320-column grid. That clamp lets a pen of size 2 or more reach column 160, which
// the interpreter's flat screen buffer puts at column 0 of the next row (or past
// the last row, where nothing shows).
void agi_drawing::pen_plot(agi_point at, std::uint8_t texture) {
    const int size = state_.pen & agi::pen_size_mask;
    const bool rectangle = state_.pen & agi::pen_rectangle;
    const bool textured = state_.pen & agi::pen_textured;
    int doubled = 2 * at.x - size;
    if (doubled < 0) doubled = 0;
    if (doubled > 2 * agi_width - 2 * size) doubled = 2 * agi_width - 2 * size;
    const int left = doubled / 2;
    int top = at.y - size;
    if (top < 0) top = 0;
    if (top > last_y - 2 * size) top = last_y - 2 * size;

    std::uint8_t generator = texture | 1;
    for (int row = 0; row <= 2 * size; ++row) {
        const std::string_view shape = agi_circle_row(size, row);
        for (int column = 0; column <= size; ++column) {
            if (!rectangle && shape[column] != '#') continue;
            if (textured && !agi_texture_step(generator)) continue;
            const int i = (top + row) * agi_width + left + column;
            if (i < agi_pixels) plot(i % agi_width, i / agi_width);
        }
    }
}

const agi_command* agi_drawing::draw_next() {
    if (error_) return nullptr;
    while (next_ < picture_.size() && !is_agi_code(picture_[next_])) ++next_;
    if (next_ == picture_.size() || picture_[next_] == agi::end) return nullptr;

    command_ = agi_command{};
    command_.code = picture_[next_];
    command_.offset = next_++;
    switch (command_.code) {
    case agi::visual_colour:
        if (const int colour = operand(); colour != no_byte) {
            command_.operand = static_cast<std::uint8_t>(colour);
            state_.visual_colour = colour & 0x0F;
            state_.visual_on = true;
        }
        break;
    case agi::visual_off:
        state_.visual_on = false;
        break;
    case agi::priority_colour:
        if (const int priority = operand(); priority != no_byte) {
            command_.operand = static_cast<std::uint8_t>(priority);
            state_.priority_colour = priority & 0x0F;
            state_.priority_on = true;
        }
        break;
    case agi::priority_off:
        state_.priority_on = false;
        break;
    case agi::corner_run_y_first:
        read_corner_run(false);
        break;
    case agi::corner_run_x_first:
        read_corner_run(true);
        break;
    case agi::absolute_line_run:
        read_absolute_lines();
        break;
    case agi::relative_line_run:
        read_relative_lines();
        break;
    case agi::fill:
        read_fills();
        break;
    case agi::pen:
        if (const int pen = operand(); pen != no_byte) command_.operand = state_.pen = static_cast<std::uint8_t>(pen);
        break;
    case agi::pen_plot:
        read_pen_plots();
        break;
    }
    command_.end = next_;
    return &command_;
}

std::optional<draw_error> draw_agi_picture(std::span<const std::uint8_t> picture, agi_screens& screens) {
    agi_drawing drawing(picture);
    while (drawing.draw_next() != nullptr) {
    }
    screens = drawing.screens();
    return drawing.error();
}

}  // namespace tessik::render
