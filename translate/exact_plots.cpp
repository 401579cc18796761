#include "translate/exact_plots.h"

#include <algorithm>
#include <array>
#include <bit>

#include "draw/textures.h"
#include "streams/codes.h"
#include "streams/sci_commands.h"
#include "translate/exact_polylines.h"
#include "translate/pixel_set.h"

namespace tessik::exact {

namespace {

constexpr int largest_size = agi::pen_size_mask;
// Covers stop at this many patterns; each later one covers few pixels.
constexpr std::size_t most_parts = 6;
// A pattern covering fewer new pixels than this costs more than their mends.
constexpr int fewest_new_pixels = 3;

// One pattern of a cover: its code and its box's top left corner, relative
// to the top left corner of the plot's doubled box.
struct cover_part {
    std::uint8_t pattern;
    int left, top;
};
using cover = std::vector<cover_part>;

// The cells of a shape, by rows, in a box at most 16 wide and 15 high.
using shape = std::array<std::uint16_t, 2 * largest_size + 1>;

// The doubled AGI pen shape: each AGI cell as two SCI cells of its row.
shape doubled_pen(int size, bool rectangle) {
    shape cells{};
    for (int row = 0; row <= 2 * size; ++row)
        for (int column = 0; column <= size; ++column)
            if (rectangle || draw::agi_circle_cell(size, row, column)) cells[row] |= std::uint16_t{3} << (2 * column);
    return cells;
}

shape sci_pattern(int size, bool rectangle) {
    shape cells{};
    const int width = 2 * size + 2;
    for (int row = 0, k = 0; row <= 2 * size; ++row)
        for (int column = 0; column < width; ++column, ++k)
            if (rectangle || draw::sci_circle_cell(size, k)) cells[row] |= std::uint16_t(1u << column);
    return cells;
}

int count(const shape& cells) {
    int n = 0;
    for (const std::uint16_t row : cells) n += std::popcount(row);
    return n;
}

// The pattern's cells (`pattern_rows` rows of them) moved `left` cells right
// and `top` rows down, or false when some fall outside `inside`.
bool place(const shape& pattern, int pattern_rows, int left, int top, const shape& inside, shape& placed) {
    placed = {};
    for (int row = 0; row < pattern_rows; ++row) {
        const int y = top + row;
        if (y >= static_cast<int>(inside.size())) return false;
        const unsigned moved = unsigned{pattern[row]} << left;
        if ((moved & ~unsigned{inside[y]}) != 0) return false;
        placed[y] = static_cast<std::uint16_t>(moved);
    }
    return true;
}

// Greedily, the SCI patterns inside the doubled pen shape that cover most of
// it: each the one that covers the most pixels not yet covered.
cover cover_of(int size, bool rectangle) {
    const shape target = doubled_pen(size, rectangle);
    shape covered{};
    cover parts;
    while (parts.size() < most_parts) {
        int best_new = 0;
        cover_part best{};
        shape best_cells{};
        for (int part_size = size; part_size >= 0; --part_size) {
            for (const bool part_rectangle : {true, false}) {
                const shape pattern = sci_pattern(part_size, part_rectangle);
                for (int top = 0; top + 2 * part_size <= 2 * size; ++top) {
                    for (int left = 0; left + 2 * part_size <= 2 * size + 1; ++left) {
                        shape placed;
                        if (!place(pattern, 2 * part_size + 1, left, top, target, placed)) continue;
                        shape fresh;
                        for (std::size_t r = 0; r < fresh.size(); ++r)
                            fresh[r] = static_cast<std::uint16_t>(placed[r] & ~covered[r]);
                        const int n = count(fresh);
                        if (n > best_new) {
                            best_new = n;
                            best = {static_cast<std::uint8_t>(part_size | (part_rectangle ? sci::pattern_rectangle : 0)),
                                    left, top};
                            best_cells = placed;
                        }
                    }
                }
            }
        }
        if (best_new < fewest_new_pixels) break;
        parts.push_back(best);
        for (std::size_t r = 0; r < covered.size(); ++r) covered[r] |= best_cells[r];
        if (covered == target) break;
    }
    return parts;
}

// The covers of every solid pen, by its size and shape bits.
const cover& cover_for(std::uint8_t pen) {
    static const std::array<cover, 2 * (largest_size + 1)> covers = [] {
        std::array<cover, 2 * (largest_size + 1)> all;
        for (int size = 0; size <= largest_size; ++size)
            for (const bool rectangle : {false, true}) all[2 * size + rectangle] = cover_of(size, rectangle);
        return all;
    }();
    const int size = pen & agi::pen_size_mask;
    return covers[2 * size + ((pen & agi::pen_rectangle) != 0)];
}

// The commands for the first `parts` patterns of the cover at every plot that
// can take them: each pattern code selected once, its patterns in plot order.
plot_patterns cover_plots(std::span<const draw::agi_point> plots, int size, std::span<const cover_part> parts,
                          std::uint8_t selected) {
    plot_patterns out{{}, selected};
    std::vector<std::uint8_t> codes;
    for (const cover_part& part : parts)
        if (std::find(codes.begin(), codes.end(), part.pattern) == codes.end()) codes.push_back(part.pattern);
    // The selected pattern's patterns first: no selection is needed for them.
    const auto selected_code = std::find(codes.begin(), codes.end(), selected);
    if (selected_code != codes.end()) std::rotate(codes.begin(), selected_code, selected_code + 1);
    std::vector<point> centres;
    for (const std::uint8_t code : codes) {
        const int part_size = code & sci::pattern_size_mask;
        centres.clear();
        for (const draw::agi_point& plot : plots) {
            // The AGI box as the AGI plot places it, its left edge on the SCI screen.
            const draw::agi_point corner = draw::pen_box_corner(plot, size);
            const int left = 2 * corner.x, top = corner.y;
            if (left + 2 * size + 2 >= sci_columns) continue;
            for (const cover_part& part : parts) {
                const int box_left = left + part.left;
                if (part.pattern != code || box_left + 2 * part_size + 2 >= sci_columns) continue;
                centres.push_back({box_left + part_size, top + part.top + part_size});
            }
        }
        if (centres.empty()) continue;
        if (code != out.pattern) {
            out.commands.push_back(sci::pattern);
            out.commands.push_back(code);
            out.pattern = code;
        }
        sci::append_patterns(out.commands, centres);
    }
    return out;
}

}  // namespace

std::vector<plot_patterns> plot_proposals(std::span<const draw::agi_point> plots, std::uint8_t pen,
                                          std::uint8_t selected) {
    std::vector<plot_patterns> proposals;
    if ((pen & agi::pen_textured) != 0) return proposals;
    const int size = pen & agi::pen_size_mask;
    const cover& parts = cover_for(pen);
    for (std::size_t n = 1; n <= parts.size(); ++n) {
        plot_patterns proposal = cover_plots(plots, size, std::span(parts).first(n), selected);
        if (proposal.commands.empty()) break;
        proposals.push_back(std::move(proposal));
    }
    return proposals;
}

}  // namespace tessik::exact
