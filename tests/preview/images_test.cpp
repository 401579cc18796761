// Screen images and the comparison of an AGI picture with an SCI one.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "preview/compare.h"
#include "preview/labels.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

using namespace draw;
using namespace preview;

constexpr long all = agi_width * agi_height;

struct compare_case {
    const char* name;
    value_mapping mapping;
    const char* agi;
    const char* sci;
    long visual, priority, control;  // matching AGI pixels; every screen judges all of them
};

void PrintTo(const compare_case& c, std::ostream* os) { *os << c.name; }

class Comparison : public testing::TestWithParam<compare_case> {};

TEST_P(Comparison, JudgesEveryPixelOfEveryScreen) {
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    ASSERT_FALSE(draw_agi_picture(from_hex(GetParam().agi), *agi));
    ASSERT_FALSE(draw_sci_picture(from_hex(GetParam().sci), *sci));
    const picture_match match = compare_pictures(*agi, *sci, GetParam().mapping);
    for (const screen_kind kind : every_screen) EXPECT_EQ(match.of(kind).compared, all) << screen_name(kind);
    EXPECT_EQ(match.visual.matching, GetParam().visual);
    EXPECT_EQ(match.priority.matching, GetParam().priority);
    EXPECT_EQ(match.control.matching, GetParam().control);
}

constexpr value_mapping conversion = value_mapping::conversion;
constexpr value_mapping exact = value_mapping::exact;

const compare_case compare_cases[] = {
    {"BlankPictures", conversion, "FF", "81 00 FF", all, all, all},
    {"BlankPicturesExact", exact, "FF", "81 00 FF", all, all, all},
    {"MissingPixel", conversion, "F0 01 F6 05 05 FF", "81 00 FF", all - 1, all, all},
    {"BothColumnsDrawn", conversion, "F0 01 F6 05 05 FF", "81 00 F0 01 F6 00 0A 05 00 0B 05 FF", all, all, all},
    {"OneColumnOnly", conversion, "F0 01 F6 05 05 FF", "81 00 F0 01 F6 00 0A 05 00 0A 05 FF", all - 1, all, all},
    // The default conversion writes white as the colour byte 0x3F, the exact one as solid white.
    {"WhiteAsTheGreyOf3F", conversion, "F0 00 F8 00 00 F0 0F F6 05 05 FF",
     "81 00 F0 00 F8 00 00 00 F0 3F F6 00 0A 05 00 0B 05 FF", all, all, all},
    {"WhiteAsGreyIsWrongWhenExact", exact, "F0 00 F8 00 00 F0 0F F6 05 05 FF",
     "81 00 F0 00 F8 00 00 00 F0 3F F6 00 0A 05 00 0B 05 FF", all - 1, all, all},
    {"PriorityLessThree", conversion, "F2 07 F6 05 05 FF", "81 00 F1 F2 04 F6 00 0A 05 00 0B 05 FF", all, all, all},
    {"PriorityNotDrawn", conversion, "F2 07 F6 05 05 FF", "81 00 FF", all, all - 1, all},
    {"ControlBand", conversion, "F2 01 F6 05 05 FF", "81 00 F1 FB 0E F6 00 0A 05 00 0B 05 FF", all, all, all},
    {"ControlNotDrawn", conversion, "F2 01 F6 05 05 FF", "81 00 FF", all, all, all - 1},
    {"ControlInOneColumn", conversion, "F2 01 F6 05 05 FF", "81 00 F1 FB 0E F6 00 0B 05 00 0B 05 FF", all, all,
     all - 1},
    // A control line where AGI has none is a difference under either mapping, not a pixel left unjudged.
    {"ControlLineAdded", conversion, "FF", "81 00 F1 FB 0E F6 00 0A 05 00 0B 05 FF", all, all, all - 1},
    {"ControlLineAddedExact", exact, "FF", "81 00 F1 FB 0E F6 00 0A 05 00 0B 05 FF", all, all, all - 1},
    // A control band keeps SCI priority untouched: one left over from an earlier line differs.
    {"PriorityLeftUnderAControlBand", conversion, "F2 09 F6 05 05 F2 01 F6 05 05 FF",
     "81 00 F1 F2 06 F6 00 0A 05 00 0B 05 FC FB 0E F6 00 0A 05 00 0B 05 FF", all, all - 1, all},
    // Priority 3: the default conversion's priority 0, the exact conversion's control 12.
    {"PriorityThreeExact", exact, "F2 03 F6 05 05 FF", "81 00 F1 F2 00 FB 0C F6 00 0A 05 00 0B 05 FF", all, all,
     all},
    {"PriorityThreeAsControlIsWrongByDefault", conversion, "F2 03 F6 05 05 FF",
     "81 00 F1 F2 00 FB 0C F6 00 0A 05 00 0B 05 FF", all, all, all - 1},
    // Priority 4 drawn: the default writes F2 01, the exact conversion leaves SCI's untouched 0.
    {"PriorityFourDrawn", conversion, "F2 04 F6 05 05 FF", "81 00 F1 F2 01 F6 00 0A 05 00 0B 05 FF", all, all, all},
    {"PriorityFourDrawnExact", exact, "F2 04 F6 05 05 FF", "81 00 F1 F2 01 F6 00 0A 05 00 0B 05 FF", all, all - 1,
     all},
};
INSTANTIATE_TEST_SUITE_P(Screens, Comparison, testing::ValuesIn(compare_cases),
                         [](const testing::TestParamInfo<compare_case>& info) { return std::string(info.param.name); });

// The palette indexes found in one cell of the comparison image.
std::set<int> cell_indexes(const indexed_image& image, int row, int column, int width, int height) {
    const image_cell cell = comparison_cell(row, column);
    std::set<int> found;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) found.insert(image.pixels[(cell.top + y) * image.width + cell.left + x]);
    return found;
}

TEST(ComparisonImage, MarksTheDifferingPixelsOnly) {
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    ASSERT_FALSE(draw_agi_picture(from_hex("F0 01 F6 05 05 FF"), *agi));
    ASSERT_FALSE(draw_sci_picture(from_hex("81 00 F0 01 F6 00 0B 05 00 0B 05 FF"), *sci));
    const indexed_image image = comparison_image(*agi, *sci, conversion, sci_interpreter::scummvm);
    ASSERT_EQ(image.palette.size(), 34u);
    EXPECT_EQ(image.palette[32].red, 0xFF);
    const image_cell last = comparison_cell(2, 2);
    ASSERT_GT(image.width, last.left + sci_width);
    ASSERT_GT(image.height, last.top + sci_height);
    const image_cell map = comparison_cell(0, 2);
    std::vector<int> marked;
    for (int y = 0; y < sci_height; ++y)
        for (int x = 0; x < sci_width; ++x)
            if (image.pixels[(map.top + y) * image.width + map.left + x] == 32) marked.push_back(y * sci_width + x);
    // Of the AGI pixel (5, 5) only SCI column 10 is wrong: 11 shows its colour.
    EXPECT_EQ(marked, std::vector<int>{5 * sci_width + 10});
    EXPECT_EQ(image.pixels[(map.top + 5) * image.width + map.left + 11], 16 + 1);  // colour 1, faded
    EXPECT_EQ(image.pixels[(map.top + 6) * image.width + map.left + 10], 16 + 15);  // white, faded
    const image_cell agi_cell = comparison_cell(0, 0);
    EXPECT_EQ(image.pixels[(agi_cell.top + 5) * image.width + agi_cell.left + 10], 1);  // the AGI pixel, widened
    EXPECT_EQ(image.pixels[(agi_cell.top + 5) * image.width + agi_cell.left + 11], 1);
}

TEST(ComparisonImage, AgiControlCellIsEmptyAndEveryCellLabelled) {
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    ASSERT_FALSE(draw_agi_picture(from_hex("F2 09 F8 00 00 FF"), *agi));  // priority 9 everywhere
    ASSERT_FALSE(draw_sci_picture(from_hex("81 00 FF"), *sci));
    const indexed_image image = comparison_image(*agi, *sci, exact, sci_interpreter::original);
    // The priority row shows AGI priority 9; the control row's AGI cell shows none of it.
    EXPECT_EQ(cell_indexes(image, 1, 0, 2 * agi_width, agi_height), std::set<int>{9});
    const std::set<int> control = cell_indexes(image, 2, 0, 2 * agi_width, agi_height);
    EXPECT_EQ(control.count(9), 0u);
    EXPECT_EQ(control.count(33), 1u) << "the empty cell shows the background";
    EXPECT_GT(control.size(), 1u) << "and a label";
    // The labels: text in the header above the cells and in the column left of them.
    const image_cell first = comparison_cell(0, 0);
    int header = 0, rows = 0;
    for (int y = 0; y < first.top; ++y)
        for (int x = 0; x < image.width; ++x) header += image.pixels[y * image.width + x] == 15;
    for (int y = first.top; y < image.height; ++y)
        for (int x = 0; x < first.left; ++x) rows += image.pixels[y * image.width + x] == 15;
    EXPECT_GT(header, 100);
    EXPECT_GT(rows, 100);
}

TEST(Images, ScaledAndSideBySide) {
    indexed_image one = blank_image(2, 1, 3);
    one.pixels[1] = 4;
    const indexed_image big = scaled(one, 3);
    ASSERT_EQ(big.width, 6);
    ASSERT_EQ(big.height, 3);
    EXPECT_EQ(to_hex(big.pixels), "03 03 03 04 04 04 03 03 03 04 04 04 03 03 03 04 04 04");
    const indexed_image pair[] = {one, blank_image(1, 2, 5)};
    const indexed_image joined = side_by_side(pair, 1, 8);
    ASSERT_EQ(joined.width, 4);
    ASSERT_EQ(joined.height, 2);
    EXPECT_EQ(to_hex(joined.pixels), "03 04 08 05 08 08 08 05");
}

}  // namespace
}  // namespace tessik::test

namespace tessik::test {
namespace {

using namespace preview;

TEST(Labels, DrawsGlyphsInTheirColourAndCutsAtTheEdge) {
    indexed_image image = blank_image(12, 8, 0);
    draw_text(image, 0, 0, "i-", 5);  // lower case drawn as a capital
    std::string rows;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 11; ++x) rows += image.pixels[y * 12 + x] == 5 ? '#' : '.';
        rows += '\n';
    }
    EXPECT_EQ(rows,
              ".###.......\n"
              "..#........\n"
              "..#........\n"
              "..#...#####\n"
              "..#........\n"
              "..#........\n"
              ".###.......\n");
    EXPECT_EQ(text_width("i-"), 11);
    draw_text(image, 9, 5, "W", 6);  // half outside: drawn as far as the image goes
    EXPECT_EQ(image.pixels[5 * 12 + 9], 6);
}

}  // namespace
}  // namespace tessik::test
