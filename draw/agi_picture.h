// Drawing an AGI picture as the AGI interpreter draws it: a visual and a
// priority screen of 160x168, one command at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "draw/draw_error.h"

namespace tessik::draw {

inline constexpr int agi_width = 160, agi_height = 168;
inline constexpr std::uint8_t agi_initial_visual = 15;   // white
inline constexpr std::uint8_t agi_initial_priority = 4;  // the priority nothing has drawn

struct agi_screens {  // row-major, index y * agi_width + x
    std::array<std::uint8_t, agi_width * agi_height> visual;    // starts all 15
    std::array<std::uint8_t, agi_width * agi_height> priority;  // starts all 4
};

// Both screens as a picture finds them.
agi_screens blank_agi_screens();

struct agi_point {
    int x, y;
    friend bool operator==(const agi_point&, const agi_point&) = default;
};

// The top left cell of the box a pen of `size` plots at `at` (s + 1 columns
// by 2s + 1 rows), placed as the interpreter places it: on the doubled grid,
// kept inside the screen, but for a last column that can be 160 for s >= 2.
agi_point pen_box_corner(agi_point at, int size);

// One command as the AGI interpreter reads it (coordinates already clamped as read).
struct agi_command {
    std::uint8_t code = 0;          // F0..FA (or FF at the end)
    std::size_t offset = 0;         // offset of the code byte in the picture
    std::size_t end = 0;            // offset just past the command's last byte
    std::uint8_t operand = 0;       // the byte of F0, F2, F9
    std::vector<agi_point> points;  // F4..F7: every position the run visits, start first; F8: seeds; FA: plots
    std::vector<std::uint8_t> textures;  // FA with a textured pen: one texture byte per plot
    std::vector<agi_point> filling_seeds;  // F8: the seeds whose fill changed a pixel, in order
};

struct agi_state {
    bool visual_on = false;
    std::uint8_t visual_colour = agi_initial_visual;
    bool priority_on = false;
    std::uint8_t priority_colour = agi_initial_priority;
    std::uint8_t pen = 0;  // size 0, circle, solid
};

class agi_drawing {
public:
    explicit agi_drawing(std::span<const std::uint8_t> picture);
    // Reads the next command (skipping what the interpreter skips) and draws it. Returns nullptr at the
    // end of the picture (end code or end of data); the pointer stays valid until the next call.
    // A command cut short by the end of the data is drawn as far as it was read and returned; error()
    // then tells where, and the next call returns nullptr.
    const agi_command* draw_next();
    const agi_screens& screens() const { return screens_; }
    const agi_state& state() const { return state_; }  // the state after the last command drawn
    const std::optional<draw_error>& error() const { return error_; }
    // The pixels the last command changed on either screen, each once, in the order drawn, as runs
    // along rows: a run goes on while each pixel drawn is the next one along its row. A command
    // draws in one set of colours, so no pixel changes back within it.
    struct pixel_run {
        int first, last;  // indices y * agi_width + x, in one row
    };
    const std::vector<pixel_run>& changed() const { return changed_; }

private:
    // Reading: every list byte is tested, and a code there ends the list unread.
    std::optional<std::uint8_t> list_byte();
    std::optional<std::uint8_t> operand();
    std::optional<agi_point> point();
    void cut_short(const char* what);

    // One function per code family; each reads its operands and draws them.
    void colour_code();
    void corner_run(bool x_first);
    void absolute_lines();
    void relative_lines();
    void fills();
    void pen_plots();

    void plot(const agi_state& with, int x, int y);
    void plot_run(int first, int last);
    void note_changed(int first, int last);
    void start_at(agi_point start);
    bool start_run();
    void line_to(agi_point to);
    void fill(agi_point seed);
    void pen_plot(agi_point at, std::uint8_t texture);

    std::span<const std::uint8_t> picture_;
    std::size_t next_ = 0;
    agi_screens screens_;
    agi_state state_;
    agi_command command_;
    agi_point current_{0, 0};
    std::optional<draw_error> error_;
    std::vector<int> fill_stack_;
    std::vector<pixel_run> changed_;
    std::size_t changed_count_ = 0;  // the pixels in changed_
};

// Draws a whole picture; returns an error (message with the byte offset) or nothing.
std::optional<draw_error> draw_agi_picture(std::span<const std::uint8_t> picture, agi_screens& screens);

}  // namespace tessik::draw
