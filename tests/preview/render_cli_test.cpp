// tessik-render as users run it: real pictures and tessik's output of them in a
// temporary folder, real exit statuses, messages and the PNG files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/convert_picture.h"
#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "tests/preview/program_support.h"
#include "tests/preview/png_file.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;
using namespace draw;

class RenderProgram : public testing::Test {
protected:
    std::string agi_picture() const { return example_picture("typical.agp"); }
    // tessik's conversion of `agi`, written beside the images.
    std::string converted(const std::string& agi, const std::string& name = "typical.pic") {
        write_file(folder.path(name), convert_in_memory(read_file(agi)).output);
        return folder.path(name);
    }
    std::string out(const std::string& name = "out.png") const { return folder.path(name); }

    temp_folder folder;
};

TEST_F(RenderProgram, DrawsAnAgiPictureTwiceAsWide) {
    const run_result run = render_program({agi_picture(), out()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const png_file image = read_png(out());
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.bit_depth, 8);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 168);
    auto screens = std::make_unique<agi_screens>();
    ASSERT_FALSE(draw_agi_picture(read_file(agi_picture()), *screens));
    for (int i = 0; i < agi_width * agi_height; ++i) {
        ASSERT_EQ(image.pixels[2 * i], screens->visual[i]) << "pixel " << i;
        ASSERT_EQ(image.pixels[2 * i + 1], screens->visual[i]) << "pixel " << i;
    }
}

TEST_F(RenderProgram, DrawsTessiksOutputAsSci) {
    const std::string sci = converted(agi_picture());
    const run_result run = render_program({"--screen", "priority", sci, out()});
    ASSERT_EQ(run.status, 0) << run.err;
    const png_file image = read_png(out());
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 190);
    auto screens = std::make_unique<sci_screens>();
    ASSERT_FALSE(draw_sci_picture(read_file(sci), *screens));
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), screens->priority.begin()));
}

struct size_case {
    const char* name;
    std::vector<std::string> options;
    bool sci;
    int width, height;
};

void PrintTo(const size_case& c, std::ostream* os) { *os << c.name; }

class RenderSizes : public RenderProgram, public testing::WithParamInterface<size_case> {};

TEST_P(RenderSizes, ImageHasTheScreensAndScale) {
    std::vector<std::string> arguments = GetParam().options;
    arguments.push_back(GetParam().sci ? converted(agi_picture()) : agi_picture());
    arguments.push_back(out());
    const run_result run = render_program(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const png_file image = read_png(out());
    EXPECT_EQ(image.width, GetParam().width);
    EXPECT_EQ(image.height, GetParam().height);
}

const size_case size_cases[] = {
    {"AgiAll", {"--screen", "all"}, false, 2 * 320 + 4, 168},
    {"SciAll", {"--screen=all"}, true, 3 * 320 + 2 * 4, 190},
    {"SciControl", {"--screen", "control"}, true, 320, 190},
    {"AgiScaled", {"--scale", "2"}, false, 640, 336},
    {"SciScaled8", {"--scale=8"}, true, 2560, 1520},
    {"ForcedFormat", {"--format", "agi"}, false, 320, 168},
};
INSTANTIATE_TEST_SUITE_P(Options, RenderSizes, testing::ValuesIn(size_cases),
                         [](const testing::TestParamInfo<size_case>& info) { return std::string(info.param.name); });

TEST_F(RenderProgram, ComparesAPictureWithItsConversion) {
    const run_result run = render_program({"--compare", agi_picture(), converted(agi_picture()), out()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_match_report(run.out)) << run.out;
    EXPECT_EQ(run.err, "");
    const png_file image = read_png(out());
    EXPECT_EQ(image.width, 3 * 320 + 2 * 4);
    EXPECT_EQ(image.height, 3 * 190 + 2 * 4);
}

TEST_F(RenderProgram, ComparingAPictureWithItselfDrawnIdentically) {
    // An SCI picture drawing exactly the AGI one: every pixel matches.
    write_file(folder.path("dot.agp"), from_hex("F0 01 F6 05 05 FF"));
    write_file(folder.path("dot.pic"), from_hex("81 00 F0 01 F6 00 0A 05 00 0B 05 FF"));
    const run_result run = render_program({"--compare", folder.path("dot.agp"), folder.path("dot.pic"), out()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n");
}

// Bad input: a clear message, status 1 (2 for a command line it cannot use), nothing written that was not asked for.
struct refusal_case {
    const char* name;
    std::vector<std::string> arguments;  // "IN" stands for the AGI picture, "OUT" for the output image
    int status;
    const char* message;  // the start of standard error
    bool writes_output;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class RenderRefusals : public RenderProgram, public testing::WithParamInterface<refusal_case> {};

TEST_P(RenderRefusals, SaysWhyAndWritesOnlyWhatWasAskedFor) {
    write_file(folder.path("cut.pic"), from_hex("81 00 F6 00 00 00 00 05"));
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "IN"    ? agi_picture()
                            : argument == "OUT" ? out()
                            : argument == "CUT" ? folder.path("cut.pic")
                            : argument == "DIR" ? folder.path()
                                                : argument);
    const run_result run = render_program(arguments);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err.substr(0, std::string(GetParam().message).size()), GetParam().message) << run.err;
    EXPECT_EQ(fs::exists(out()), GetParam().writes_output);
}

const refusal_case refusal_cases[] = {
    {"NoArguments", {}, 2, "tessik-render: expected a picture and an output image\nUsage:", false},
    {"ScaleTooLarge", {"--scale", "9", "IN", "OUT"}, 2, "tessik-render: --scale takes a whole number from 1 to 8", false},
    {"ScaleMissing", {"IN", "OUT", "--scale"}, 2, "tessik-render: --scale takes a whole number from 1 to 8", false},
    {"UnknownScreen", {"--screen", "sky", "IN", "OUT"}, 2, "tessik-render: --screen takes visual, priority", false},
    {"UnknownOption", {"--fast", "IN", "OUT"}, 2, "tessik-render: unknown option '--fast'", false},
    {"CompareTakesThree", {"--compare", "IN", "OUT"}, 2, "tessik-render: --compare takes an AGI picture", false},
    {"MissingInput", {"/nonexistent/x.agp", "OUT"}, 1,
     "tessik-render: cannot open input '/nonexistent/x.agp': No such file or directory\n", false},
    {"FolderAsInput", {"DIR", "OUT"}, 1, "tessik-render: cannot read input '", false},
    {"AgiHasNoControlScreen", {"--screen", "control", "IN", "OUT"}, 1, "tessik-render: '", false},
    {"CutShortPictureStillDrawn", {"CUT", "OUT"}, 1,
     "tessik-render: cannot draw '", true},
    {"UnwritableOutput", {"IN", "/nonexistent/out.png"}, 1,
     "tessik-render: cannot write output '/nonexistent/out.png': No such file or directory\n", false},
};
INSTANTIATE_TEST_SUITE_P(BadInput, RenderRefusals, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

TEST_F(RenderProgram, CutShortMessageNamesTheOffset) {
    write_file(folder.path("cut.pic"), from_hex("81 00 F6 00 00 00 00 05"));
    const run_result run = render_program({folder.path("cut.pic"), out()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessik-render: cannot draw '" + folder.path("cut.pic") +
                           "' to its end: picture data cut short: a command ends inside its operands (byte offset 8); "
                           "the image shows what was drawn before\n");
}

TEST_F(RenderProgram, RefusesToWriteOverItsInput) {
    const std::string copy = folder.path("copy.agp");
    write_file(copy, read_file(agi_picture()));
    const run_result run = render_program({copy, copy});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessik-render: input '" + copy + "' and output '" + copy + "' are the same file\n");
    EXPECT_EQ(read_file(copy), read_file(agi_picture()));
}

TEST_F(RenderProgram, HelpGoesToStandardOutput) {
    const run_result run = render_program({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, 7), "Usage: ");
}

// Real pictures and tessik's output of them, a sample across the games: both drawn, and compared.
TEST(RenderCorpus, DrawsAndComparesRealPictures) {
    const auto pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    temp_folder folder;
    for (std::size_t i = 0; i < pictures.size(); i += pictures.size() / 12) {
        const std::string& agi = pictures[i];
        const conversion_result conversion = convert_in_memory(read_file(agi));
        write_file(folder.path("out.pic"), conversion.output);
        const int expected = conversion.stop ? 1 : 0;
        EXPECT_EQ(render_program({"--screen", "all", agi, folder.path("agi.png")}).status, 0) << agi;
        EXPECT_EQ(render_program({"--screen", "all", folder.path("out.pic"), folder.path("sci.png")}).status, expected)
            << agi;
        const run_result compared = render_program({"--compare", agi, folder.path("out.pic"), folder.path("cmp.png")});
        EXPECT_EQ(compared.status, expected) << agi << compared.err;
        EXPECT_EQ(read_png(folder.path("cmp.png")).error, "") << agi;
    }
}

}  // namespace
}  // namespace tessik::test
