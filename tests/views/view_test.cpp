// The view conversion: the reference vectors byte for byte, the bad views with
// their reasons, the drawing models' placement, the layout Sierra's SCI0
// interpreter needs, and a mutation sweep.
#include <gtest/gtest.h>

#include <stdexcept>

#include "draw/view.h"
#include "streams/agi_view.h"
#include "streams/sci_view.h"
#include "tessik/view.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

std::string repeat(const char* byte, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += std::string(byte) + " ";
    return text;
}

// One loop, one cel whose header and rows are `cel`.
bytes one_cel_view(const std::string& cel) { return from_hex("01 01 01 00 00 07 00 01 03 00 " + cel); }

const std::string a1 = "01 01 01 00 00 07 00 01 03 00 03 02 00 12 00 01 22 00";
const std::string a1_sci = "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 06 00 02 00 03 00 00 00 41 20 20 42";
const std::string a3 = "01 01 02 00 00 09 00 09 00 01 03 00 03 01 80 11 21 00 00";
const std::string a4 = "01 01 01 00 00 07 00 01 03 00 82 01 00 " + repeat("1F", 8) + "1A 00";

struct vector_case {
    const char* name;
    std::string agi;
    std::string sci;
};

void PrintTo(const vector_case& c, std::ostream* os) { *os << c.name; }

class ViewVectors : public testing::TestWithParam<vector_case> {};

TEST_P(ViewVectors, ConvertToTheReferenceBytesAndDrawAlike) {
    const vector_case& c = GetParam();
    const view_conversion result = convert_view(from_hex(c.agi));
    ASSERT_EQ(result.end, view_ending::completed) << describe(result);
    EXPECT_EQ(to_hex(result.sci), to_hex(from_hex(c.sci)));
    EXPECT_EQ(result.size, result.sci.size());
    const draw::drawn_view agi = draw::draw_agi_view(from_hex(c.agi));
    for (const sci::reading how : {sci::reading::sierra, sci::reading::scummvm}) {
        const draw::view_comparison same = draw::compare_views(agi, draw::draw_sci_view(result.sci, how, false));
        EXPECT_EQ(same.differing, 0u) << same.first_difference;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewVectors,
    testing::Values(
        vector_case{"A1", a1, a1_sci},
        vector_case{"A2ClearKey5DrawsColour0", "01 01 01 00 00 07 00 01 03 00 02 01 05 01 51 00",
                    "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 04 00 01 00 02 00 05 00 20 25"},
        vector_case{"A3MirroredLoopAsPlainLoopOfFlippedPixels", a3,
                    "80 00 02 00 00 00 00 00 00 00 0C 00 12 00 01 00 00 00 18 00 01 00 00 00 23 00 "
                    "06 00 01 00 03 00 00 00 21 22 20 06 00 01 00 03 00 00 00 20 22 21"},
        vector_case{"A4WideCelPaddedOnItsLeft", a4,
                    "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 0A 01 01 00 7F 00 00 00 60 " +
                        repeat("F1", 17) + "51"},
        vector_case{"B6NoLoops", "01 01 00 00 00", "80 00 00 00 00 00 00 00 00 00"},
        vector_case{"EmptyCelAsTwoTransparentPixels", "01 01 01 00 00 07 00 01 03 00 01 01 00 00",
                    "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 02 00 01 00 01 00 00 00 20"},
        vector_case{"IdenticalCelsShareTheirData",
                    "01 01 01 00 00 07 00 02 05 00 0A 00 01 01 00 11 00 01 01 00 11 00",
                    "80 00 01 00 00 00 00 00 00 00 0A 00 02 00 00 00 12 00 12 00 02 00 01 00 01 00 00 00 21"},
        // Nine loops share one loop header; the cel is stored for loop 0, so
        // the eight others (loop 8 too, whose low bits are those of loop 0)
        // hold it mirrored, all eight sharing one copy.
        vector_case{"EveryLoopButTheStoredOneHoldsTheFlippedCel",
                    "01 01 09 00 00 17 00 17 00 17 00 17 00 17 00 17 00 17 00 17 00 17 00 01 03 00 02 01 80 11 00",
                    "80 00 09 00 00 00 00 00 00 00 1A 00 20 00 26 00 2C 00 32 00 38 00 3E 00 44 00 4A 00 "
                    "01 00 00 00 50 00 " + repeat("01 00 00 00 5A 00", 8) +
                    "04 00 01 00 02 00 00 00 21 20 04 00 01 00 02 00 00 00 20 21"}),
    [](const testing::TestParamInfo<vector_case>& info) { return std::string(info.param.name); });

// How a row's runs become SCI runs: neighbours of one colour joined (across
// runs of no pixels too), the rest of the row joined to a transparent last
// run, stretches of 15 pixels and then the rest. One cel of `width` x rows,
// unmirrored, as the only cel of a view.
struct row_case {
    const char* name;
    int width;
    int rows;
    int clear_key;
    std::string agi_rows;
    std::string sci_rows;
};

void PrintTo(const row_case& c, std::ostream* os) { *os << c.name; }

class CelRows : public testing::TestWithParam<row_case> {};

TEST_P(CelRows, BecomeTheRunsTheInterpreterDraws) {
    const row_case& c = GetParam();
    const bytes cel = {static_cast<std::uint8_t>(c.width), static_cast<std::uint8_t>(c.rows), static_cast<std::uint8_t>(c.clear_key)};
    const bytes agi = one_cel_view(to_hex(cel) + " " + c.agi_rows);
    const view_conversion result = convert_view(agi);
    ASSERT_EQ(result.end, view_ending::completed) << describe(result);
    const bytes cel_header = {static_cast<std::uint8_t>(2 * c.width), 0, static_cast<std::uint8_t>(c.rows), 0,
                              static_cast<std::uint8_t>(c.width), 0, static_cast<std::uint8_t>(c.clear_key), 0};
    EXPECT_EQ(to_hex(result.sci), to_hex(from_hex("80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 " +
                                                  to_hex(cel_header) + " " + c.sci_rows)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CelRows,
    testing::Values(
        row_case{"JoinedAcrossARunOfNoPixels", 8, 1, 0, "15 20 13 00", "F1 11"},
        row_case{"TheRestJoinsATransparentLastRun", 10, 1, 0, "03 14 02 00", "60 81 60"},
        row_case{"RunsOfNoPixelsOnlyLeaveItTransparent", 2, 1, 3, "10 20 00", "43"},
        row_case{"FirstRunInTheClearKey", 4, 1, 5, "52 12 00", "45 41"},
        row_case{"EightPixelsAsTwoBytes", 8, 1, 0, "18 00", "F1 11"},
        row_case{"RowsEndingAtTheEdge", 3, 2, 0, "13 00 23 00", "61 62"},
        row_case{"TheWidestPlacedCelInOneStretch", 127, 1, 0, repeat("1F", 8) + "17 00", repeat("F1", 16) + "E1"}),
    [](const testing::TestParamInfo<row_case>& info) { return std::string(info.param.name); });

struct bad_case {
    const char* name;
    std::string agi;
    view_stop_reason reason;
    std::uint64_t offset;
    const char* text;
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

class BadViews : public testing::TestWithParam<bad_case> {};

TEST_P(BadViews, StopWithTheOffsetAndTheReasonAndNoView) {
    const bad_case& c = GetParam();
    const view_conversion result = convert_view(from_hex(c.agi));
    EXPECT_EQ(result.end, view_ending::stopped);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.offset, c.offset);
    EXPECT_TRUE(result.sci.empty());
    EXPECT_EQ(describe(result), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadViews,
    testing::Values(
        bad_case{"B1ZeroByZeroCel", "01 01 01 00 00 07 00 01 03 00 00 00 00 00", view_stop_reason::empty_cel, 10,
                 "bad view: the cel at byte 10 is 0 x 0"},
        bad_case{"B2RunLongerThanItsRow", "01 01 01 00 00 07 00 01 03 00 02 01 00 13 00", view_stop_reason::long_run, 13,
                 "bad view: the run at byte 13 is longer than what is left of its row"},
        bad_case{"B3LastRowWithoutItsEnd", "01 01 01 00 00 07 00 01 03 00 02 02 00 12 00 12",
                 view_stop_reason::unended_row, 16,
                 "bad view: it ends at byte 16, inside a cel's rows (a row without its end)"},
        bad_case{"B4LoopPastTheEnd", "01 01 01 00 00 40 00", view_stop_reason::cut_short, 64,
                 "bad view: a header or table due at byte 64 lies past the end of the view"},
        bad_case{"B5HeaderCutShort", "01 01 01 00", view_stop_reason::cut_short, 0,
                 "bad view: a header or table due at byte 0 lies past the end of the view"},
        bad_case{"CelHeaderWithNoRowsAfterIt", "01 01 01 00 00 07 00 01 03 00 01 00 00", view_stop_reason::cut_short, 13,
                 "bad view: a header or table due at byte 13 lies past the end of the view"},
        bad_case{"CelTablePastTheEnd", "01 01 01 00 00 07 00 02 03 00", view_stop_reason::cut_short, 8,
                 "bad view: a header or table due at byte 8 lies past the end of the view"},
        bad_case{"Colours256", "0F F0 01 00 00 07 00 01 03 00 01 01 14 05 00", view_stop_reason::colours_256, 0,
                 "a 256-colour view (AGI256-2): SCI0 views have 16 colours"}),
    [](const testing::TestParamInfo<bad_case>& info) { return std::string(info.param.name); });

TEST(ViewConversion, HandsTheDescriptionBack) {
    // Description offset 0x0E: "Key" after the one cel; a second view whose offset lies past the end.
    const view_conversion with = convert_view(from_hex("01 01 01 0E 00 07 00 01 03 00 01 01 00 00 4B 65 79 00"));
    EXPECT_EQ(with.description, "Key");
    const view_conversion past = convert_view(from_hex("01 01 01 40 00 07 00 01 03 00 01 01 00 00"));
    EXPECT_EQ(past.end, view_ending::completed);
    EXPECT_EQ(past.description, "");
}

TEST(ViewConversion, EarlyInterpretersGetYDisplacementOne) {
    const view_conversion early = convert_view(from_hex(a1), view_options{.early = true});
    bytes expected = from_hex(a1_sci);
    expected[2 + 16 + 5] = 1;
    EXPECT_EQ(to_hex(early.sci), to_hex(expected));
    const draw::view_comparison same =
        draw::compare_views(draw::draw_agi_view(from_hex(a1)), draw::draw_sci_view(early.sci, sci::reading::sierra, true));
    EXPECT_EQ(same.differing, 0u) << same.first_difference;
}

TEST(ViewConversion, RefusesAViewTooLargeToLoadWithItsSize) {
    // Loop 1 mirrors loop 0, sharing its cels: 21 cels 120 wide and 100 to
    // 120 high, each row eight runs of 15 pixels. In SCI each run takes two
    // bytes and the mirrored loop holds its own flipped cels: about 21 KB
    // become about 74 KB.
    const int cel_count = 21;
    bytes view = from_hex("01 01 02 00 00 09 00 09 00");
    const std::size_t header = view.size();
    view.push_back(cel_count);
    view.resize(view.size() + 2 * cel_count);
    for (int cel = 0; cel < cel_count; ++cel) {
        const std::size_t relative = view.size() - header;
        view[header + 1 + 2 * cel] = static_cast<std::uint8_t>(relative & 0xFF);
        view[header + 2 + 2 * cel] = static_cast<std::uint8_t>(relative >> 8);
        const int height = 120 - cel;
        for (const int byte : {120, height, 0x80}) view.push_back(static_cast<std::uint8_t>(byte));
        for (int row = 0; row < height; ++row) {
            for (int run = 0; run < 8; ++run)
                view.push_back(static_cast<std::uint8_t>(((run + cel + row) % 15 + 1) << 4 | 0x0F));
            view.push_back(0);
        }
    }
    const view_conversion result = convert_view(view);
    ASSERT_EQ(result.end, view_ending::too_large) << result.size << " bytes from " << view.size() << ": " << describe(result);
    EXPECT_TRUE(result.sci.empty());
    EXPECT_GT(result.size, 65520u);
    EXPECT_EQ(describe(result), "the SCI view is " + std::to_string(result.size) +
                                    " bytes, over the 65520 an SCI interpreter loads");
}

// Placement as each interpreter computes it, for an object at (0, 0).
TEST(ViewDrawing, PlacesCelsAsTheInterpretersDo) {
    const draw::drawn_cel agi = draw::draw_agi_view(from_hex(a1))[0][0];
    EXPECT_EQ((std::vector<int>{agi.left, agi.top, agi.width, agi.height}), (std::vector<int>{0, -1, 3, 2}));
    const draw::drawn_cel late = draw::draw_sci_view(from_hex(a1_sci), sci::reading::sierra, false)[0][0];
    EXPECT_EQ((std::vector<int>{late.left, late.top, late.left + late.width, late.top + late.height}),
              (std::vector<int>{0, -1, 6, 1}));
    const draw::drawn_cel early = draw::draw_sci_view(from_hex(a1_sci), sci::reading::sierra, true)[0][0];
    EXPECT_EQ((std::vector<int>{early.left, early.top, early.left + early.width, early.top + early.height}),
              (std::vector<int>{0, -2, 6, 0}));
    const draw::drawn_cel wide = draw::draw_sci_view(convert_view(from_hex(a4)).sci, sci::reading::sierra, false)[0][0];
    EXPECT_EQ((std::vector<int>{wide.left, wide.top, wide.left + wide.width, wide.top + wide.height}),
              (std::vector<int>{-6, 0, 260, 1}));
}

TEST(ViewDrawing, AnSciMirroredLoopMovesTheCelAndTheComparisonSeesIt) {
    const bytes a3m = from_hex("80 00 02 00 02 00 00 00 00 00 0C 00 0C 00 01 00 00 00 12 00 "
                               "06 00 01 00 03 00 00 00 21 22 20");
    const draw::drawn_view sci = draw::draw_sci_view(a3m, sci::reading::sierra, false);
    const draw::drawn_cel& moved = sci[1][0];
    EXPECT_EQ((std::vector<int>{moved.left, moved.top, moved.left + moved.width, moved.top + moved.height}),
              (std::vector<int>{-6, 0, 0, 1}));
    const draw::view_comparison compared = draw::compare_views(draw::draw_agi_view(from_hex(a3)), sci);
    EXPECT_EQ(compared.differing, 1u);
    EXPECT_EQ(compared.first_difference, "loop 1 cel 0: at (2, 0) SCI draws nothing, AGI colour 2");
    // Of the six pixels where the AGI cel belongs only the two it leaves transparent match, and
    // the SCI cel draws four elsewhere.
    ASSERT_EQ(compared.each.size(), 2u);
    const draw::cel_comparison& cel = compared.each[1];
    EXPECT_EQ((std::vector<std::size_t>{cel.judged, cel.matching, cel.stray}), (std::vector<std::size_t>{6, 2, 4}));
    EXPECT_FALSE(cel.same_place);
    EXPECT_FALSE(cel.holds);
    EXPECT_TRUE(compared.each[0].alike());
    EXPECT_TRUE(compared.each[0].same_place);
}

struct sci_case {
    const char* name;
    std::string patch;
    sci::reading how;
    const char* fault;
};

void PrintTo(const sci_case& c, std::ostream* os) { *os << c.name; }

class SciReading : public testing::TestWithParam<sci_case> {};

TEST_P(SciReading, RefusesWhatTheInterpreterCannotDraw) {
    const sci_case& c = GetParam();
    try {
        draw::draw_sci_view(from_hex(c.patch), c.how, false);
        FAIL() << "drawn";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), c.fault);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SciReading,
    testing::Values(
        sci_case{"S1PictureType", "81 00 01 00 00 00 00 00 00 00", sci::reading::scummvm, "not a view patch file at byte 0 of the view"},
        sci_case{"S2LoopPastTheEnd", "80 00 01 00 00 00 00 00 00 00 40 00", sci::reading::scummvm,
                 "the view ends inside a 16-bit number at byte 64 of the view"},
        sci_case{"S3RunsOutBeforeTheCelIsFull", "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 06 00 02 00 03 00 00 00 41",
                 sci::reading::scummvm, "the runs end before the cel is full at byte 25 of the view"},
        sci_case{"S4Sci11Version", "80 00 01 00 00 00 01 00 00 00 0A 00", sci::reading::scummvm,
                 "not an SCI0 view (version 1) at byte 4 of the view"},
        sci_case{"A1bRunAcrossTheRowEndInSierras",
                 "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 06 00 02 00 03 00 00 00 41 40 42",
                 sci::reading::sierra, "a run crosses the end of its row at byte 25 of the view"}),
    [](const testing::TestParamInfo<sci_case>& info) { return std::string(info.param.name); });

TEST(SciReading, A1bDrawsRightInScummVmOnly) {
    const bytes a1b = from_hex("80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 06 00 02 00 03 00 00 00 41 40 42");
    // ScummVM's 7-byte header reads the eighth byte as a run of 0 pixels.
    const draw::view_comparison same =
        draw::compare_views(draw::draw_agi_view(from_hex(a1)), draw::draw_sci_view(a1b, sci::reading::scummvm, false));
    EXPECT_EQ(same.differing, 0u) << same.first_difference;
}

TEST(SciReading, ANonZeroEighthByteFlipsTheCelInSierras) {
    bytes flipped = from_hex(a1_sci);
    flipped[2 + 16 + 7] = 0x01;
    const draw::drawn_cel cel = draw::draw_sci_view(flipped, sci::reading::sierra, false)[0][0];
    EXPECT_EQ(cel.pixels, (bytes{0xFF, 0xFF, 1, 1, 1, 1, 2, 2, 2, 2, 0xFF, 0xFF}));
}

// Cels wider than 255: Sierra's interpreter ends a row where a run ends at column width - 256.
struct wide_case {
    const char* name;
    std::string rows;  // one row of an AGI cel
    int agi_width;
    int sci_width;
};

void PrintTo(const wide_case& c, std::ostream* os) { *os << c.name; }

class WideCels : public testing::TestWithParam<wide_case> {};

TEST_P(WideCels, EndNoRunAtTheColumnSierrasInterpreterEndsTheRow) {
    const wide_case& c = GetParam();
    const bytes agi = one_cel_view(to_hex(bytes{static_cast<std::uint8_t>(c.agi_width)}) + " 01 00 " + c.rows);
    const view_conversion result = convert_view(agi);
    ASSERT_EQ(result.end, view_ending::completed) << describe(result);
    const draw::drawn_view sci = draw::draw_sci_view(result.sci, sci::reading::sierra, false);
    EXPECT_EQ(sci[0][0].width, c.sci_width);
    const draw::view_comparison same = draw::compare_views(draw::draw_agi_view(agi), sci);
    EXPECT_EQ(same.differing, 0u) << same.first_difference;
    EXPECT_EQ(same.grown, 1u);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_TRUE(result.notes[0].starts_with("loop 0 cel 0: " + std::to_string(c.agi_width) + " pixels wide")) << result.notes[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideCels,
    testing::Values(
        // 266 wide, column 10: runs end at 6, 21, ...
        wide_case{"A4", repeat("1F", 8) + "1A 00", 130, 266},
        // 318 wide, column 62: the second run of 15 after the 32 columns of padding would end there.
        wide_case{"SameColourAcrossTheColumnCutOnePixelEarlier", repeat("1F", 9) + "18 00", 143, 318},
        // 266 wide: colour 1 on SCI columns 6-9 and colour 2 from 10 on; one
        // transparent column on the right moves the column to 11.
        wide_case{"ColourChangeAtTheColumnOneMoreColumnOnTheRight", "12 " + repeat("2F", 8) + "28 00", 130, 267}),
    [](const testing::TestParamInfo<wide_case>& info) { return std::string(info.param.name); });

struct padding_case {
    const char* name;
    sci::view_cel cel;
    int left, right;
};

void PrintTo(const padding_case& c, std::ostream* os) { *os << c.name; }

class RowEndPadding : public testing::TestWithParam<padding_case> {};

TEST_P(RowEndPadding, MovesTheColumnWhereNoColourChangesAndNoPixel) {
    const padding_case& c = GetParam();
    const sci::side_columns more = sci::row_end_padding(c.cel);
    EXPECT_EQ(more.left, c.left);
    EXPECT_EQ(more.right, c.right);
    // Unpadded, the writer refuses it; padded, it draws where it did, as Sierra's interpreter reads it.
    sci::view_writer refusing({1});
    EXPECT_THROW(refusing.put_cel(c.cel), std::logic_error);
    sci::view_writer writer({1});
    writer.put_cel(c.cel, more);
    const draw::drawn_cel after = draw::draw_sci_view(writer.finish(), sci::reading::sierra, false)[0][0];
    EXPECT_EQ(after.left, 127 - c.cel.width / 2 - c.left);
    const bytes pixels = pixels_of(c.cel.runs, c.cel.width, 1);
    for (int x = 0; x < c.cel.width; ++x) {
        const std::uint8_t want = pixels[static_cast<std::size_t>(x)] == 0 ? draw::see_through : pixels[static_cast<std::size_t>(x)];
        EXPECT_EQ(after.pixels[static_cast<std::size_t>(x + c.left)], want) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowEndPadding,
    testing::Values(
        // Colour 1 from column 10 of 266: one column on the right moves the column to 11.
        padding_case{"EvenWidthOneOnTheRight", {266, 1, 127, 0, 0, {{0, 10}, {1, 256}}}, 0, 1},
        // 267 wide, colour 1 from column 11: one on each side moves it to 12.
        padding_case{"OddWidthOneOnEachSide", {267, 1, 127, 0, 0, {{0, 11}, {1, 256}}}, 1, 1},
        // 266 wide, colour changes at 10 and 11: one on each side moves it to 11, two to 12.
        padding_case{"EvenWidthChangingAtBothTwoOnEachSide", {266, 1, 127, 0, 0, {{0, 10}, {2, 1}, {1, 255}}}, 2, 2}),
    [](const testing::TestParamInfo<padding_case>& info) { return std::string(info.param.name); });

// Every cut and every flipped byte of the vectors and of a mirrored view with
// a description: the conversion never crashes, and what it converts draws alike.
TEST(ViewMutations, NeverCrashAndNeverConvertWrongly) {
    const std::vector<bytes> seeds = {from_hex(a1), from_hex(a3), from_hex(a4),
                                      from_hex("01 01 02 13 00 09 00 09 00 02 05 00 0A 00 02 02 93 21 00 13 00 01 01 03 00 41 78 00")};
    std::size_t converted = 0, stopped = 0;
    const auto check = [&](const bytes& input) {
        const view_conversion result = convert_view(input);
        if (result.end != view_ending::completed) {
            ++stopped;
            EXPECT_FALSE(describe(result).empty());
            return;
        }
        ++converted;
        const draw::view_comparison same =
            draw::compare_views(draw::draw_agi_view(input), draw::draw_sci_view(result.sci, sci::reading::sierra, false));
        EXPECT_EQ(same.differing, 0u) << to_hex(input) << ": " << same.first_difference;
    };
    for (const bytes& seed : seeds) {
        for (std::size_t length = 0; length <= seed.size(); ++length) check(bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(length)));
        for (std::size_t at = 0; at < seed.size(); ++at)
            for (const std::uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
                bytes mutated = seed;
                mutated[at] ^= mask;
                check(mutated);
            }
    }
    // Both outcomes arose, so both paths were swept.
    EXPECT_GT(converted, 50u);
    EXPECT_GT(stopped, 50u);
}

// A view of 1,284 bytes naming 255 loops of 255 cels, each the same 255 x 255 cel: drawn, over
// 4 GB. It is refused with its pixel count before anything is drawn, and neither the conversion
// nor the drawing takes the memory.
std::vector<std::uint8_t> view_of_many_large_cels() {
    constexpr int loops = 255, cels = 255, side = 255;
    constexpr int loop_at = 5 + 2 * loops, cel_at = loop_at + 1 + 2 * cels;
    std::vector<std::uint8_t> bytes(cel_at + 3 + side);  // each row: 00, its end, all transparent
    bytes[0] = bytes[1] = 1;
    bytes[2] = loops;
    for (int i = 0; i < loops; ++i) {
        bytes[5 + 2 * i] = loop_at & 0xFF;
        bytes[6 + 2 * i] = loop_at >> 8;
    }
    bytes[loop_at] = cels;
    for (int i = 0; i < cels; ++i) {
        bytes[loop_at + 1 + 2 * i] = (cel_at - loop_at) & 0xFF;
        bytes[loop_at + 2 + 2 * i] = (cel_at - loop_at) >> 8;
    }
    bytes[cel_at] = bytes[cel_at + 1] = side;
    return bytes;
}

TEST(ViewDrawing, CelsOfTooManyPixelsAreRefusedBeforeTheyAreDrawn) {
    const std::vector<std::uint8_t> view = view_of_many_large_cels();
    try {
        draw::draw_agi_view(view);
        FAIL() << "a view of 4,228,250,625 pixels was drawn";
    } catch (const std::runtime_error& refused) {
        EXPECT_STREQ(refused.what(), "the view's cels hold 4228250625 pixels, more than the 16777216 a view is drawn with");
    }
    EXPECT_EQ(convert_view(view, {}).end, view_ending::too_large);
}

// SCI views of a few bytes that name more than a drawing takes, refused before any cel is read.
const std::string one_huge_sci_cel = "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 FF FF FF FF 00 00 00 00";
const std::string a_loop_of_65535_cels = "80 00 01 00 00 00 00 00 00 00 0A 00 FF FF 00 00";

TEST(ViewDrawing, SciViewsNamingMoreThanADrawingTakesAreRefused) {
    const struct {
        std::string patch, reason;
    } cases[] = {
        {one_huge_sci_cel, "the view's cels hold 4294836225 pixels, more than the 16777216 a view is drawn with"},
        {a_loop_of_65535_cels, "the view names more than the 65025 cels a view is drawn with"},
    };
    for (const auto& c : cases)
        for (const sci::reading how : {sci::reading::sierra, sci::reading::scummvm}) {
            try {
                draw::draw_sci_view(from_hex(c.patch), how, false);
                ADD_FAILURE() << c.patch << " was drawn";
            } catch (const std::runtime_error& refused) {
                EXPECT_EQ(refused.what(), c.reason);
            }
        }
}

}  // namespace
}  // namespace tessik::test
