#include "translate/pixel_set.h"

#include <new>

namespace tessik::exact {

using draw::for_each_bit;

// The columns' bits, made from the rows' (those of an earlier making cleared first).
void pixel_set::make_columns() const {
    if (!columns_) {
        columns_.reset(static_cast<column_array*>(std::calloc(1, sizeof(column_array))));
        if (!columns_) throw std::bad_alloc();
    }
    if (columns_made_) return;
    column_array& columns = *columns_;
    for_each_bit(columns_used_, [&](int x) { columns[x] = {}; });
    columns_used_ = {};
    const int first = first_used_word(), last = last_used_word();
    for_each_bit(rows_used, [&](int y) {
        const std::uint64_t row_bit = std::uint64_t{1} << (y & 63);
        for (int w = first; w <= last; ++w) {
            columns_used_[w] |= rows[y][w];
            for (std::uint64_t bits = rows[y][w]; bits != 0; bits &= bits - 1)
                columns[w * 64 + std::countr_zero(bits)][y >> 6] |= row_bit;
        }
    });
    columns_made_ = true;
}

void pixel_set::clear() {
    for_each_bit(rows_used, [&](int y) { rows[y] = {}; });
    rows_used = {};
    words_used = 0;
    // Columns that held pixels are cleared when next made, if ever.
    columns_made_ = columns_used_ == row_bits{};
}

}  // namespace tessik::exact
