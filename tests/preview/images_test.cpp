// Screen images and the comparison of an AGI picture with an SCI one.
#include <gtest/gtest.h>

#include <memory>

#include "preview/compare.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

using namespace draw;
using namespace preview;

constexpr long all = agi_width * agi_height;

struct compare_case {
    const char* name;
    const char* agi;
    const char* sci;
    long visual;  // matching pixels; the visual screen compares every pixel
    long priority_compared, priority, control_compared, control;
};

void PrintTo(const compare_case& c, std::ostream* os) { *os << c.name; }

class Comparison : public testing::TestWithParam<compare_case> {};

TEST_P(Comparison, CountsThePixelsThatMatch) {
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    ASSERT_FALSE(draw_agi_picture(from_hex(GetParam().agi), *agi));
    ASSERT_FALSE(draw_sci_picture(from_hex(GetParam().sci), *sci));
    const picture_match match = compare_pictures(*agi, *sci);
    EXPECT_EQ(match.visual.compared, all);
    EXPECT_EQ(match.visual.matching, GetParam().visual);
    EXPECT_EQ(match.priority.compared, GetParam().priority_compared);
    EXPECT_EQ(match.priority.matching, GetParam().priority);
    EXPECT_EQ(match.control.compared, GetParam().control_compared);
    EXPECT_EQ(match.control.matching, GetParam().control);
}

const compare_case compare_cases[] = {
    {"BlankPictures", "FF", "81 00 FF", all, all, all, 0, 0},
    {"MissingPixel", "F0 01 F6 05 05 FF", "81 00 FF", all - 1, all, all, 0, 0},
    {"BothColumnsDrawn", "F0 01 F6 05 05 FF", "81 00 F0 01 F6 00 0A 05 00 0B 05 FF", all, all, all, 0, 0},
    {"OneColumnOnly", "F0 01 F6 05 05 FF", "81 00 F0 01 F6 00 0A 05 00 0A 05 FF", all - 1, all, all, 0, 0},
    {"WhiteAsTheGreyOf3F", "F0 00 F8 00 00 F0 0F F6 05 05 FF",
     "81 00 F0 00 F8 00 00 00 F0 3F F6 00 0A 05 00 0B 05 FF", all, all, all, 0, 0},
    {"PriorityLessThree", "F2 07 F6 05 05 FF", "81 00 F1 F2 04 F6 00 0A 05 00 0B 05 FF", all, all, all, 0, 0},
    {"PriorityNotDrawn", "F2 07 F6 05 05 FF", "81 00 FF", all, all, all - 1, 0, 0},
    {"ControlBand", "F2 01 F6 05 05 FF", "81 00 F1 FB 0E F6 00 0A 05 00 0B 05 FF", all, all - 1, all - 1, 1, 1},
    {"ControlNotDrawn", "F2 01 F6 05 05 FF", "81 00 FF", all, all - 1, all - 1, 1, 0},
    {"ControlInOneColumn", "F2 01 F6 05 05 FF", "81 00 F1 FB 0E F6 00 0B 05 00 0B 05 FF", all, all - 1, all - 1, 1, 0},
    // Where AGI has priority 3 or more the mapping says nothing about the control screen.
    {"ControlOverPriorityNotJudged", "FF", "81 00 F1 FB 0E F6 00 0A 05 00 0B 05 FF", all, all, all, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Screens, Comparison, testing::ValuesIn(compare_cases),
                         [](const testing::TestParamInfo<compare_case>& info) { return std::string(info.param.name); });

TEST(ComparisonImage, MarksTheDifferingPixelsOnly) {
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    ASSERT_FALSE(draw_agi_picture(from_hex("F0 01 F6 05 05 FF"), *agi));
    ASSERT_FALSE(draw_sci_picture(from_hex("81 00 FF"), *sci));
    const indexed_image image = comparison_image(*agi, *sci);
    ASSERT_EQ(image.width, 3 * sci_width + 2 * 4);
    ASSERT_EQ(image.height, 3 * sci_height + 2 * 4);
    ASSERT_EQ(image.palette.size(), 33u);
    const int map_left = 2 * (sci_width + 4);
    int marked = 0;
    for (int y = 0; y < sci_height; ++y)
        for (int x = 0; x < sci_width; ++x) marked += image.pixels[y * image.width + map_left + x] == 32;
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(image.pixels[5 * image.width + map_left + 10], 32);
    EXPECT_EQ(image.pixels[5 * image.width + map_left + 11], 32);
    EXPECT_EQ(image.pixels[6 * image.width + map_left + 10], 16 + 15);  // white, dimmed
    EXPECT_EQ(image.pixels[5 * image.width + 10], 1);                   // the AGI pixel, widened
    EXPECT_EQ(image.pixels[5 * image.width + 11], 1);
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
