// Whole pictures in memory: how a conversion starts and ends, and where it stops.
#include <gtest/gtest.h>

#include "translate/convert_picture.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/sci_grammar.h"

namespace tessik::test {
namespace {

// Every conversion begins with these bytes, even one that stops at the first input byte. A point
// is three bytes: the high bits of x and y share the first, so 10 3F A8 is x 0x13F = 319, y 168.
// The line thus runs along row 168 from x 0 to 319, and the fill starts just below it at (0, 169).
const char* const start = "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9";

// Rows leave out the start bytes, which the test puts in front of output. The offset counts input
// bytes and is compared only when stop is not empty.
struct picture_case {
    const char* name;
    const char* input;
    const char* output;        // the whole output
    const char* stop = "";     // what() of the stop, or empty for a completed conversion
    std::uint64_t offset = 0;  // the stop's offset
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// struct.
void PrintTo(const picture_case& c, std::ostream* os) { *os << c.name; }

class Picture : public testing::TestWithParam<picture_case> {};

TEST_P(Picture, ConvertsOrStopsAsExpected) {
    const picture_case& c = GetParam();
    const conversion_result result = convert_in_memory(from_hex(c.input));
    // Compared before the branch on stop, so a stopped conversion must also have kept exactly what
    // it wrote up to then.
    EXPECT_EQ(to_hex(result.output), to_hex(concat({from_hex(start), from_hex(c.output)})));
    if (*c.stop == '\0') {
        EXPECT_FALSE(result.stop.has_value()) << result.stop->what();
        EXPECT_EQ(sci_grammar_error(result.output), "");
    } else {
        // ASSERT leaves the test here if there is no stop, before the lines below dereference it.
        ASSERT_TRUE(result.stop.has_value());
        EXPECT_STREQ(result.stop->what(), c.stop);
        EXPECT_EQ(result.stop->offset(), c.offset);
    }
}

// AGI x is doubled and drawn at both columns: the line from (10, 20) to (12, 20) becomes one from
// 20 to 24 and one from 21 to 25.
const picture_case picture_cases[] = {
    {"EmptyPicture", "", "FF"},
    {"OnlyTheEndCode", "FF", "FF"},
    {"NothingAfterTheEndCodeIsRead", "FF 12 F6", "FF"},
    {"TypicalPicture", "F0 04 F6 0A 14 0C 14 FF",
     "F0 04, F9 00 F4 00 13 14, F6 00 14 14 00 18 14, F6 00 15 14 00 19 14, F9 00, FF"},
    {"FirstByteWithoutTranslation", "12", "", "unknown picture code", 0},
    {"CodeFBHasNoTranslation", "F1 FB", "F1", "unknown picture code", 1},
    {"CodeFCHasNoTranslation", "FC", "", "unknown picture code", 0},
    {"CodeFDHasNoTranslation", "FD", "", "unknown picture code", 0},
    {"CodeFEHasNoTranslation", "FE", "", "unknown picture code", 0},
    {"ByteAfterAListIsReadAsACode", "F8 0A 14 F1 0D", "F8 00 14 14 F1", "unknown picture code", 4},
    // The end of input inside a list never puts the list's last byte at a code position.
    {"EndOfInputAfterAFillPoint", "F8 0A 14", "F8 00 14 14 FF"},
    {"EndOfInputAfterACornerByte", "F5 0A 14 0C", "F9 00 F4 00 13 14, F6 00 14 14 00 18 14, F6 00 15 14 00 19 14, F9 00, FF"},
    {"EndOfInputAfterARelativeStep", "F7 0A 14 11", "F5 00 14 14 01 02 FF"},
    {"EndOfInputAfterATexturedPlot", "F9 20 FA 40 0A 14", "F9 00 FA 00 14 14 00 15 14 FF"},
    {"EndOfInputAfterATexturedSize1Plot", "F9 21 FA 40 0A 14", "F9 21 FA 40 00 14 14 40 00 16 14 FF"},
    {"EndOfInputAfterAColourOperand", "F0 04", "F0 04 FF"},
    {"CutShortKeepsWhatWasWritten", "F1 F6 0A", "F1", "picture data cut short", 3},
};
// GoogleTest accepts only unique names of letters and digits here.
INSTANTIATE_TEST_SUITE_P(Conversion, Picture, testing::ValuesIn(picture_cases),
                         [](const testing::TestParamInfo<picture_case>& info) { return info.param.name; });

TEST(Conversion, ShippedExamplesAreWellFormed) {
    for (const char* name : {"typical.agp", "textured.agp", "junk-after-end.agp"}) {
        const conversion_result result = convert_in_memory(read_file(example_picture(name)));
        EXPECT_FALSE(result.stop.has_value()) << name;
        EXPECT_EQ(sci_grammar_error(result.output), "") << name;
    }
}

TEST(Conversion, ShippedPictureWithAnExtendedCodeStops) {
    const conversion_result result = convert_in_memory(read_file(example_picture("unknown-code.agp")));
    ASSERT_TRUE(result.stop.has_value());
    EXPECT_EQ(result.stop->kind(), stop_kind::unknown_code);
    // A stopped conversion writes no closing FF, hence the false, which the checks of completed
    // output omit.
    EXPECT_EQ(sci_grammar_error(result.output, false), "");
}

}  // namespace
}  // namespace tessik::test
