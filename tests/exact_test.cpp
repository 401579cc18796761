// The exact conversion: its output, drawn by the SCI rules, must equal the AGI
// picture drawn by the AGI rules, each AGI pixel as two SCI pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>

#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "streams/codes.h"
#include "streams/stop.h"
#include "tests/support/constructed_pictures.h"
#include "tests/support/corpus.h"
#include "tests/support/exact_check.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"
#include "tests/support/sci_grammar.h"
#include "translate/exact.h"
#include "streams/sci_commands.h"

namespace tessik::test {
namespace {

using namespace draw;

// The exact conversion of a picture that converts whole.
bytes convert_exact(const bytes& picture) {
    const conversion_result result = convert_exact_in_memory(picture);
    EXPECT_FALSE(result.stop) << "the exact conversion stopped";
    return result.output;
}

comparison compare(const bytes& agi_picture, const bytes& sci_picture) { return compare_exact(agi_picture, sci_picture); }

comparison compare_by(const bytes& agi_picture, const bytes& sci_picture, sci_interpreter rules) {
    return compare_exact_by(agi_picture, sci_picture, rules);
}

bool holds_code(const bytes& sci_picture, std::uint8_t code) {
    return std::find(sci_picture.begin() + 15, sci_picture.end(), code) != sci_picture.end();
}

struct exact_case {
    const char* name;
    const char* picture;
    int fill_codes = -1;  // when not -1: whether the output keeps a fill code (1) or must not (0)
};

void PrintTo(const exact_case& c, std::ostream* os) { *os << c.name; }

class Exact : public testing::TestWithParam<exact_case> {};

TEST_P(Exact, DrawsTheAgiPicturePixelForPixel) {
    const bytes picture = from_hex(GetParam().picture);
    const bytes output = convert_exact(picture);
    EXPECT_EQ(sci_grammar_error(output), "");
    const comparison result = compare(picture, output);
    EXPECT_EQ(result.differing, 0) << result.first << "\noutput: " << to_hex(output);
    if (GetParam().fill_codes >= 0) {
        EXPECT_EQ(holds_code(output, sci::fill), GetParam().fill_codes == 1) << to_hex(output);
    }
}

// A box with a gap in its right side: closed in AGI, as doubled columns it still holds.
#define BOX "F0 00 F6 10 10 30 10 30 30 10 30 10 10 "

const exact_case exact_cases[] = {
    {"Empty", ""},
    {"ShallowLine", "F0 01 F6 00 00 9F 21"},
    {"SteepLine", "F0 02 F6 05 00 09 A7"},
    {"CornerRunAndRelativeRun", "F0 04 F5 10 10 20 30 40 50 F7 50 50 17 26 35 C4 D3 E2 F1"},
    {"FillInsideABoxKeepsTheFill", BOX "F0 03 F8 20 20", 1},
    {"FillSeedOnALine", BOX "F0 03 F8 10 10"},
    // Seeds in an area the first seed filled: the SCI fill takes the first only.
    {"FillSeedsInAnAreaFilledAlready", BOX "F0 03 F8 20 20 22 22 24 24 00 00 40 40"},
    {"WhiteFillIsSkipped", BOX "F0 0F F8 20 20"},
    // SCI skips the priority of a fill whose seed already has it; AGI writes it everywhere.
    {"FillWhoseSeedHasTheFillsPriority", "F2 09 F0 01 F6 00 00 9F 00 F2 05 F6 00 50 9F 50 F0 02 F2 09 F8 10 10 10 60"},
    // Priority-only fills: SCI keys them on priority 0, which AGI priorities 0 to 4 all map to.
    {"PriorityOnlyFillOfValue0", "F2 00 F6 00 40 9F 40 F2 03 F8 10 10"},
    // ... and through the line of a control band, unless the fill is walled in there.
    {"PriorityOnlyFillLeaksInSci", "F2 01 F6 00 40 9F 40 F2 06 F8 10 10", 1},
    // A control fill: SCI keys it on control 0, which the priority bands share; walled in too.
    {"ControlFillLeaksThroughPriorityLines", "F2 07 F6 00 40 9F 40 F6 50 00 50 A7 F2 02 F8 10 10", 1},
    {"PriorityOff", "F2 07 F0 05 F6 00 00 9F A7 F3 F0 06 F6 9F 00 00 A7"},
    {"VisualOffPriorityLine", "F2 0A F6 00 00 9F A7 F0 02 F1 F6 00 A7 9F 00"},
    {"PensAtEveryEdge",
     "F0 04 F9 07 FA 00 00 9F 00 00 A7 9F A7 50 00 50 A7 00 50 9F 50 F9 17 FA 00 00 9F 00 00 A7 9F A7"},
    {"EveryPenSizeAndShape",
     "F0 05 F9 00 FA 10 10 F9 01 FA 20 10 F9 02 FA 30 10 F9 03 FA 40 10 F9 04 FA 50 10 F9 05 FA 60 10 "
     "F9 06 FA 70 10 F9 07 FA 80 10 F9 10 FA 10 40 F9 11 FA 20 40 F9 12 FA 30 40 F9 13 FA 40 40 F9 14 FA 50 40 "
     "F9 15 FA 60 40 F9 16 FA 70 40 F9 17 FA 80 40"},
    // Solid circles as a few SCI patterns inside each doubled circle: many plots
    // of each size in one command, overlapping, over pixels already of the pen's
    // colour, beside the right edge (no pattern there), with visual drawing off.
    {"SolidCirclesOfEverySizeAsPatterns",
     "F0 04 F9 01 FA 10 10 12 11 30 10 9E 10 F9 02 FA 10 30 13 31 40 30 9D 30 F9 03 FA 10 50 14 52 50 50 9C 50 "
     "F9 04 FA 10 70 15 72 60 70 9B 70 F9 05 FA 10 90 16 92 70 90 9A 90 F9 06 FA 30 10 36 14 80 20 99 20 "
     "F9 07 FA 30 40 37 44 80 60 98 60 9F A7 00 A7"},
    {"SolidCirclesOverTheirOwnColourAndWithVisualOff",
     "F0 06 F6 00 30 9F 30 F9 07 FA 20 30 50 2C 80 34 F1 F2 08 F9 05 FA 20 60 40 64 F0 06 F3 F9 13 FA 20 30 9F 30"},
    // Short row runs as 2x1 cells: of 2 to 5 AGI pixels, beside others, and at the right edge.
    {"ShortRunsAsCells",
     "F0 01 F6 10 10 11 10 F6 20 12 22 12 F6 30 14 33 14 F6 40 16 44 16 F6 41 17 44 17 F6 9C 20 9F 20 F6 9D 30 9F 31 "
     "F6 9E 40 9F 40 F6 9F 50 9F 50"},
    {"TexturedPlots", "F0 06 F9 27 FA 00 20 20 16 40 40 E0 9F A7 F9 35 FA 50 00 00"},
    // Textured pens of every size from 1, sprayed many times over one place
    // (where SCI's textures can land on pixels already drawn), at the left and
    // bottom edges, and at the right edge, where no textured pattern may go.
    {"TexturedSpraysOfEverySize",
     "F0 02 F9 21 FA 10 20 20 12 20 22 14 20 21 F9 22 FA 20 40 20 24 41 20 46 40 21 F9 23 FA 30 60 30 36 61 30 "
     "F9 34 FA 40 80 30 44 81 30 48 80 31 F9 35 FA 50 10 60 56 11 60 F9 26 FA 60 20 80 66 21 80 6A 20 81 "
     "F9 37 FA 70 40 40 74 41 40 78 40 41 7C 41 41"},
    {"TexturedSpraysAtTheLeftAndBottomEdges",
     "F0 03 F8 00 00 F0 04 F9 25 FA 10 00 A7 30 01 A6 50 02 A7 F9 33 FA 70 00 50 90 01 51 B0 00 52 "
     "F9 27 FA 00 40 A7 22 41 A7 44 40 A6"},
    {"TexturedSpraysAtTheRightEdge",
     "F0 05 F9 23 FA 10 9F 30 32 9E 31 54 9F 32 F9 37 FA 70 9C 60 92 9D 61 B4 9F 62"},
    // Textured plots, then a solid pen and a single line, then textured plots again.
    {"TexturedThenSolidPlots",
     "F0 01 F9 24 FA 20 40 40 24 41 40 28 40 41 F9 02 FA 40 40 F9 24 FA 60 60 60 F0 02 F6 10 10 11 10 "
     "F9 24 FA 20 60 40 24 61 40"},
    {"PenAtColumn159WrapsToTheNextRow", "F0 02 F9 13 FA 9F 50"},
    {"WhiteLinesThenFill", "F0 00 F8 00 00 F0 0F F6 00 50 9F 50 F0 01 F8 10 10"},
    // Steep lines walked a column at a time: right and left, down and up, at both edges.
    {"SteepLinesEveryWay", "F0 01 F6 00 00 04 A7 F6 9F 00 9B A7 F6 50 A7 54 00 F6 60 A7 5C 00 F6 9F A7 9F 00"},
    {"NearlyVerticalLineWithJogs", "F0 02 F6 0E 9F 0E 98 0F 96 0E 94 0E 8D 0F 8C 0E 8A 0E 80 25 15"},
    {"SteepAndShallowLinesInOneRun", "F0 03 F6 10 10 30 14 32 40 50 44 52 70 30 74 2E 20 9F 22 9D 60"},
    {"SteepLinesOverEarlierOnes", "F0 01 F6 00 50 9F 50 F6 40 00 44 A7 F0 02 F6 42 00 46 A7 F6 43 A7 41 00"},
    {"OnePixelLines", "F0 04 F6 20 20 20 20 F7 30 30 00 F6 9F A7 9F A7 F6 00 00 00 00 F6 9F 00 9F 00"},
    // A run whose neighbour a row below joins its start: one chain from both ends.
    {"ChainJoinedAtItsStart", "F0 05 F6 6F 1E 75 1D F6 10 40 11 41 12 40"},
    // Staircases of runs, shallow and steep, crossing earlier lines of another
    // colour: chains through them take sloped lines where the runs meet.
    {"StaircasesOverEarlierLines",
     "F0 01 F6 00 00 9F 10 F6 00 20 9F 35 F6 10 A7 30 00 F0 02 F6 00 05 9F 12 F6 00 28 9F 30 F6 12 A7 2E 00 "
     "F6 40 A7 43 00 F7 50 50 17 26 35 44 53 62 71"},
    // Colours, priorities and visual drawing changing from one steep line to the next.
    {"SelectionsAcrossCommands",
     "F0 01 F2 05 F6 10 00 12 60 F0 02 F6 14 00 16 60 F2 09 F6 18 00 1A 60 F3 F6 1C 00 1E 60 "
     "F1 F2 07 F6 20 00 22 60 F0 03 F6 24 00 26 60 F2 01 F6 28 00 2A 60 F0 01 F3 F6 2C 00 2E 60"},
};
INSTANTIATE_TEST_SUITE_P(Pictures, Exact, testing::ValuesIn(exact_cases),
                         [](const testing::TestParamInfo<exact_case>& info) { return info.param.name; });

// Commands joined to the ones before them: the bytes expected, and the same
// drawing as the commands written apart, by both interpreters' rules.
struct joining_case {
    const char* name;
    const char* before;
    const char* next;
    const char* joined;
};
const joining_case joining_cases[] = {
    {"LineGoesOnFromItsEnd", "F7 00 10 10 30", "F7 00 13 10 03", "F7 00 10 10 30 03"},
    {"LineGoesOnFromBesideItsEnd", "F7 00 10 10 30", "F7 00 14 11 20", "F7 00 10 10 30 11 20"},
    {"MediumLinesToo", "F5 00 10 10 00 40", "F5 00 51 11 00 10", "F5 00 10 10 00 40 01 01 00 10"},
    {"LongLinesTakeThePointBeside", "F6 00 10 10 00 90 10", "F6 00 91 11 00 91 30", "F6 00 10 10 00 90 10 00 91 11 00 91 30"},
    {"LineApartIsNotJoined", "F7 00 10 10 30", "F7 00 15 10 20", "F7 00 10 10 30 F7 00 15 10 20"},
    {"OtherLineCodeIsNotJoined", "F7 00 10 10 30", "F5 00 13 10 00 40", "F7 00 10 10 30 F5 00 13 10 00 40"},
    {"PatternsWithinAShortStep", "F9 10 F4 00 10 10 20", "F4 00 18 17 02", "F9 10 F4 00 10 10 20 67 02"},
    {"PatternsWithinAMediumStep", "F9 10 FD 00 10 10 10 40", "FD 00 90 20 00 02", "F9 10 FD 00 10 10 10 40 00 40 00 02"},
    {"PatternsBeyondAShortStep", "F9 10 F4 00 10 10", "F4 00 20 10", "F9 10 F4 00 10 10 F4 00 20 10"},
    {"NothingJoinedAcrossASelection", "F7 00 10 10 30", "F0 02 F7 00 13 10 03", "F7 00 10 10 30 F0 02 F7 00 13 10 03"},
    {"NothingJoinedAcrossAFill", "F7 00 10 10 30", "F8 00 40 40 F7 00 13 10 03", "F7 00 10 10 30 F8 00 40 40 F7 00 13 10 03"},
};

TEST(ExactJoining, JoinsCommandsWhereTheSameDrawingTakesFewerBytes) {
    const auto picture = [](const bytes& commands) {
        bytes file{0x81, 0x00, sci::visual_colour, 0x01};
        file.insert(file.end(), commands.begin(), commands.end());
        file.push_back(sci::end);
        return file;
    };
    for (const joining_case& c : joining_cases) {
        SCOPED_TRACE(c.name);
        const bytes before = from_hex(c.before), next = from_hex(c.next);
        sci::command_joiner joiner;
        bytes joined;
        joiner.append(joined, before);
        joiner.append(joined, next);
        EXPECT_EQ(to_hex(joined), to_hex(from_hex(c.joined)));
        bytes apart = before;
        apart.insert(apart.end(), next.begin(), next.end());
        for (const sci_interpreter rules : {sci_interpreter::scummvm, sci_interpreter::original}) {
            const auto joined_screens = std::make_unique<sci_screens>(), apart_screens = std::make_unique<sci_screens>();
            ASSERT_FALSE(draw_sci_picture(picture(joined), *joined_screens, rules));
            ASSERT_FALSE(draw_sci_picture(picture(apart), *apart_screens, rules));
            EXPECT_TRUE(joined_screens->visual == apart_screens->visual);
        }
    }
}

TEST(ExactStops, StopWhereTheDefaultConversionStops) {
    memory_sink sink;
    pic_writer out(sink);
    try {
        convert_picture_exact(from_hex("F0 01 F6 00 00 10 10 FC 05"), out);
        FAIL() << "no stop";
    } catch (const picture_stop& stop) {
        EXPECT_EQ(stop.kind(), stop_kind::unknown_code);
        EXPECT_EQ(stop.code(), 0xFC);
        EXPECT_EQ(stop.offset(), 7u);
    }
    out.flush();
    EXPECT_EQ(sci_grammar_error(sink.bytes(), false), "");
    EXPECT_NE(sink.bytes().back(), 0xFF);
}

// Pictures made of random commands: every code with operands anywhere on and
// off the screen, textured and plain pens, fills in every state of the bands.
bytes generated_picture(std::mt19937& random) {
    const auto below = [&](int n) { return static_cast<std::uint8_t>(random() % static_cast<unsigned>(n)); };
    const auto coordinate = [&]() { return below(8) == 0 ? below(0xF0) : below(below(2) ? 160 : 168); };
    bytes picture;
    bool textured = false;
    const int commands = 5 + below(40);
    for (int c = 0; c < commands; ++c) {
        const std::uint8_t code = static_cast<std::uint8_t>(0xF0 + below(11));
        picture.push_back(code);
        switch (code) {
        case 0xF0: case 0xF2: picture.push_back(below(16)); break;
        case 0xF9: {
            const std::uint8_t pen = below(0x40);
            textured = (pen & 0x20) != 0;
            picture.push_back(pen);
            break;
        }
        case 0xF4: case 0xF5: case 0xF6: case 0xF7: case 0xF8: case 0xFA: {
            const int elements = below(code == 0xF8 ? 3 : 8) + (code >= 0xF8 ? 1 : 0);
            if (code <= 0xF7) {
                picture.push_back(coordinate());
                picture.push_back(coordinate());
            }
            for (int e = 0; e < elements; ++e) {
                if (code == 0xF7) {
                    picture.push_back(below(0xF0));
                } else if (code == 0xF4 || code == 0xF5) {
                    picture.push_back(coordinate());
                } else {
                    if (code == 0xFA && textured) picture.push_back(below(0xF0));
                    picture.push_back(coordinate());
                    picture.push_back(coordinate());
                }
            }
            break;
        }
        default: break;
        }
    }
    picture.push_back(0xFF);
    return picture;
}

TEST(ExactGenerated, RandomPicturesAreDrawnExactly) {
    std::mt19937 random(2026);
    for (int i = 0; i < 400; ++i) {
        const bytes picture = generated_picture(random);
        const bytes output = convert_exact(picture);
        ASSERT_EQ(sci_grammar_error(output), "") << to_hex(picture);
        const comparison result = compare(picture, output);
        ASSERT_EQ(result.differing, 0) << result.first << "\npicture: " << to_hex(picture);
    }
}

// Each thread keeps its converter's memory from picture to picture: a
// picture converts as it does on a thread that converted nothing before,
// after others (one that stops among them) and beside another thread's.
TEST(ExactKeptMemory, EachPictureConvertsAsOnAFreshThread) {
    std::mt19937 random(77);
    std::vector<bytes> pictures;
    for (int i = 0; i < 12; ++i) pictures.push_back(generated_picture(random));
    pictures.push_back(from_hex("F0 01 F6 00 00 10 10 FC 05"));
    pictures.push_back(from_hex("F0 02 F8 10 10 F0 04 F6 00 00 9F A7 F2 08 F8 20 20 FF"));
    const auto converts_as = [](const bytes& picture, const conversion_result& expected) {
        const conversion_result result = convert_exact_in_memory(picture);
        EXPECT_EQ(result.output, expected.output) << to_hex(picture);
        EXPECT_EQ(result.stop.has_value(), expected.stop.has_value()) << to_hex(picture);
    };
    std::vector<conversion_result> fresh(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        std::thread([&] { fresh[i] = convert_exact_in_memory(pictures[i]); }).join();
    ASSERT_TRUE(fresh[12].stop);
    for (std::size_t i = 0; i < pictures.size(); ++i) converts_as(pictures[i], fresh[i]);
    std::thread other([&] {
        for (std::size_t i = pictures.size(); i-- > 0;) converts_as(pictures[i], fresh[i]);
    });
    for (std::size_t i = 0; i < pictures.size(); ++i) converts_as(pictures[i], fresh[i]);
    other.join();
}

// The pictures built to be hardest for the exact conversion still convert
// exactly, however large their outputs grow.
TEST(ExactConstructed, HardPicturesAreDrawnExactly) {
    for (const constructed_picture& c : constructed_pictures()) {
        ASSERT_LE(c.bytes.size(), largest_exact_input) << c.name;
        const bytes output = convert_exact(c.bytes);
        EXPECT_EQ(sci_grammar_error(output), "") << c.name;
        const comparison by_scummvm = compare_by(c.bytes, output, sci_interpreter::scummvm);
        EXPECT_EQ(by_scummvm.differing, 0) << c.name << ": " << by_scummvm.first;
        const comparison by_sierra = compare_by(c.bytes, output, sci_interpreter::original);
        EXPECT_EQ(by_sierra.differing, 0) << c.name << ": " << by_sierra.first;
    }
}

// The corpus in shards, so that the test runner can take them in parallel.
constexpr int corpus_shards = 8;

class ExactCorpus : public testing::TestWithParam<int> {};

TEST_P(ExactCorpus, EveryRealPictureIsDrawnExactlyAndStaysReadable) {
    const std::vector<std::string> pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    std::size_t largest = 0;
    std::string largest_name;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < pictures.size(); i += corpus_shards) {
        const std::string& path = pictures[i];
        if (corpus_picture_stops(path)) continue;
        const bytes picture = read_file(path);
        const bytes output = convert_exact(picture);
        const comparison result = compare(picture, output);
        EXPECT_EQ(result.differing, 0) << path << ": " << result.first;
        if (output.size() > largest) {
            largest = output.size();
            largest_name = path;
        }
    }
    EXPECT_LT(largest, 65536u) << largest_name;
    std::printf("largest exact output of this shard: %zu bytes (%s)\n", largest, largest_name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, ExactCorpus, testing::Range(0, corpus_shards));

}  // namespace
}  // namespace tessik::test
