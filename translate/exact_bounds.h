// Lower bounds: no fewer bytes than each encoding of a set of SCI pixels can
// take, counted from its bits without encoding it, so that what cannot win
// is never encoded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "translate/pixel_set.h"

namespace tessik::exact {

// No fewer bytes than each encoding (exact_chains.h, exact_cells.h) can take
// for the set: a chain's code and first point, and the least steps its runs
// along rows or along columns need; or, for the cells, a byte for each after
// a pattern run's code and first point (SIZE_MAX without a cell), what the
// rest takes not counted (`cells`) or counted (`cells_and_rest`).
struct least_sizes {
    std::size_t rows, columns, cells, cells_and_rest;
    std::size_t smallest() const { return std::min({rows, columns, cells}); }
};
// Sizes over `cap` may be given as any size over it (the columns are then
// not counted where the columns the set spans alone exceed it); with a cap no
// less than a budget, every size compares with the budget, or anything under
// it, as the size itself would.
least_sizes least_sizes_of(const pixel_set& pixels, std::size_t cap = SIZE_MAX);
// No size least_sizes_of gives for a set with pixels is smaller: a chain's
// code and first point, and a step for its first run (a cell's byte).
inline constexpr std::size_t least_size_of_any = 4;

// No fewer bytes than the chains along rows take, sloped lines and all.
std::size_t least_chains_along_rows(const pixel_set& pixels);

}  // namespace tessik::exact
