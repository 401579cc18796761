// Every translator in memory: AGI commands in, SCI commands out, one table of
// cases per family. Expected output is what stands between the prologue and
// the end code.
#include <gtest/gtest.h>

#include "translate/convert_picture.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

// commands_of cuts this many bytes off the front of each result. The cases hold for the start as
// it is now: if its length changes, every expected value shifts until this number follows.
constexpr std::size_t start_size = 15;  // header and prologue

// Both texts go through from_hex, so the spaces and commas in them only group the bytes for the
// reader.
struct translation_case {
    const char* name;
    const char* input;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup. Without it a parameter is printed as the raw
// bytes of its three pointers, which say nothing and may change from run to run.
void PrintTo(const translation_case& c, std::ostream* os) { *os << c.name; }

// The commands a complete conversion writes, without the start and the end code.
std::string commands_of(const char* input, std::size_t buffer_size = pic_reader::default_buffer_size) {
    const conversion_result result = convert_in_memory(from_hex(input), buffer_size);
    // A stop is returned as text, which can never equal a row of hex, so the case fails and shows
    // the reason in the same comparison.
    if (result.stop) return std::string("stopped: ") + result.stop->what();
    // The size is tested first, so back() is not called on an empty output and the subtraction
    // below cannot wrap. The smallest output accepted is 16 bytes, which gives an empty text: a
    // picture without commands.
    if (result.output.size() < start_size + 1 || result.output.back() != 0xFF) return "no end code";
    return to_hex(std::span(result.output).subspan(start_size, result.output.size() - start_size - 1));
}

// The tables below share this one fixture. A new family needs only a table and an instantiation
// with a prefix of its own.
class Translation : public testing::TestWithParam<translation_case> {};

// Commands whole in the buffers are translated in place by the code loop; tiny
// buffers send them to the stream translators, which must write the same.
TEST_P(Translation, WritesExactlyTheExpectedBytes) {
    // The braces around 2 and 5 make them std::size_t, since a braced list in a range-for must
    // have one element type.
    for (const std::size_t buffer_size : {pic_reader::default_buffer_size, std::size_t{2}, std::size_t{5}}) {
        EXPECT_EQ(commands_of(GetParam().input, buffer_size), to_hex(from_hex(GetParam().expected)))
            << "input: " << GetParam().input << ", buffers of " << buffer_size;
    }
}

// The name becomes part of the test's name, so within a table it must be unique and made of
// letters, digits and underscores only.
std::string case_name(const testing::TestParamInfo<translation_case>& info) { return info.param.name; }

// Priorities 0 to 2 become control 15 minus the value; from 3 up the value less 3 is kept to four
// bits, so 10 gives 0D and 13 gives 00. White is matched on the whole byte before the high bits
// are dropped: 0F gives 3F, but 1F gives 0F. F3 becomes FC while the last band set was control,
// and a colour command can set it too, as F0 01 does after F2 04. An operand missing at the end
// counts as FF, hence F2 0C.
const translation_case colour_cases[] = {
    {"WhiteBecomesColour3F", "F0 0F", "F0 3F"},
    {"ColoursBelowWhitePass", "F0 0E", "F0 0E"},
    {"HighColourBitsDropped", "F0 1F", "F0 0F"},
    {"Colour10BecomesBlack", "F0 10", "F0 00"},
    {"VisualOff", "F1", "F1"},
    {"Priority0IsControl15", "F2 00", "FB 0F"},
    {"Priority2IsControl13", "F2 02", "FB 0D"},
    {"Priority3IsPriority0", "F2 03", "F2 00"},
    {"Priority15IsPriority12", "F2 0F", "F2 0C"},
    {"Priority10WrapsBelowZeroWithinTheNibble", "F2 10 F2 11 F2 12 F2 13", "F2 0D F2 0E F2 0F F2 00"},
    {"PriorityOffBeforeAnyBandIsPriorityBand", "F3", "F3"},
    {"PriorityOffAfterControlBand", "F2 01 F3", "FB 0E FC"},
    {"PriorityOffAfterPriorityBand", "F2 05 F3", "F2 02 F3"},
    {"VisualColourAlsoSetsTheBand", "F2 04 F0 01 F3", "F2 01 F0 01 FC"},
    {"PenPassesThroughAndIsSelectedAgainAfterRuns", "F9 37 F6 00 00", "F9 37, F6 00 00 00, F6 00 01 00, F9 37"},
    {"ColourOperandAtTheEndIsFF", "F0", "F0 0F"},
    {"PriorityOperandAtTheEndIsFF", "F2", "F2 0C"},
    {"PenOperandAtTheEndIsFF", "F9", "F9 FF"},
    {"OperandsAreNeverTested", "F0 F6 F9 FA F2 F8", "F0 06 F9 FA F2 05"},
};
INSTANTIATE_TEST_SUITE_P(ColourPriorityPen, Translation, testing::ValuesIn(colour_cases), case_name);

// Columns double, and each run is written twice, at 2x and 2x + 1, after a dot at 2x - 1 that
// column 0 has no room for. Start 0A 14 gives the dot at 13, then runs from 14 and 15. The ninth
// bit of a doubled column goes into the high nibble of the byte before it: 90 becomes 120, written
// 10 20. Corner runs come out as plain F6 lists with each corner spelled out, and the picture's
// pen is selected again after the second run.
const translation_case line_run_cases[] = {
    {"AbsoluteRun", "F6 0A 14 0C 14 FF",
     "F9 00 F4 00 13 14, F6 00 14 14 00 18 14, F6 00 15 14 00 19 14, F9 00"},
    {"StartColumnZeroHasNoDot", "F6 00 05 02 09 FF", "F6 00 00 05 00 04 09, F6 00 01 05 00 05 09, F9 00"},
    {"StartColumnOneHasADotAtColumnOne", "F6 01 05", "F9 00 F4 00 01 05, F6 00 02 05, F6 00 03 05, F9 00"},
    {"ColumnsFrom128HaveTheHighNibble", "F6 05 06 90 60 9E 70 FF",
     "F9 00 F4 00 09 06, F6 00 0A 06 10 20 60 10 3C 70, F6 00 0B 06 10 21 60 10 3D 70, F9 00"},
    {"YBytesAreNeverTested", "F6 00 30 9F A7 F0 00", "F6 00 00 30 10 3E A7, F6 00 01 30 10 3F A7, F9 00, F0 00"},
    {"LoneStartPoint", "F6 90 A0 F0 00", "F9 00 F4 10 1F A0, F6 10 20 A0, F6 10 21 A0, F9 00, F0 00"},
    {"DoubledColumnCrosses256", "F6 7F 00 80 00",
     "F9 00 F4 00 FD 00, F6 00 FE 00 10 00 00, F6 00 FF 00 10 01 00, F9 00"},
    {"XBytes120To127WritePointBytesOfF0AndUp", "F6 78 10 7F 11",
     "F9 00 F4 00 EF 10, F6 00 F0 10 00 FE 11, F6 00 F1 10 00 FF 11, F9 00"},
    {"StartPointMadeOfCodeBytes", "F6 F0 05 FF", "F9 00 F4 10 DF 05, F6 10 E0 05, F6 10 E1 05, F9 00"},
    {"CornerRunXFirst", "F5 0A 14 0C 16 FF",
     "F9 00 F4 00 13 14, F6 00 14 14 00 18 14 00 18 16, F6 00 15 14 00 19 14 00 19 16, F9 00"},
    {"CornerRunYFirst", "F4 0A 14 16 0C FF",
     "F9 00 F4 00 13 14, F6 00 14 14 00 14 16 00 18 16, F6 00 15 14 00 15 16 00 19 16, F9 00"},
    {"OddCornerRunXFirstEndsOnX", "F5 0A 14 0C", "F9 00 F4 00 13 14, F6 00 14 14 00 18 14, F6 00 15 14 00 19 14, F9 00"},
    {"OddCornerRunYFirstEndsOnY", "F4 0A 14 16 0C 18",
     "F9 00 F4 00 13 14, F6 00 14 14 00 14 16 00 18 16 00 18 18, F6 00 15 14 00 15 16 00 19 16 00 19 18, F9 00"},
    {"CornerStartPointMadeOfCodeBytes", "F4 FA FB 10", "F9 00 F4 10 F3 FB, F6 10 F4 FB 10 F4 10, F6 10 F5 FB 10 F5 10, F9 00"},
    {"RunsSelectThePicturesPen", "F9 12 F6 00 00 F4 00 00", "F9 12, F6 00 00 00, F6 00 01 00, F9 12, F6 00 00 00, F6 00 01 00, F9 12"},
    {"EndOfInputEndsTheListLikeTheEndCode", "F6 0A 14 0C 14",
     "F9 00 F4 00 13 14, F6 00 14 14 00 18 14, F6 00 15 14 00 19 14, F9 00"},
};
INSTANTIATE_TEST_SUITE_P(LineRuns, Translation, testing::ValuesIn(line_run_cases), case_name);

// A relative line is written once, without the dot or the second run. Each step byte becomes two,
// y first: y as sign and magnitude, the doubled x in two's complement. So 99 (both -1) gives 81
// FE, and E8 (x -6, y minus zero) gives 80 F4. A minus zero in x is lost, as 80 gives 00 00, while
// one in y stays as 80.
const translation_case relative_cases[] = {
    {"EveryStepShape", "F7 0A 14 11 99 7F E8 00 80 08 88 FF",
     "F5 00 14 14, 01 02, 81 FE, 87 0E, 80 F4, 00 00, 00 00, 80 00, 80 00"},
    {"NoStepsHighColumn", "F7 90 A0 F1", "F5 10 20 A0, F1"},
    {"LargestSteps", "F7 00 00 77 EF", "F5 00 00 00, 07 0E, 87 F4"},
    {"StartPointMadeOfCodeBytes", "F7 FF FF 01", "F5 10 FE FF 01 00"},
    {"EndOfInputEndsTheSteps", "F7 0A 14 11", "F5 00 14 14 01 02"},
};
INSTANTIATE_TEST_SUITE_P(RelativeLines, Translation, testing::ValuesIn(relative_cases), case_name);

// A fill point is written once, a plot twice, the second time size + 1 columns further right: size
// 0 gives 14 and 15, size 7 gives 14 and 1C. In a textured list both copies carry the texture
// byte, and only that byte is tested for a code, so F0 there ends the list while F0 as x is column
// 1E0.
const translation_case fill_and_plot_cases[] = {
    {"Fill", "F8 0A 14 90 20 FF", "F8 00 14 14 10 20 20"},
    {"EmptyFill", "F8 FF", "F8"},
    {"FillYIsNotTested", "F8 0A F5 0C 10 FF", "F8 00 14 F5 00 18 10"},
    {"FillAtEndOfInput", "F8 0A 14", "F8 00 14 14"},
    {"PlotWithPenSize0", "FA 0A 14", "FA 00 14 14 00 15 14"},
    {"PlotWithPenSize7", "F9 07 FA 0A 14", "F9 07 FA 00 14 14 00 1C 14"},
    {"RectanglePenShiftsBySizeOnly", "F9 13 FA 0A 14", "F9 13 FA 00 14 14 00 18 14"},
    {"PlotAtTheLargestColumn", "F9 07 FA EF 20", "F9 07 FA 10 DE 20 10 E6 20"},
    {"TexturedPlotsCarryTheirTextureByte", "F9 23 FA 40 0A 14 42 0B 15 FF",
     "F9 23 FA 40 00 14 14 40 00 18 14 42 00 16 15 42 00 1A 15"},
    {"TexturedPlotXAndYAreNotTested", "F9 20 FA 00 F0 F1", "F9 00 FA 10 E0 F1 10 E1 F1"},
    {"TexturedListEndsAtACodeTextureByte", "F9 20 FA F0 05", "F9 00 FA F0 05"},
    {"TexturedRectanglePen", "F9 31 FA 10 01 02", "F9 31 FA 10 00 02 02 10 00 04 02"},
    {"PenWithoutTextureAfterTexturedPen", "F9 20 F9 00 FA 01 02", "F9 00 F9 00 FA 00 02 02 00 03 02"},
    {"PenWithoutTextureAfterTexturedSize1", "F9 21 FA 04 01 02 F9 01 FA 01 02",
     "F9 21 FA 04 00 02 02 04 00 04 02 F9 01 FA 00 02 02 00 04 02"},
};
INSTANTIATE_TEST_SUITE_P(FillsAndPlots, Translation, testing::ValuesIn(fill_and_plot_cases), case_name);

// A textured pen of size 0 is written solid: Sierra's SCI0 interpreter reads
// no texture byte for that pattern. Its AGI plots are still three bytes each.
const translation_case textured_size_0_cases[] = {
    {"PlotsArePlainPoints", "F9 20 FA 40 0A 14 42 0B 15 FF", "F9 00 FA 00 14 14 00 15 14 00 16 15 00 17 15"},
    {"RectanglePen", "F9 30 FA 40 0A 14", "F9 10 FA 00 14 14 00 15 14"},
    {"OtherPenBitsPass", "F9 A8 FA 40 0A 14", "F9 88 FA 00 14 14 00 15 14"},
    {"PenByteAboveF0", "F9 F0 FA 40 0A 14", "F9 D0 FA 00 14 14 00 15 14"},
    {"ListEndsAtACodeTextureByte", "F9 20 FA 02 0A 14 F1", "F9 00 FA 00 14 14 00 15 14 F1"},
    {"PlotYIsNotTested", "F9 20 FA 02 0A F1 F1", "F9 00 FA 00 14 F1 00 15 F1 F1"},
    {"SelectedAgainSolidAfterRuns", "F9 20 F6 00 00 F4 00 00 01",
     "F9 00, F6 00 00 00, F6 00 01 00, F9 00, F6 00 00 00 00 00 01, F6 00 01 00 00 01 01, F9 00"},
    {"Sizes1To7KeepTheirTexture", "F9 27 FA 40 0A 14 F6 00 00",
     "F9 27 FA 40 00 14 14 40 00 1C 14, F6 00 00 00, F6 00 01 00, F9 27"},
    {"SolidSize0IsUnchanged", "F9 10 FA 0A 14", "F9 10 FA 00 14 14 00 15 14"},
};
// Bit 20 is cleared only when the low three bits are zero: A8 becomes 88 and F0 becomes D0, while
// 27 and 10 pass unchanged. The texture bytes are still read from the input and then dropped, so
// 40 0A 14 42 0B 15 leaves the points 14 14, 15 14, 16 15 and 17 15.
INSTANTIATE_TEST_SUITE_P(TexturedSize0, Translation, testing::ValuesIn(textured_size_0_cases), case_name);

// Data cut short: the input ends where an untested byte is due.
struct cut_short_case {
    const char* name;
    const char* input;
    // Counted from the start of the input. In every row it equals the number of input bytes, since
    // the missing byte is the one just after the last.
    std::uint64_t offset;
};

void PrintTo(const cut_short_case& c, std::ostream* os) { *os << c.name; }

class CutShort : public testing::TestWithParam<cut_short_case> {};

TEST_P(CutShort, StopsWithTheOffsetWhereTheByteWasDue) {
    for (const std::size_t buffer_size : {pic_reader::default_buffer_size, std::size_t{2}}) {
        const conversion_result result = convert_in_memory(from_hex(GetParam().input), buffer_size);
        // An assertion that ends the test, because the lines below dereference the stop.
        ASSERT_TRUE(result.stop.has_value());
        EXPECT_EQ(result.stop->kind(), stop_kind::cut_short);
        EXPECT_EQ(result.stop->offset(), GetParam().offset);
        EXPECT_NE(result.output.back(), 0xFF) << "no end code after a stop";
    }
}

// Only a missing untested byte stops a conversion. F6 0A 14 0C 14 ends where a new x may be absent
// and is complete in the table of line runs; without its last byte the y is due at offset 4 and
// the conversion stops. No case here writes FF as an operand, so an FF at the end of the output
// could only be the end code.
const cut_short_case cut_short_cases[] = {
    {"LineRunWithoutStart", "F6", 1},       {"LineRunWithoutStartY", "F6 0A", 2},
    {"LineRunPointWithoutY", "F6 0A 14 0C", 4}, {"CornerRunWithoutStartY", "F4 0A", 2},
    {"RelativeRunWithoutStartY", "F7 0A", 2}, {"FillWithoutY", "F8 0A 14 0B", 4},
    {"PlotWithoutY", "FA 0A", 2},          {"TexturedPlotWithoutX", "F9 20 FA 40", 4},
    {"TexturedPlotWithoutY", "F9 20 FA 40 0A", 5},
};
INSTANTIATE_TEST_SUITE_P(Translators, CutShort, testing::ValuesIn(cut_short_cases),
                         [](const testing::TestParamInfo<cut_short_case>& info) { return info.param.name; });

}  // namespace
}  // namespace tessik::test
