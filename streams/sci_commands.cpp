/*
 * Encodes points, steps and pattern runs as SCI command bytes, and shortens a sequence of finished
 * commands by merging neighbours. append_patterns writes its relative encodings in full, then
 * keeps the shortest form. command_joiner cuts incoming bytes into commands, decodes where each
 * one starts and ends, and carries the last code and end position onward, even from one append
 * call to the next. So one joiner must see everything written to its output, in order.
 */
#include "streams/sci_commands.h"

#include <iterator>

#include "streams/sci_operands.h"

namespace tessik::sci {

void put_medium_step(std::vector<std::uint8_t>& out, int dx, int dy) {
    out.push_back(static_cast<std::uint8_t>((dy < 0 ? 0x80 : 0) | std::abs(dy)));
    // x is two's complement, so -3 becomes 0xFD: this byte can look like a code and must be read
    // as a pair with the y byte.
    out.push_back(static_cast<std::uint8_t>(dx));
}

// Only the row's low eight bits are kept, and a column below 0xF00 keeps the first byte from
// reading as a code. Column 300, row 20 gives 0x10 0x2C 0x14.
void append_point(std::vector<std::uint8_t>& out, int x, int y) {
    std::uint8_t bytes[pic_writer::point_size];
    pic_writer::point_at(bytes, x, y);
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

void append_patterns(std::vector<std::uint8_t>& out, const std::vector<point>& centres) {
    if (centres.empty()) return;
    // Relative runs: a new command wherever a step does not fit the run's steps.
    const auto relative = [&](std::vector<std::uint8_t>& to, std::uint8_t code, const step_limits& limits) {
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const int dx = i > 0 ? centres[i].x - centres[i - 1].x : 0, dy = i > 0 ? centres[i].y - centres[i - 1].y : 0;
            if (i == 0 || !fits(dx, dy, limits)) {
                to.push_back(code);
                put_point(to, centres[i]);
            } else if (code == short_patterns) {
                to.push_back(short_step(dx, dy));
            } else {
                put_medium_step(to, dx, dy);
            }
        }
    };
    static thread_local std::vector<std::uint8_t> by_short, by_medium;
    by_short.clear();
    by_medium.clear();
    relative(by_short, short_patterns, short_steps);
    relative(by_medium, medium_patterns, medium_steps);
    // For centres (10,10), (12,9), (40,9), short runs take 4 + 1 + 4 = 9 bytes, as 28 columns
    // exceed a short step; medium runs take 4 + 2 + 2 = 8 and absolute patterns 1 + 9 = 10, so
    // medium wins.
    const std::size_t absolute = 1 + pic_writer::point_size * centres.size();
    const std::vector<std::uint8_t>& runs = by_short.size() <= by_medium.size() ? by_short : by_medium;
    // A tie keeps the run, which command_joiner can still join to another; absolute patterns it
    // copies whole.
    if (absolute < runs.size()) {
        out.push_back(absolute_patterns);
        for (const point& c : centres) put_point(out, c);
    } else {
        out.insert(out.end(), runs.begin(), runs.end());
    }
}

namespace {

point read_point(std::span<const std::uint8_t> at) {
    point p{};
    sci::read_absolute(at[0], at[1], at[2], p.x, p.y);
    return p;
}

// How many bytes each operand after a command's first point takes.
std::size_t operand_size(std::uint8_t code) {
    if (code == short_lines || code == short_patterns) return 1;
    if (code == medium_lines || code == medium_patterns) return 2;
    return pic_writer::point_size;
}

point stepped(point from, std::uint8_t code, std::span<const std::uint8_t> operand) {
    if (operand_size(code) == pic_writer::point_size) return read_point(operand);
    if (operand_size(code) == 1) sci::add_short_step(operand[0], from.x, from.y);
    else sci::add_medium_step(operand[0], operand[1], from.x, from.y);
    return from;
}

// The length of the command at the start of `commands`: its code and operands,
// up to the next code. Operands start below 0xF0; a medium step's second byte
// may be anything.
std::size_t command_length(std::span<const std::uint8_t> commands) {
    const std::uint8_t code = commands[0];
    // The length is fixed because this operand is not tested: a value of 0xF0 or more does not end
    // the command.
    if (code == visual_colour || code == priority_colour || code == control_colour ||
        code == pattern)
        return 2;
    std::size_t i = 1;
    if (is_line_code(code) || is_pattern_run_code(code)) i += pic_writer::point_size;
    const std::size_t each = is_line_code(code) || is_pattern_run_code(code) ? operand_size(code) : pic_writer::point_size;
    while (i < commands.size() && commands[i] < first_code) i += each;
    return i;
}

}  // namespace

void command_joiner::append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> commands) {
    for (std::size_t i = 0; i < commands.size();) {
        const std::size_t length = command_length(commands.subspan(i));
        append_command(out, commands.subspan(i, length));
        i += length;
    }
}

void command_joiner::append_command(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> command) {
    const std::uint8_t code = command[0];
    if (!is_line_code(code) && !is_pattern_run_code(code)) {
        out.insert(out.end(), command.begin(), command.end());
        // Forgets the run before, which also makes the stale last_ harmless.
        code_ = 0;
        return;
    }
    const point first = read_point(command.subspan(1));
    const std::span<const std::uint8_t> steps = command.subspan(1 + pic_writer::point_size);
    const int dx = first.x - last_.x, dy = first.y - last_.y;
    bool joined = false;
    if (code == code_) {
        if (is_line_code(code) && dx == 0 && dy == 0) {
            joined = true;  // it goes on from where the line before ended
        } else if (is_line_code(code) ? std::abs(dx) <= 1 && std::abs(dy) <= 1
                                      : fits(dx, dy, code == short_patterns ? short_steps : medium_steps)) {
            // One operand replaces the code and first point: after short lines ending at (20,30),
            // a start at (21,30) costs the single byte 0x10 instead of four.
            if (operand_size(code) == 1) out.push_back(short_step(dx, dy));
            else if (operand_size(code) == 2) put_medium_step(out, dx, dy);
            else put_point(out, first);
            joined = true;
        }
    }
    if (!joined) out.insert(out.end(), command.begin(), command.end());
    else out.insert(out.end(), steps.begin(), steps.end());
    code_ = code;
    // The steps are relative to the command's own first point, joined or not; without steps, that
    // point is the end.
    last_ = first;
    for (std::size_t i = 0; i < steps.size(); i += operand_size(code))
        last_ = stepped(last_, code, steps.subspan(i, operand_size(code)));
}

}  // namespace tessik::sci
