// The exact conversion's encoders and pixel sets: the chains draw exactly
// their set, a cap on the least sizes at a budget never changes what is
// encoded within it, rows win a tie with columns, columns are taken only
// when smaller, and a run added at once is its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "draw/sci_picture.h"
#include "streams/codes.h"
#include "translate/exact_bounds.h"
#include "translate/exact_cells.h"
#include "translate/exact_chains.h"
#include "translate/pixel_set.h"

namespace tessik::test {
namespace {

using exact::least_sizes;
using exact::pixel_set;
using bytes = std::vector<std::uint8_t>;

// A set of the shapes the conversion meets: runs along rows, pixel pairs,
// lines of pairs, some at the screen's edges.
void add_random_shapes(std::mt19937& random, pixel_set& set) {
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int shapes = 1 + below(6);
    for (int s = 0; s < shapes; ++s) {
        const int y = below(exact::sci_rows), x = below(exact::sci_columns);
        switch (below(3)) {
        case 0:  // a run along a row
            set.add_run(y, x, std::min(exact::sci_columns - 1, x + below(80)));
            break;
        case 1:  // pairs scattered near each other
            for (int k = below(12); k >= 0; --k)
                set.add_pair(2 * std::min(159, x / 2 + below(5)), std::min(exact::sci_rows - 1, y + below(9)));
            break;
        default:  // a steep or shallow line of pairs
            for (int k = 0, dx = below(3), dy = 1 + below(2); k < 30; ++k) {
                const int px = x / 2 + k * dx, py = y + k * dy;
                if (px >= 160 || py >= exact::sci_rows) break;
                set.add_pair(2 * px, py);
            }
        }
    }
}

// Calls each(set, n) for 400 sets of random shapes.
template <typename each_set>
void for_random_sets(unsigned seed, each_set each) {
    std::mt19937 random(seed);
    const auto set = std::make_unique<pixel_set>();
    for (int n = 0; n < 400; ++n) {
        set->clear();
        add_random_shapes(random, *set);
        each(*set, n);
    }
}

// Least sizes capped at a budget choose the same lines within it as the least
// sizes themselves, and no lines over it.
TEST(ExactEncode, CapsAtTheBudgetNeverChangeTheLines) {
    for_random_sets(20261222, [](const pixel_set& set, int n) {
        const least_sizes least = exact::least_sizes_of(set);
        for (const bool rows_only : {false, true}) {
            bytes unbounded;
            ASSERT_TRUE(exact::encode_as_lines(set, least, unbounded, rows_only));
            for (const std::size_t budget : {std::size_t{4}, unbounded.size() / 2, unbounded.size() - 1, unbounded.size(),
                                             unbounded.size() + 1}) {
                bytes by_least, by_capped;
                const bool found = exact::encode_as_lines(set, least, by_least, rows_only, budget);
                EXPECT_EQ(exact::encode_as_lines(set, exact::least_sizes_of(set, budget), by_capped, rows_only, budget), found)
                    << "set " << n << ", budget " << budget;
                if (found) {
                    EXPECT_LE(by_least.size(), budget) << "set " << n << ", budget " << budget;
                    EXPECT_EQ(by_capped, by_least) << "set " << n << ", budget " << budget;
                }
            }
        }
    });
}

// The chains draw exactly their set, along rows only or whichever way is
// smaller: every run found, joined and taken, also where it crosses from word
// to word of its line's bits or reaches the screen's edge.
TEST(ExactEncode, LinesDrawExactlyTheirSet) {
    const auto model = std::make_unique<draw::sci_drawing>();
    for_random_sets(11, [&](const pixel_set& set, int n) {
        for (const bool rows_only : {true, false}) {
            bytes commands{sci::visual_colour, 0}, lines;
            ASSERT_TRUE(exact::encode_as_lines(set, exact::least_sizes_of(set), lines, rows_only));
            commands.insert(commands.end(), lines.begin(), lines.end());
            *model = draw::sci_drawing();
            ASSERT_FALSE(model->draw_commands(commands)) << "set " << n;
            int wrong = 0;
            for (int y = 0; y < exact::sci_rows; ++y)
                for (int x = 0; x < exact::sci_columns; ++x)
                    wrong += (model->screens().visual[static_cast<std::size_t>(y * draw::sci_width + x)] == 0) != set.has(x, y);
            EXPECT_EQ(wrong, 0) << "set " << n << (rows_only ? ", rows only" : "");
        }
    });
}

// Of chains along rows and along columns of the same size, those along rows
// are taken, with a budget or none.
TEST(ExactEncode, RowsWinATieWithColumns) {
    const auto square = std::make_unique<pixel_set>();
    square->add_pair(40, 10);
    square->add_pair(40, 11);
    const least_sizes least = exact::least_sizes_of(*square);
    bytes rows, lines, within;
    exact::encode_as_lines(*square, least, rows, true);
    exact::encode_as_lines(*square, least, lines);
    ASSERT_TRUE(exact::encode_as_lines(*square, exact::least_sizes_of(*square, rows.size()), within, false, rows.size()));
    EXPECT_EQ(lines, rows);
    EXPECT_EQ(within, rows);
}

// The chains along columns are taken only where no larger than their least
// size allows and smaller than those along rows (the rows' sloped lines and
// all), also where the columns' are encoded first and the rows' left out:
// for steep lines of AGI pixels (whose rows take about as much as their
// columns, or many more bytes), and for random sets with thick steep strokes,
// with staircases of row runs (which sloped lines along rows make small),
// and with blobs.
TEST(ExactEncode, ColumnsAreTakenOnlyWhenSmallerThanTheRows) {
    const auto set = std::make_unique<pixel_set>();
    int columns_taken = 0;
    const auto check = [&](const std::string& what) {
        const least_sizes least = exact::least_sizes_of(*set);
        // Along rows alone: no columns may win. Along columns alone: no rows are encoded.
        least_sizes rows_alone = least, columns_alone = least;
        rows_alone.columns = SIZE_MAX;
        columns_alone.rows = SIZE_MAX;
        bytes rows, columns, lines;
        ASSERT_TRUE(exact::encode_as_lines(*set, rows_alone, rows)) << what;
        ASSERT_TRUE(exact::encode_as_lines(*set, columns_alone, columns, false, SIZE_MAX - 1)) << what;
        ASSERT_TRUE(exact::encode_as_lines(*set, least, lines)) << what;
        const bool columns_win = least.columns < rows.size() && columns.size() < rows.size();
        EXPECT_EQ(lines, columns_win ? columns : rows) << what;
        columns_taken += columns_win;
    };
    for (int rows_a_column = 1; rows_a_column <= 8; ++rows_a_column) {
        for (int columns = 1; columns <= 4; ++columns) {
            set->clear();
            for (int c = 0; c < columns; ++c)
                for (int r = 0; r < rows_a_column; ++r) set->add_pair(18 + 2 * c, 8 + c * rows_a_column + r);
            check("a steep line of " + std::to_string(columns) + " columns of " + std::to_string(rows_a_column));
        }
    }
    std::mt19937 random(5);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int n = 0; n < 1000; ++n) {
        set->clear();
        for (int stroke = below(3); stroke >= 0; --stroke) {
            const int top = below(150), height = 4 + below(40), width = 1 + below(8), left = below(280);
            const int run = 1 + below(9);  // a staircase's run length, or a steep stroke's rows a column
            const bool staircase = below(2) == 0;
            for (int k = 0; k < height && top + k < exact::sci_rows; ++k) {
                const int x = staircase ? left + k * run : left + k / run;
                if (x + width > exact::sci_columns) break;
                set->add_run(top + k, x, std::min(exact::sci_columns - 1, x + (staircase ? run : width) - 1));
            }
        }
        if (below(2) == 0) add_random_shapes(random, *set);
        if (below(2) == 0) {  // a blob, whose chains either way take about as much
            const int top = below(180), left = below(310), height = 2 + below(8), width = 2 + below(8);
            for (int y = top; y < top + height; ++y)
                for (int x = left; x < left + width; ++x)
                    if (below(3) != 0) set->add(x, y);
        }
        if (!set->empty()) check("set " + std::to_string(n));
    }
    EXPECT_GT(columns_taken, 100);
}

// A capped size is the size where that is no more than the cap, else a size
// over the cap and no more than the size.
TEST(ExactEncode, CappedLeastSizesAreExactUpToTheCap) {
    for_random_sets(7, [](const pixel_set& set, int n) {
        const least_sizes least = exact::least_sizes_of(set);
        for (const std::size_t cap : {std::size_t{3}, least.rows - 1, least.columns - 1, least.columns, least.smallest()}) {
            const least_sizes capped = exact::least_sizes_of(set, cap);
            const std::pair<std::size_t, std::size_t> sizes[] = {
                {least.rows, capped.rows}, {least.columns, capped.columns}, {least.cells, capped.cells}};
            for (const auto& [exact_size, capped_size] : sizes) {
                if (exact_size <= cap) {
                    EXPECT_EQ(capped_size, exact_size) << "set " << n << ", cap " << cap;
                } else {
                    EXPECT_GT(capped_size, cap) << "set " << n << ", cap " << cap;
                    EXPECT_LE(capped_size, exact_size) << "set " << n << ", cap " << cap;
                }
            }
            EXPECT_EQ(capped.cells_and_rest, least.cells_and_rest) << "set " << n << ", cap " << cap;
        }
    });
}

// The cells with the lines for the rest take no less than their least size.
TEST(ExactEncode, CellsAndTheRestTakeNoLessThanTheirLeastSize) {
    const auto rest = std::make_unique<pixel_set>();
    const auto scratch = std::make_unique<pixel_set>();
    int with_cells = 0;
    for_random_sets(99, [&](const pixel_set& set, int n) {
        rest->clear();
        const least_sizes least = exact::least_sizes_of(set);
        const bytes cells = exact::encode_as_cells(set, *rest, *scratch);
        EXPECT_TRUE(scratch->empty());
        EXPECT_EQ(cells.empty(), least.cells == SIZE_MAX) << "set " << n;
        if (cells.empty()) return;
        ++with_cells;
        bytes rest_lines;
        exact::encode_as_lines(*rest, exact::least_sizes_of(*rest), rest_lines);
        EXPECT_LE(least.cells, cells.size()) << "set " << n;
        EXPECT_LE(least.cells_and_rest, cells.size() + rest_lines.size()) << "set " << n;
    });
    EXPECT_GT(with_cells, 100);
}

// The least size along columns, counted from the rows, is the least size
// along rows of the set turned about its diagonal: for random sets, and for
// columns as long as each step length a run's own step changes at (1, 2, 8,
// 9, 128, 129 pixels) and as long as the screen, also at its edges.
TEST(ExactEncode, LeastSizesAlongColumnsAreThoseAlongTheRowsTurned) {
    const auto turned = std::make_unique<pixel_set>();
    const auto check = [&](const pixel_set& set, const std::string& what) {
        turned->clear();
        set.for_each_pixel([&](int x, int y) {
            ASSERT_LT(x, exact::sci_rows) << what;
            turned->add(y, x);
        });
        EXPECT_EQ(exact::least_sizes_of(set).columns, exact::least_sizes_of(*turned).rows) << what;
    };
    std::mt19937 random(11);
    const auto set = std::make_unique<pixel_set>();
    const auto kept = std::make_unique<pixel_set>();  // the shapes' pixels left of column 190
    for (int n = 0; n < 300; ++n) {
        set->clear();
        kept->clear();
        add_random_shapes(random, *set);
        set->for_each_pixel([&](int x, int y) {
            if (x < exact::sci_rows) kept->add(x, y);
        });
        if (!kept->empty()) check(*kept, "set " + std::to_string(n));
    }
    for (const int length : {1, 2, 8, 9, 10, 128, 129, 130, exact::sci_rows}) {
        for (const int top : {0, exact::sci_rows - length}) {
            set->clear();
            for (int y = top; y < top + length; ++y) {
                set->add(63, y);  // the last column of a word and the first of the next
                set->add(64, y);
                if (y % 3 != 0) set->add(100, y);  // beside them, runs of 2
            }
            set->add(0, top);
            check(*set, "columns of " + std::to_string(length) + " from row " + std::to_string(top));
        }
    }
}

// A run added at once is the same set as its pixels added one by one, by
// rows and by columns, and has_run sees exactly the runs inside it.
TEST(PixelSet, RunsAreTheirPixels) {
    std::mt19937 random(3);
    const auto by_runs = std::make_unique<pixel_set>();
    const auto by_pixels = std::make_unique<pixel_set>();
    for (int n = 0; n < 200; ++n) {
        by_runs->clear();
        by_pixels->clear();
        for (int k = 0; k < 5; ++k) {
            const int y = static_cast<int>(random() % exact::sci_rows), left = static_cast<int>(random() % exact::sci_columns);
            const int right = std::min(exact::sci_columns - 1, left + static_cast<int>(random() % 150));
            by_runs->add_run(y, left, right);
            for (int x = left; x <= right; ++x) by_pixels->add(x, y);
            EXPECT_TRUE(by_runs->has_run(y * exact::sci_columns + left, right - left + 1));
            if (right + 1 < exact::sci_columns && !by_pixels->has(right + 1, y)) {
                EXPECT_FALSE(by_runs->has_run(y * exact::sci_columns + left, right - left + 2));
            }
        }
        EXPECT_EQ(by_runs->rows, by_pixels->rows);
        EXPECT_EQ(by_runs->rows_used, by_pixels->rows_used);
        EXPECT_EQ(by_runs->columns(), by_pixels->columns());
        EXPECT_EQ(by_runs->columns_used(), by_pixels->columns_used());
    }
    by_runs->clear();
    EXPECT_TRUE(by_runs->empty());
    EXPECT_EQ(by_runs->columns(), pixel_set{}.columns());
}

}  // namespace
}  // namespace tessik::test
