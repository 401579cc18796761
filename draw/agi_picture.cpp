// The AGI reading rules: every coordinate, step and texture byte is tested and a
// code there ends the list; coordinates are clamped as they are read; bytes that
// are no code at a code position, and the codes FB to FE, are skipped one by one.
#include "draw/agi_picture.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "draw/flood.h"
#include "draw/line.h"
#include "draw/textures.h"
#include "streams/agi_commands.h"
#include "streams/codes.h"

namespace tessik::draw {

namespace {

constexpr int agi_pixels = agi_width * agi_height;
constexpr int last_x = agi_width - 1, last_y = agi_height - 1;
constexpr std::uint8_t colour_mask = 0x0F;
// Pen plots are placed on a grid of twice the columns, so a pen of odd size centres.
constexpr int plot_grid_width = 2 * agi_width;

agi_point clamped(int x, int y) { return {x > last_x ? last_x : x, y > last_y ? last_y : y}; }

// A relative step: bits 6..4 the x distance, bit 7 its sign; bits 2..0 the y
// distance, bit 3 its sign. The sums wrap at 8 bits and are then clamped, so a
// step past the left or top border lands on the last column or row.
agi_point stepped(agi_point from, std::uint8_t step) {
    const int dx = (step >> 4) & 7, dy = step & 7;
    const int x = (from.x + ((step & 0x80) ? -dx : dx)) & 0xFF;
    const int y = (from.y + ((step & 0x08) ? -dy : dy)) & 0xFF;
    return clamped(x, y);
}

std::string hex_byte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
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

// The next list byte; nothing when it is a code (left for the code loop) or the data has ended.
std::optional<std::uint8_t> agi_drawing::list_byte() {
    if (next_ == picture_.size() || picture_[next_] >= first_code) return std::nullopt;
    return picture_[next_++];
}

// The untested byte of F0, F2 and F9.
std::optional<std::uint8_t> agi_drawing::operand() {
    if (next_ == picture_.size()) {
        cut_short(("code " + hex_byte(command_.code) + " has no operand").c_str());
        return std::nullopt;
    }
    return picture_[next_++];
}

// x then y, both tested and clamped. An x whose y turns out to be a code is dropped.
std::optional<agi_point> agi_drawing::point() {
    const auto x = list_byte();
    if (!x) return std::nullopt;
    const auto y = list_byte();
    if (!y) {
        if (next_ == picture_.size()) cut_short("a point has its x but no y");
        return std::nullopt;
    }
    return clamped(*x, *y);
}

void agi_drawing::cut_short(const char* what) {
    error_ = draw_error{std::string("picture data cut short: ") + what, next_};
}

// Adds the pixels first..last of one row to the changed pixels.
inline void agi_drawing::note_changed(int first, int last) {
    changed_count_ += static_cast<std::size_t>(last - first + 1);
    if (!changed_.empty() && changed_.back().last + 1 == first && first % agi_width != 0)
        changed_.back().last = last;
    else
        changed_.push_back({first, last});
}

// `with` is the state, copied once for a whole line or plot (the screens' writes cannot change it).
inline void agi_drawing::plot(const agi_state& with, int x, int y) {
    const int i = y * agi_width + x;
    if ((!with.visual_on || screens_.visual[i] == with.visual_colour) &&
        (!with.priority_on || screens_.priority[i] == with.priority_colour))
        return;  // it holds what it would get
    note_changed(i, i);
    if (with.visual_on) screens_.visual[i] = with.visual_colour;
    if (with.priority_on) screens_.priority[i] = with.priority_colour;
}

// A fill's run, the pixels first..last of one row, plotted as plot() would:
// every pixel of it changes, as the fill writes another value than the
// fillable one its key screen holds there.
void agi_drawing::plot_run(int first, int last) {
    note_changed(first, last);
    if (state_.visual_on) std::fill(&screens_.visual[first], &screens_.visual[last] + 1, state_.visual_colour);
    if (state_.priority_on) std::fill(&screens_.priority[first], &screens_.priority[last] + 1, state_.priority_colour);
}


void agi_drawing::start_at(agi_point start) {
    current_ = start;
    plot(state_, start.x, start.y);
    command_.points.push_back(start);
}

void agi_drawing::line_to(agi_point to) {
    const agi_state with = state_;
    draw_line(current_.x, current_.y, to.x, to.y, [&](int x, int y) { plot(with, x, y); });
    current_ = to;
    command_.points.push_back(to);
}

// F0 c, F2 p, F9 P: one untested byte; colours keep their low nibble.
void agi_drawing::colour_code() {
    const auto value = operand();
    if (!value) return;
    command_.operand = *value;
    switch (command_.code) {
    case agi::visual_colour:
        state_.visual_colour = *value & colour_mask;
        state_.visual_on = true;
        break;
    case agi::priority_colour:
        state_.priority_colour = *value & colour_mask;
        state_.priority_on = true;
        break;
    default:
        state_.pen = *value;
        break;
    }
}

// The start point of a line run, plotted; false when there is none (a code
// byte instead, or the end of the data, which cuts the picture short).
bool agi_drawing::start_run() {
    const auto start = point();
    if (!start) {
        if (!error_ && next_ == picture_.size()) cut_short("a line run has no start point");
        return false;
    }
    start_at(*start);
    return true;
}

// F4, F5: a start point, then single values moving y and x by turns (F5 x first).
void agi_drawing::corner_run(bool x_first) {
    if (!start_run()) return;
    for (bool x_next = x_first;; x_next = !x_next) {
        const auto value = list_byte();
        if (!value) return;
        line_to(x_next ? clamped(*value, current_.y) : clamped(current_.x, *value));
    }
}

// F6: a start point, plotted even alone, then a line to each further point.
void agi_drawing::absolute_lines() {
    if (!start_run()) return;
    while (const auto to = point()) line_to(*to);
}

// F7: a start point, then one step byte per line.
void agi_drawing::relative_lines() {
    if (!start_run()) return;
    while (const auto step = list_byte()) line_to(stepped(current_, *step));
}

// F8: a fill from each seed.
void agi_drawing::fills() {
    while (const auto seed = point()) {
        command_.points.push_back(*seed);
        const std::size_t before = changed_count_;
        fill(*seed);
        if (changed_count_ > before) command_.filling_seeds.push_back(*seed);
    }
}

// FA: a plot at each point, each with its own texture byte first while the pen is textured.
void agi_drawing::pen_plots() {
    const bool textured = state_.pen & agi::pen_textured;
    for (;;) {
        std::uint8_t texture = 0;
        if (textured) {
            const auto t = list_byte();
            if (!t) return;
            texture = *t;
        }
        const auto at = point();
        if (!at) {
            if (textured && !error_ && next_ == picture_.size()) cut_short("a pen plot has its texture but no point");
            return;
        }
        command_.points.push_back(*at);
        if (textured) command_.textures.push_back(texture);
        pen_plot(*at, texture);
    }
}

// The 4-connected area of fillable pixels around the seed. Visual drawing decides
// by the visual screen alone (white is fillable), priority drawing alone by the
// priority screen (4 is fillable). A fill that would write the fillable value is
// skipped, so the written pixels mark themselves as visited. Filled a run of a
// row at a time: each run, then a seed for each fillable stretch beside it in
// the rows above and below.
void agi_drawing::fill(agi_point seed) {
    const bool by_visual = state_.visual_on;
    if (by_visual ? state_.visual_colour == agi_initial_visual
                  : !state_.priority_on || state_.priority_colour == agi_initial_priority)
        return;
    const std::uint8_t* key = by_visual ? screens_.visual.data() : screens_.priority.data();
    const std::uint8_t fillable = by_visual ? agi_initial_visual : agi_initial_priority;
    const auto open = [&](int i) { return key[i] == fillable; };
    const auto find = [&](bool wanted, int from, int to) { return first_where(key, fillable, wanted, from, to); };
    flood<agi_width, agi_height>(seed.y * agi_width + seed.x, fill_stack_, open, find,
                                 [&](int, int first, int last) { plot_run(first, last); });
}

// The pen's s + 1 columns by 2s + 1 rows, kept on the screen by clamps on the
// doubled grid. Those clamps let a pen of size 2 or more reach column 160; the
// interpreter writes its screen as one flat buffer, so that cell lands on column
// 0 of the next row, or past the last row, where it is lost.
agi_point pen_box_corner(agi_point at, int size) {
    int doubled = 2 * at.x - size;
    if (doubled < 0) doubled = 0;
    if (doubled > plot_grid_width - 2 * size) doubled = plot_grid_width - 2 * size;
    int top = at.y - size;
    if (top < 0) top = 0;
    if (top > last_y - 2 * size) top = last_y - 2 * size;
    return {doubled / 2, top};
}

void agi_drawing::pen_plot(agi_point at, std::uint8_t texture) {
    const int size = state_.pen & agi::pen_size_mask;
    const bool rectangle = state_.pen & agi::pen_rectangle;
    const bool textured = state_.pen & agi::pen_textured;
    const auto [left, top] = pen_box_corner(at, size);
    const agi_state with = state_;

    std::uint8_t generator = texture | 1;
    for (int row = 0; row <= 2 * size; ++row) {
        for (int column = 0; column <= size; ++column) {
            if (!rectangle && !agi_circle_cell(size, row, column)) continue;
            if (textured && !agi_texture_step(generator)) continue;
            const int i = (top + row) * agi_width + left + column;
            if (i < agi_pixels) plot(with, i % agi_width, i / agi_width);
        }
    }
}

const agi_command* agi_drawing::draw_next() {
    if (error_) return nullptr;
    // The interpreter skips the bytes at a code position that the conversion stops at.
    while (next_ < picture_.size() && agi::kind_of(picture_[next_]) == agi::code_kind::unknown) ++next_;
    if (next_ == picture_.size() || agi::kind_of(picture_[next_]) == agi::code_kind::end) return nullptr;

    // Each field set anew; the lists keep their room from command to command.
    command_.points.clear();
    command_.textures.clear();
    command_.filling_seeds.clear();
    command_.operand = 0;
    changed_.clear();
    changed_count_ = 0;
    command_.code = picture_[next_];
    command_.offset = next_++;
    switch (command_.code) {
    case agi::visual_colour:
    case agi::priority_colour:
    case agi::pen:
        colour_code();
        break;
    case agi::visual_off:
        state_.visual_on = false;
        break;
    case agi::priority_off:
        state_.priority_on = false;
        break;
    case agi::corner_run_y_first:
        corner_run(false);
        break;
    case agi::corner_run_x_first:
        corner_run(true);
        break;
    case agi::absolute_line_run:
        absolute_lines();
        break;
    case agi::relative_line_run:
        relative_lines();
        break;
    case agi::fill:
        fills();
        break;
    case agi::pen_plot:
        pen_plots();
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

}  // namespace tessik::draw
