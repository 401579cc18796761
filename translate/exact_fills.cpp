/*
 * Turns one AGI fill into SCI bytes, either as a plain fill command or as that fill between two
 * drawings of a wall. The walled form collects the zero-valued neighbours of the changed pixels,
 * encodes them as lines once, and uses those bytes both to raise the wall and to take it down. The
 * caller gets an empty result when no wall pixel is found, and a lower bound on size is available
 * without building the wall.
 */
#include "translate/exact_fills.h"

#include <initializer_list>
#include <utility>

#include "streams/codes.h"
#include "streams/pic_writer.h"
#include "streams/sci_commands.h"
#include "translate/exact_bounds.h"
#include "translate/exact_chains.h"

namespace tessik::exact {

namespace {

using bytes = std::vector<std::uint8_t>;

void append(bytes& to, std::initializer_list<std::uint8_t> more) {
    for (const std::uint8_t b : more) to.push_back(b);
}

}  // namespace

bytes fill_proposal(const draw::agi_command& command) {
    bytes fill{sci::fill};
    for (const draw::agi_point& seed : command.filling_seeds) sci::append_point(fill, 2 * seed.x, seed.y);
    return fill;
}

// The fill, the band codes around it, and the wall drawn twice, each time at
// least one chain (a code, a point, a step).
std::size_t least_walled_fill_bytes(const draw::agi_command& command) {
    constexpr std::size_t least_wall = 1 + pic_writer::point_size + 1;
    // The fill's 2 is the control case; by priority it takes 4, so the sum stays a lower bound.
    constexpr std::size_t band_codes = 3 + 2 + 3 + 4;  // the wall's, the fill's, the undrawing's, the mends'
    return fill_proposal(command).size() + band_codes + 2 * least_wall;
}

bytes walled_fill_proposal(const draw::agi_command& command, const pixel_set& changed, const draw::sci_screens& screens,
                           std::uint8_t priority, std::uint8_t control, pixel_set& wall) {
    const bool by_priority = priority != 0;  // else the fill follows the control screen
    const auto& key = by_priority ? screens.priority : screens.control;
    constexpr int sci_width = draw::sci_width;
    wall.clear();
    changed.for_each_pixel([&](int x, int y) {
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || nx >= sci_width || ny < 0 || ny >= draw::sci_height || changed.has(nx, ny)) continue;
            // A pixel already nonzero on the key screen needs no wall. For a lone changed pixel
            // (10, 5), the candidates are (9, 5), (11, 5), (10, 4) and (10, 6), not the diagonals.
            if (key[ny * sci_width + nx] == 0) wall.add(nx, ny);
        }
    });
    if (wall.empty()) return {};
    bytes wall_lines;
    encode_as_lines(wall, least_sizes_of(wall), wall_lines);
    constexpr std::uint8_t wall_value = 1;
    const std::uint8_t band = by_priority ? sci::priority_colour : sci::control_colour;
    const std::uint8_t other_band_off = by_priority ? sci::control_off : sci::priority_off;
    bytes out{band, wall_value, other_band_off};
    out.insert(out.end(), wall_lines.begin(), wall_lines.end());
    if (by_priority)
        append(out, {sci::priority_colour, priority, sci::control_colour, control});
    else
        append(out, {sci::control_colour, control});
    const bytes fill = fill_proposal(command);
    out.insert(out.end(), fill.begin(), fill.end());
    // Wall pixels all held 0 on the key screen, so redrawing the same lines with 0 restores them
    // exactly.
    append(out, {band, 0, other_band_off});
    out.insert(out.end(), wall_lines.begin(), wall_lines.end());
    append(out, {sci::priority_colour, priority, sci::control_colour, control});
    return out;
}

}  // namespace tessik::exact
