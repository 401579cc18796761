// 2x1 cells: short row runs of a set of SCI pixels drawn as 2x1 rectangle
// patterns in pattern runs, a byte a cell, walked carefully or to the nearest.
#pragma once

#include <cstdint>
#include <vector>

#include "translate/pixel_set.h"

namespace tessik::exact {

// Cells stay away from the right edge, where the interpreters move a pattern
// left (each its own way).
inline constexpr int last_cell_column = sci_columns - 3;

// Row runs of up to this many pixels go as 2x1 cells (overlapping where a run
// is odd) when cells are tried: a byte a cell within a pattern run, where a
// short run costs a chain of its own, or two steps of one.
inline constexpr int longest_cell_run = 8;
inline bool is_cell_run(int from, int to) {
    return to > from && to - from < longest_cell_run && to - 1 <= last_cell_column;
}
inline int cells_in_run(int from, int to) { return (to - from + 2) / 2; }

// Row runs of 2 to 8 pixels (away from the right edge) as 2x1 rectangle
// patterns, a run of 2k or 2k - 1 pixels as k of them, in short-pattern runs
// (medium-pattern runs for those with no other in a short step's reach); the
// caller selects the pattern. Adds the
// pixels it does not take to `left_over`; `cells` is scratch space, left empty.
// `careful`: each run takes next the cell in reach with fewest cells around it
// (fewer runs), else the nearest (quicker).
std::vector<std::uint8_t> encode_as_cells(const pixel_set& pixels, pixel_set& left_over, pixel_set& cells,
                                          bool careful = true);

// The pattern byte that makes one short pattern a pair of pixels.
inline constexpr std::uint8_t cell_pattern = 0x10;

}  // namespace tessik::exact
