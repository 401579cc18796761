// The library's front door: both modes, how a run ends, and its one-line reasons.
#include <gtest/gtest.h>

#include "translate/convert_picture.h"
#include "tessik/convert.h"
#include "tests/support/hex.h"
#include "translate/exact.h"

namespace tessik::test {
namespace {

// The whole output of an exact conversion stopped before any picture command: 15 bytes, with no
// end code after them, since only a completed run gets one.
const char* const start = "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9";

// One run and everything expected of it. The name becomes part of the gtest test name, so it must
// be unique and hold only letters, digits and underscores.
struct ending_case {
    const char* name;
    const char* input;
    mode how;
    ending end;
    stop_reason reason;
    // For an unknown code this is the position of that byte; for a cut-short command it is the
    // input's length, so F6 0A gives 2, one past its last byte.
    std::uint64_t offset;
    const char* text;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ending_case;
// without it a failure would dump the struct's raw bytes.
void PrintTo(const ending_case& c, std::ostream* os) { *os << c.name; }

class FrontDoor : public testing::TestWithParam<ending_case> {};

TEST_P(FrontDoor, TellsHowTheRunEnded) {
    const ending_case& c = GetParam();
    const std::vector<std::uint8_t> input = from_hex(c.input);
    const picture_conversion result = convert(input, c.how);
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.offset, c.offset);
    EXPECT_EQ(describe(result), c.text);
    // The same bytes as the conversions the programs have always run.
    const conversion_result before = c.how == mode::exact ? convert_exact_in_memory(input) : convert_in_memory(input);
    // Stopped cases are compared too, so the bytes written before the stop must also match.
    EXPECT_EQ(to_hex(result.sci), to_hex(before.output));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontDoor,
    testing::Values(
        ending_case{"EmptyLiteral", "", mode::literal, ending::completed, stop_reason::none, 0, ""},
        ending_case{"EmptyExact", "", mode::exact, ending::completed, stop_reason::none, 0, ""},
        ending_case{"LineLiteral", "F0 04 F6 0A 14 0C 14 FF", mode::literal, ending::completed, stop_reason::none, 0, ""},
        ending_case{"LineExact", "F0 04 F6 0A 14 0C 14 FF", mode::exact, ending::completed, stop_reason::none, 0, ""},
        ending_case{"UnknownCodeLiteral", "F0 04 12", mode::literal, ending::stopped, stop_reason::unknown_code, 2,
                    "unknown picture code 0x12 at byte 2"},
        ending_case{"UnknownCodeExact", "F0 04 FB", mode::exact, ending::stopped, stop_reason::unknown_code, 2,
                    "unknown picture code 0xFB at byte 2"},
        ending_case{"CutShortLiteral", "F6 0A", mode::literal, ending::stopped, stop_reason::cut_short, 2,
                    "picture data cut short: it ends at byte 2, inside a command"},
        ending_case{"CutShortExact", "F6 0A", mode::exact, ending::stopped, stop_reason::cut_short, 2,
                    "picture data cut short: it ends at byte 2, inside a command"}),
    [](const testing::TestParamInfo<ending_case>& info) { return std::string(info.param.name); });

TEST(FrontDoor, ExactRefusesMoreThanAPictureResourceHoldsButKeepsTheStart) {
    // Parentheses give 65,537 copies of 0xFF; braces would ask for a list of two elements. Size
    // alone causes the stop, as the same fill one byte shorter completes below.
    const std::vector<std::uint8_t> input(exact_input_limit + 1, 0xFF);
    const picture_conversion result = convert(input, mode::exact);
    EXPECT_EQ(result.end, ending::stopped);
    EXPECT_EQ(result.reason, stop_reason::input_too_large);
    EXPECT_EQ(to_hex(result.sci), start);
    EXPECT_EQ(describe(result), "too large for the exact conversion: more than 65536 bytes");
    EXPECT_EQ(convert(std::vector<std::uint8_t>(exact_input_limit, 0xFF), mode::exact).end, ending::completed);
}

// Unlike an oversized exact input, which stops the run, an oversized output has an ending of its
// own and the bytes are still returned.
TEST(FrontDoor, AnOutputLargerThanAnInterpreterLoadsIsToldAsSuch) {
    // Absolute lines of many points: each AGI point becomes two SCI points of three bytes.
    std::vector<std::uint8_t> input{0xF0, 0x04, 0xF6};
    while (input.size() < 40000) input.insert(input.end(), {0x10, 0x10, 0x20, 0x20});
    // The loop leaves 3 + 4 * 10,000 = 40,003 bytes, or 20,000 whole points, so no command is cut
    // short and the output comes to roughly 120,000 bytes.
    const picture_conversion result = convert(input, mode::literal);
    // An assertion, because the checks below mean nothing if the output fits.
    ASSERT_GT(result.sci.size(), largest_loadable_file);
    EXPECT_EQ(result.end, ending::too_large);
    EXPECT_EQ(describe(result), "the SCI picture is " + std::to_string(result.sci.size()) +
                                    " bytes, over the 65520 an SCI interpreter loads");
}

}  // namespace
}  // namespace tessik::test
