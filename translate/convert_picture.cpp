#include "translate/convert_picture.h"

#include <algorithm>
#include <array>

#include "streams/agi_commands.h"
#include "streams/codes.h"
#include "translate/colour_codes.h"
#include "translate/fills_and_plots.h"
#include "translate/line_runs.h"
#include "translate/relative_lines.h"

namespace tessik {

namespace {

// Translators by command code (see agi::kind_of), from 0xF0.
constexpr std::array<translator, agi::pen_plot - first_code + 1> translators = {
    translate_visual_colour,       // F0
    translate_visual_off,          // F1
    translate_priority_colour,     // F2
    translate_priority_off,        // F3
    translate_corner_run_y_first,  // F4
    translate_corner_run_x_first,  // F5
    translate_absolute_line_run,   // F6
    translate_relative_line_run,   // F7
    translate_fill,                // F8
    translate_pen,                 // F9
    translate_pen_plot,            // FA
};

// Every command, counted from its code byte to the next code byte, becomes
// at most this many output bytes per input byte: a corner move becomes two
// points, and a line run of no points (3 bytes) becomes 16 with its dot. So
// the commands in the first room / 6 bytes of input fit in the room.
constexpr std::size_t most_out_per_in = 6;
// The room kept free after them: a point written in place is stored as a
// word over the byte after it.
constexpr std::size_t out_slack = 8;
// The room the code loop makes before translating in place, so that it
// translates many commands each time.
constexpr std::size_t least_room = 4096;

// The code byte that ends the list of the command at `code`, after its
// `operands` bytes.
template <std::size_t stride>
const std::uint8_t* list_after(const std::uint8_t* code, std::size_t operands) {
    return pic_reader::list_end<stride>(code + 1 + operands);
}

// Translates whole commands in place, from the read position on: each one
// whose bytes stand in the input buffer together with the code byte after
// them, while the output buffer has room for what it can become. Stops, with
// its code byte unread, at the first command that is not so, at the end code
// and at a byte without translation; the stream translators take it from there.
// Nearly every command of a picture is translated here: one read of each byte,
// no call, and the positions in registers.
void convert_buffered(pic_reader& in, pic_writer& out, conversion_state& state) {
    using namespace colour_codes;
    using line_runs::put_run;
    using line_runs::run_shape;
    const std::span<const std::uint8_t> input = in.buffered();
    const std::span<std::uint8_t> room = out.room();
    const std::uint8_t* at = input.data();  // the next code byte
    std::uint8_t* to = room.data();
    // Commands ending before this, with a code byte read after them, are
    // translated here: their output fits in the room.
    const std::size_t fitting = room.size() < out_slack ? 0 : (room.size() - out_slack) / most_out_per_in;
    const std::uint8_t* const end = at + std::min(input.size(), fitting);
    // Whether the command at `at`, up to the code byte at `next`, can be translated here.
    const auto whole = [end](const std::uint8_t* next) { return next < end; };
    for (;;) {
        const std::uint8_t* next;
        // Line runs are most of a picture's commands: tested first, with a
        // branch the processor predicts better than the table's jump.
        if (*at == agi::absolute_line_run) {
            if (!whole(next = list_after<2>(at, line_runs::start_size))) goto stop;
            to = put_run<run_shape::points>(to, at + 1, next, state);
            at = next;
            continue;
        }
        switch (*at) {
        case agi::visual_colour:
            if (!whole(next = at + 2)) goto stop;
            to = put_visual_colour(to, at[1], state);
            break;
        case agi::visual_off:
            if (!whole(next = at + 1)) goto stop;
            to = put_visual_off(to);
            break;
        case agi::priority_colour:
            if (!whole(next = at + 2)) goto stop;
            to = put_priority_colour(to, at[1], state);
            break;
        case agi::priority_off:
            if (!whole(next = at + 1)) goto stop;
            to = put_priority_off(to, state);
            break;
        case agi::corner_run_y_first:
            if (!whole(next = list_after<1>(at, line_runs::start_size))) goto stop;
            to = put_run<run_shape::corner_y_first>(to, at + 1, next, state);
            break;
        case agi::corner_run_x_first:
            if (!whole(next = list_after<1>(at, line_runs::start_size))) goto stop;
            to = put_run<run_shape::corner_x_first>(to, at + 1, next, state);
            break;
        case agi::relative_line_run:
            if (!whole(next = list_after<1>(at, relative_lines::start_size))) goto stop;
            to = relative_lines::put_relative_line_run(to, at + 1, next);
            break;
        case agi::fill:
            if (!whole(next = list_after<fills_and_plots::point_bytes>(at, 0))) goto stop;
            to = fills_and_plots::put_fill(to, at + 1, next);
            break;
        case agi::pen:
            if (!whole(next = at + 2)) goto stop;
            to = put_pen(to, at[1], state);
            break;
        case agi::pen_plot:
            next = fills_and_plots::textured(state) ? list_after<fills_and_plots::textured_plot_bytes>(at, 0)
                                                    : list_after<fills_and_plots::point_bytes>(at, 0);
            if (!whole(next)) goto stop;
            to = fills_and_plots::put_pen_plot(to, at + 1, next, state);
            break;
        default:  // the end code, a byte without translation, or the end of what was read
            goto stop;
        }
        at = next;
    }
stop:
    in.skip(static_cast<std::size_t>(at - input.data()));
    out.wrote(static_cast<std::size_t>(to - room.data()));
}

}  // namespace

void convert_picture(pic_reader& in, pic_writer& out, conversion_state& state) {
    for (;;) {
        out.make_room(least_room);
        convert_buffered(in, out, state);
        const std::uint8_t code = in.code();
        if (code == agi::end) break;
        // A code other than the end is a byte read, so it stands just before the read position.
        if (agi::kind_of(code) != agi::code_kind::command)
            throw picture_stop(stop_kind::unknown_code, in.offset() - 1, code);
        translators[code - first_code](in, out, state);
    }
    out.put_byte(sci::end);
}

conversion_result convert_in_memory(std::span<const std::uint8_t> picture, std::size_t buffer_size) {
    memory_source source(picture);
    pic_reader in(source, buffer_size);
    return collect_in_memory(
        [&](pic_writer& out) {
            conversion_state state;
            out.put_start();
            convert_picture(in, out, state);
        },
        buffer_size);
}

}  // namespace tessik
