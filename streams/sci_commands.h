// SCI picture commands written and read back: absolute points, short and
// medium steps, pattern runs, and the joining of a command to the one before
// it. The exact conversion writes its commands with these.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "streams/codes.h"
#include "streams/pic_writer.h"

namespace tessik::sci {

// An SCI pixel's position.
struct point {
    int x, y;
    friend bool operator==(const point&, const point&) = default;
};

// Largest steps each relative encoding can carry. A short step is sign and
// size in three bits per axis, but a leftward step of 7 would make a byte of
// 0xF0 or more, which reads as a code; a medium step's y byte has the same
// limit for upward steps.
struct step_limits {
    int left, right, up, down;
};
inline constexpr step_limits short_steps{6, 7, 7, 7};
inline constexpr step_limits medium_steps{128, 127, 111, 127};

// A relative command's code and its first point.
inline constexpr std::size_t command_start_size = 1 + pic_writer::point_size;

inline bool fits(int dx, int dy, const step_limits& limits) {
    return dx >= -limits.left && dx <= limits.right && dy >= -limits.up && dy <= limits.down;
}

// How many steps of at most `limits` a move along one axis needs.
inline int pieces(int change, int negative_limit, int positive_limit) {
    if (change == 0) return 0;
    const int limit = change < 0 ? negative_limit : positive_limit;
    return (std::abs(change) + limit - 1) / limit;
}

inline int steps_needed(point from, point to, const step_limits& limits) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (fits(dx, dy, limits)) return 1;  // most steps: no division
    // Moves along one axis split into pieces on the same line; other moves in
    // a chain are single steps to a neighbour.
    const int n = std::max(pieces(dx, limits.left, limits.right), pieces(dy, limits.up, limits.down));
    return std::max(n, 1);
}

inline std::uint8_t short_step(int dx, int dy) {
    return static_cast<std::uint8_t>((dx < 0 ? 0x80 : 0) | std::abs(dx) << 4 | (dy < 0 ? 0x08 : 0) | std::abs(dy));
}

// Appends a medium step: y as sign and size, then x as a signed byte.
void put_medium_step(std::vector<std::uint8_t>& out, int dx, int dy);

// Writes the moves from `from` to `to` as steps within `limits`.
template <typename put_step>
void put_steps(point from, point to, const step_limits& limits, put_step put) {
    const int n = steps_needed(from, to, limits);
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (n == 1) return put(dx, dy);
    int done_x = 0, done_y = 0;
    for (int i = 1; i <= n; ++i) {
        // Even pieces along the axis; the moves are axis-aligned or single steps, so this is exact.
        const int x = dx * i / n, y = dy * i / n;
        put(x - done_x, y - done_y);
        done_x = x;
        done_y = y;
    }
}

// Appends an absolute point, as the SCI picture encodes it.
void append_point(std::vector<std::uint8_t>& out, int x, int y);
inline void put_point(std::vector<std::uint8_t>& out, point p) { append_point(out, p.x, p.y); }

// Appends patterns, in the pattern selected, centred on each point in turn:
// short-pattern runs, medium-pattern runs or absolute patterns, whichever
// takes fewest bytes.
void append_patterns(std::vector<std::uint8_t>& out, const std::vector<point>& centres);

inline bool is_line_code(std::uint8_t code) { return code == short_lines || code == medium_lines || code == long_lines; }
inline bool is_pattern_run_code(std::uint8_t code) { return code == short_patterns || code == medium_patterns; }

// Appends SCI commands to an output, each line or pattern command joined to
// the one just before it where the same drawing takes fewer bytes: a line
// command that starts where the line before ended, or a pixel beside it (the
// line between two neighbours draws just those two, both drawn anyway), goes
// on from there; a pattern run whose first pattern a step of the run before
// reaches goes on with that step. Whatever else comes between ends the
// joining, so both draw with the same colours and pattern.
class command_joiner {
public:
    void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> commands);

private:
    void append_command(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> command);

    std::uint8_t code_ = 0;  // the line or pattern code of the command the output ends with, or 0
    point last_{};           // where that command's last line or pattern ends
};

}  // namespace tessik::sci
