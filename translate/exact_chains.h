// Line chains through a set of SCI pixels: its runs along rows (or columns)
// chained where one run's end and the next run's start are neighbours, and
// sloped lines that stand for a chain's staircases.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "translate/exact_bounds.h"
#include "translate/pixel_set.h"

namespace tessik::exact {

// How far back along a chain a sloped line is looked for, in vertices.
inline constexpr std::size_t shortcut_reach = 8;
// A chain's lines of at most this many pixels may be split at each pixel.
inline constexpr int split_pixels = 8;
// No line of a written chain, sloped or along a split line, goes on past
// more vertices than this of the chain (split).
inline constexpr std::size_t longest_shortcut = std::max(shortcut_reach, static_cast<std::size_t>(split_pixels));

// Line chains: every horizontal run of the set, chained where one run's end
// and the next run's start are neighbours a row apart (such a join draws its
// two end pixels only); or the same along columns, whichever is smaller (rows
// on a tie). Each chain takes the smallest of the short, medium and long line
// encodings. Where the runs of a chain make a staircase that one sloped line
// draws, that line stands for them. `least` is least_sizes_of(pixels), with a
// cap or none: a bound without the sloped lines (they can take less, but
// seldom enough to beat what that bound rules out). `rows_only`: only along
// rows, and without sloped lines, for a quicker encoding. Writes them into
// `out` when they take no more than `budget` bytes; else returns false (and
// `out` holds nothing of use), without encoding what cannot be within the
// budget.
bool encode_as_lines(const pixel_set& pixels, const least_sizes& least, std::vector<std::uint8_t>& out,
                     bool rows_only = false, std::size_t budget = SIZE_MAX);

}  // namespace tessik::exact
