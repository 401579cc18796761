// tessik-render as users run it: real pictures, tessik's own output, real files
// in a temporary folder, real exit statuses and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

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

// Runs the built tessik and tessik-render programs on files in a temporary folder and checks exit
// status, printed text and the PNG written. An input is made from hex bytes, converted by tessik
// or taken from the example and corpus pictures; the program runs on it, and the image is then
// read back from the same folder. Expected pixels of whole pictures come from draw_agi_picture and
// draw_sci_picture, so those tests show that program and library agree, not that the drawing
// itself is right. The hand-written byte strings pin exact shares, offsets and messages instead.
class RenderProgram : public testing::Test {
protected:
    // Gives back the full path, so a call can stand directly in an argument list: the file is
    // written before the program that reads it starts. A name used again in the same test replaces
    // the earlier contents.
    std::string file(const std::string& name, const std::string& hex) {
        write_file(folder.path(name), from_hex(hex));
        return folder.path(name);
    }
    // tessik's conversion of `agi`, as a user makes it.
    std::string converted(const std::string& agi, const std::string& name) {
        // The status is checked with EXPECT because ASSERT needs a function returning void. After
        // a failed conversion the path is still returned and the caller goes on.
        const run_result run = run_program({TESSIK_BINARY, agi, folder.path(name)});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return folder.path(name);
    }
    png_file image(const std::string& name) {
        // A file that cannot be read fails the test here but does not end it; callers assert the
        // size before they index pixels by it.
        const png_file png = read_png(folder.path(name));
        EXPECT_EQ(png.error, "") << name;
        return png;
    }

    // GoogleTest builds a new fixture for each test, so files pass between the steps of one test
    // through this member, not from one test to another.
    temp_folder folder;
};

// Each AGI pixel shows as two image columns; the image is the library's drawing.
void expect_agi_image(const png_file& png, const draw::agi_screens& screens, int scale) {
    // The size comes first because the loops below take their bounds from the PNG and index the
    // 160-wide screen with them. A failed ASSERT leaves only this helper; the calling test
    // continues.
    ASSERT_EQ(png.width, 320 * scale);
    ASSERT_EQ(png.height, 168 * scale);
    // Dividing by the scale undoes the enlargement, and the further 2 undoes the doubled columns.
    // At scale 1, image pixel (11, 5) is AGI pixel (5, 5), index 5 * 160 + 5 = 805; at scale 2,
    // columns 0 to 3 all show AGI column 0.
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            ASSERT_EQ(png.pixels[y * png.width + x], screens.visual[(y / scale) * 160 + x / (2 * scale)])
                << x << "," << y;
}

TEST_F(RenderProgram, DrawsRealAgiPictures) {
    std::vector<std::string> pictures{example_picture("typical.agp"), example_picture("textured.agp")};
    const auto corpus = corpus_pictures();
    // Takes pictures 0, 400, 800 and so on, a sample that keeps the run short. With an empty
    // corpus the two example pictures are still tested.
    for (std::size_t i = 0; i < corpus.size(); i += 400) pictures.push_back(corpus[i]);
    for (const std::string& picture : pictures) {
        const run_result run = render_program({picture, folder.path("out.png")});
        // Must end the test on failure: out.png is reused each round, so going on could compare
        // this picture with the previous one's image.
        ASSERT_EQ(run.status, 0) << picture << ": " << run.err;
        // Success is silent: joining both streams checks in one go that neither holds anything.
        EXPECT_EQ(run.out + run.err, "") << picture;
        draw::agi_screens screens;
        ASSERT_FALSE(draw::draw_agi_picture(read_file(picture), screens));
        expect_agi_image(image("out.png"), screens, 1);
    }
}

TEST_F(RenderProgram, DrawsTessiksOutput) {
    const std::string sci = converted(example_picture("typical.agp"), "typical.sci");
    const run_result run = render_program({sci, folder.path("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    auto screens = std::make_unique<draw::sci_screens>();
    ASSERT_FALSE(draw::draw_sci_picture(read_file(sci), *screens));
    const png_file png = image("out.png");
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 190);
    // With both end iterators given, std::equal is also false when the lengths differ, so this
    // checks the pixel count too.
    EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), screens->visual.begin(), screens->visual.end()));
    // An AGI picture has 168 rows and an SCI one 190, so rows 168 to 189 have no AGI source and
    // must come from what tessik itself writes.
    for (int i = 168 * 320; i < 190 * 320; ++i) ASSERT_EQ(png.pixels[i], 0) << "the prologue blacks out the last rows";
}

TEST_F(RenderProgram, ScreensAndScales) {
    const std::string agi = example_picture("typical.agp");
    const std::string sci = converted(agi, "typical.sci");
    struct size_case {
        std::vector<std::string> options;
        std::string picture;
        int width, height;
    };
    // Each case needs at least two option strings, since the messages below read options[0] and
    // options[1]. Scale multiplies both sides: 8 * 320 = 2560 and 8 * 190 = 1520. An AGI picture
    // has two screens to show under "all", an SCI picture three.
    const size_case cases[] = {
        {{"--screen", "priority"}, agi, 320, 168},
        {{"--screen", "all"}, agi, 2 * 320 + 4, 168},  // visual and priority, a gap between
        {{"--screen", "all"}, sci, 3 * 320 + 8, 190},  // visual, priority, control
        {{"--screen", "control"}, sci, 320, 190},
        {{"--scale", "2"}, agi, 640, 336},
        {{"--scale", "8", "--screen", "control"}, sci, 2560, 1520},
        {{"--format", "sci"}, sci, 320, 190},
    };
    for (const size_case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {c.picture, folder.path("out.png")});
        const run_result run = render_program(arguments);
        ASSERT_EQ(run.status, 0) << c.options[0] << ": " << run.err;
        const png_file png = image("out.png");
        EXPECT_EQ(png.width, c.width) << c.options[0] << " " << c.options[1];
        EXPECT_EQ(png.height, c.height) << c.options[0] << " " << c.options[1];
    }

    // The priority screen of an AGI picture, widened.
    ASSERT_EQ(render_program({"--screen", "priority", agi, folder.path("p.png")}).status, 0);
    draw::agi_screens screens;
    ASSERT_FALSE(draw::draw_agi_picture(read_file(agi), screens));
    const png_file png = image("p.png");
    // Here i counts image pixels row by row. For i = 1605 the row is 5 and the column 5, which
    // halves to AGI column 2: index 5 * 160 + 2 = 802.
    for (int i = 0; i < 320 * 168; ++i) ASSERT_EQ(png.pixels[i], screens.priority[(i / 320) * 160 + (i % 320) / 2]);
}

TEST_F(RenderProgram, CompareCountsMatchingPixels) {
    struct compare_case {
        const char* name;
        const char* agi;
        const char* sci;
        const char* out;
        // The default lets cases under the ordinary mapping leave the options out.
        std::vector<std::string> options = {};
    };
    // Shares are of the 160 * 168 = 26880 AGI pixels. One wrong row leaves 26720, which is 99.404
    // percent, printed as 99.40. The first case draws at row 168 and below, and still matches
    // fully because those rows have no AGI pixel to be judged against. In the band case, AGI
    // priority 1 is matched by control 14 and priority 9 by SCI priority 6, three less.
    const compare_case cases[] = {
        {"blank pictures match everywhere", "FF", "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9 FF",
         "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n"},
        {"one missing row of 160 pixels", "F0 01 F6 00 00 9F 00 FF", "81 00 FF",
         "visual: 99.40% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n"},
        {"white lines show as the grey of 0x3F", "F0 00 F8 00 00 F0 0F F6 00 05 9F 05 FF",
         "81 00 F0 00 F8 00 00 00 F0 3F F6 00 00 05 10 3F 05 FF",
         "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n"},
        {"priority bands as control, the rest as priority", "F2 01 F6 00 00 9F 00 F2 09 F6 00 01 9F 01 FF",
         "81 00 F1 FB 0E F6 00 00 00 10 3F 00 FC F2 06 F6 00 00 01 10 3F 01 FF",
         "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n"},
        {"a priority line missed", "F2 09 F6 00 01 9F 01 FF", "81 00 FF",
         "visual: 100.00% of pixels match\npriority: 99.40% of pixels match\ncontrol: 100.00% of pixels match\n"},
        // A control line where AGI has none: every screen judges every pixel.
        {"a control line added", "FF", "81 00 F1 FB 0E F6 00 00 05 10 3F 05 FF",
         "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 99.40% of pixels match\n"},
        {"a control line added, exact mapping", "FF", "81 00 F1 FB 0E F6 00 00 05 10 3F 05 FF",
         "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 99.40% of pixels match\n",
         {"--exact"}},
        // The exact conversion's white is solid white, not the grey of 0x3F.
        {"white as grey, exact mapping", "F0 00 F8 00 00 F0 0F F6 00 05 9F 05 FF",
         "81 00 F0 00 F8 00 00 00 F0 3F F6 00 00 05 10 3F 05 FF",
         "visual: 99.40% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n",
         {"--exact"}},
        {"priority 3 as control 12, exact mapping", "F2 03 F6 00 01 9F 01 FF",
         "81 00 F1 F2 00 FB 0C F6 00 00 01 10 3F 01 FF",
         "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n",
         {"--exact"}},
    };
    for (const compare_case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(),
                         {"--compare", file("a.agp", c.agi), file("s.sci", c.sci), folder.path("cmp.png")});
        const run_result run = render_program(arguments);
        // Differing pixels are a result, not an error: the status is 0 in the 99.40 cases as well.
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        const png_file png = image("cmp.png");
        // The size is 1028 by 621 whatever the pictures hold, as the layout always has room for
        // all nine cells.
        EXPECT_EQ(png.width, comparison_width) << c.name;
        EXPECT_EQ(png.height, comparison_height) << c.name;
    }
}

TEST_F(RenderProgram, CompareOnARealConversion) {
    const std::string agi = example_picture("typical.agp");
    const std::string sci = converted(agi, "typical.sci");
    const run_result run = render_program({"--compare", agi, sci, folder.path("cmp.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the form of the report is checked, so a change in how closely the default conversion
    // matches does not fail this test.
    EXPECT_TRUE(is_match_report(run.out)) << run.out;
    // Colour type 3 is PNG's palette type, where each pixel is an index.
    EXPECT_EQ(image("cmp.png").colour_type, 3);
}

// tessik --exact's outputs of real pictures, compared under the exact mapping: every pixel matches.
TEST_F(RenderProgram, ExactOutputsMatchEveryPixelUnderTheExactMapping) {
    std::vector<std::string> pictures{example_picture("typical.agp"), example_picture("textured.agp")};
    const auto corpus = corpus_pictures();
    // Pictures for which corpus_picture_stops holds are left out, because the loop below ends the
    // test at the first conversion whose status is not 0.
    for (std::size_t i = 0; i < corpus.size(); i += 500)
        if (!corpus_picture_stops(corpus[i])) pictures.push_back(corpus[i]);
    for (const std::string& picture : pictures) {
        ASSERT_EQ(run_program({TESSIK_BINARY, "--exact", picture, folder.path("exact.sci")}).status, 0) << picture;
        // Both programs need --exact. Under the default mapping, a priority 3 written as control
        // 12 would count as a difference on the control screen.
        const run_result run = render_program({"--exact", "--compare", picture, folder.path("exact.sci"), folder.path("c.png")});
        EXPECT_EQ(run.status, 0) << picture << ": " << run.err;
        EXPECT_EQ(run.out,
                  "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n")
            << picture;
    }
}

TEST_F(RenderProgram, BadInputAndMessages) {
    const std::string agi = example_picture("typical.agp");
    // Three bytes that are no PNG stand where most cases would write their image, so a run that
    // opened its output too early would show up as changed contents.
    const std::string kept = file("kept.png", "01 02 03");
    struct bad_case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message;  // the start of standard error
    };
    // Status 2 is for a command line that is wrong in itself, status 1 for one that fails on the
    // files it names. Asking for the control screen gives 1, since it is wrong only for an AGI
    // input.
    const bad_case cases[] = {
        {"missing input", {folder.path("none.agp"), kept}, 1,
         "tessik-render: cannot open input '" + folder.path("none.agp") + "': No such file or directory"},
        {"a folder as input", {folder.path(), kept}, 1, "tessik-render: cannot read input '" + folder.path() + "'"},
        {"missing SCI picture in a comparison", {"--compare", agi, folder.path("none.sci"), kept}, 1,
         "tessik-render: cannot open input '" + folder.path("none.sci") + "'"},
        {"no output", {agi}, 2, "tessik-render: expected a picture and an output image"},
        {"unknown option", {"--colour", agi, kept}, 2, "tessik-render: unknown option '--colour'"},
        {"scale too large", {"--scale", "9", agi, kept}, 2, "tessik-render: --scale takes a whole number from 1 to 8"},
        {"scale zero", {"--scale", "0", agi, kept}, 2, "tessik-render: --scale takes a whole number from 1 to 8"},
        {"unknown screen", {"--screen", "sound", agi, kept}, 2, "tessik-render: --screen takes"},
        {"no control screen in AGI", {"--screen", "control", agi, kept}, 1, "tessik-render: '" + agi + "' is an AGI picture"},
        {"output is the input", {file("same.agp", "F0 01 FF"), folder.path("same.agp")}, 1,
         "tessik-render: input '" + folder.path("same.agp") + "' and output '" + folder.path("same.agp") +
             "' are the same file"},
    };
    for (const bad_case& c : cases) {
        const run_result run = render_program(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        // Compares just the beginning, so a message may go on after the expected text. Output
        // shorter than that gives a shorter string and fails.
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << c.name << ": " << run.err;
        EXPECT_EQ(to_hex(read_file(kept)), "01 02 03") << c.name << ": an output not written is left as it was";
    }
    // Drawing over the input would have destroyed it; after the refusal its bytes are unchanged.
    EXPECT_EQ(to_hex(read_file(folder.path("same.agp"))), "F0 01 FF");
    // The folder "missing" does not exist, so the output cannot be created even though the picture
    // itself is good.
    const run_result unwritable = render_program({agi, folder.path("missing/out.png")});
    EXPECT_EQ(unwritable.status, 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the message begins with this text.
    EXPECT_EQ(unwritable.err.rfind("tessik-render: cannot write output '" + folder.path("missing/out.png") + "'", 0), 0u)
        << unwritable.err;
}

// A picture drawn only in part: the image shows what was drawn, the message says where it stopped.
TEST_F(RenderProgram, PicturesDrawnInPart) {
    // The data is 10 bytes long and ends with F0 at offset 9, whose colour byte is absent; the
    // offset reported is 10, where that byte would be.
    const run_result cut = render_program({file("cut.sci", "81 00 F6 00 00 00 00 09 00 F0"), folder.path("cut.png")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("picture data cut short"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("byte offset 10"), std::string::npos) << cut.err;
    const png_file png = image("cut.png");
    ASSERT_EQ(png.width, 320);
    // The line before the cut runs from column 0 to column 9 in colour 0. Columns 10 and 11 still
    // show the blank screen's 15, so the line is neither lost nor drawn too far.
    for (int x = 0; x < 12; ++x) EXPECT_EQ(png.pixels[x], x < 10 ? 0 : 15) << x;

    // F0 at offset 2 takes 01 as its argument, so 42 at offset 4 is read as a code.
    const run_result unknown = render_program({file("odd.sci", "81 00 F0 01 42 FF"), folder.path("odd.png")});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("0x42"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("byte offset 4"), std::string::npos) << unknown.err;

    // tessik stops on a byte that is no AGI code (after a command, so that it is a picture in
    // part) and writes no end code: the comparison still prints its lines and draws its image,
    // and fails, saying where tessik stops.
    const std::string agi = file("stops.agp", "F0 01 F6 00 00 10 10 F1 12 F0 02 FF");
    write_file(folder.path("stopped.sci"), {});
    // The status is not checked here; what tessik left in the file is judged through the
    // comparison.
    run_program({TESSIK_BINARY, agi, folder.path("stopped.sci")});
    const run_result compare = render_program({"--compare", agi, folder.path("stopped.sci"), folder.path("cmp.png")});
    EXPECT_EQ(compare.status, 1);
    EXPECT_NE(compare.out.find("visual: "), std::string::npos);
    EXPECT_NE(compare.err.find("picture data ends before the end code"), std::string::npos) << compare.err;
    // F1 at byte 7 takes no argument, so the 12 after it is read as a code, at byte 8. Each input
    // has its own complaint: the SCI file lacks its end code, and the AGI file holds an unknown
    // one.
    EXPECT_NE(compare.err.find("is not a whole AGI picture: unknown picture code 0x12 at byte 8, where tessik stops"),
              std::string::npos)
        << compare.err;
    EXPECT_TRUE(fs::exists(folder.path("cmp.png")));
}

}  // namespace
}  // namespace tessik::test
