// tessik-render on views as users run it: a sheet of an AGI or SCI view, and
// --compare of an AGI view with an SCI one, cel by cel with their places.
#include <gtest/gtest.h>

#include "draw/view.h"
#include "preview/view_sheet.h"
#include "tessik/view.h"
#include "tests/preview/png_file.h"
#include "tests/preview/program_support.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

// Loop 1 mirrors loop 0.
const char* const a3 = "01 01 02 00 00 09 00 09 00 01 03 00 03 01 80 11 21 00 00";
// An SCI view of it with loop 1 an SCI mirrored loop: its cel moves six columns left.
const char* const a3m = "80 00 02 00 02 00 00 00 00 00 0C 00 0C 00 01 00 00 00 12 00 06 00 01 00 03 00 00 00 21 22 20";

class RenderViews : public testing::Test {
protected:
    std::string file(const std::string& name, const bytes& contents) {
        write_file(folder.path(name), contents);
        return folder.path(name);
    }
    std::string agi() { return file("a3.agv", from_hex(a3)); }
    std::string sci() { return file("view.000", convert_view(from_hex(a3)).sci); }
    temp_folder folder;
};

TEST_F(RenderViews, SheetsOfBothFormatsShowAlike) {
    const run_result agi_run = render_program({"--view", agi(), folder.path("agi.png")});
    ASSERT_EQ(agi_run.status, 0) << agi_run.err;
    // An SCI view is told by its first bytes.
    const run_result sci_run = render_program({sci(), folder.path("sci.png")});
    ASSERT_EQ(sci_run.status, 0) << sci_run.err;
    const png_file agi_png = read_png(folder.path("agi.png")), sci_png = read_png(folder.path("sci.png"));
    const preview::indexed_image expected = preview::view_sheet(draw::draw_agi_view(from_hex(a3)), 2);
    EXPECT_EQ(agi_png.width, expected.width);
    EXPECT_EQ(agi_png.pixels, expected.pixels);
    EXPECT_EQ(sci_png.pixels, expected.pixels);
}

TEST_F(RenderViews, CompareJudgesEveryCelAndItsPlace) {
    const run_result same = render_program({"--compare", agi(), sci(), folder.path("same.png")});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out,
              "loop 0 cel 0: 100.00% of pixels match, in place\n"
              "loop 1 cel 0: 100.00% of pixels match, in place\n"
              "2 cels, 0 differ\n");
    const run_result moved = render_program({"--compare", agi(), file("mirrored.000", from_hex(a3m)), folder.path("m.png")});
    EXPECT_EQ(moved.status, 1);
    EXPECT_EQ(moved.out,
              "loop 0 cel 0: 100.00% of pixels match, in place\n"
              "loop 1 cel 0: 33.33% of pixels match, 4 drawn outside the AGI cel, out of place "
              "(at (2, 0) SCI draws nothing, AGI colour 2)\n"
              "2 cels, 1 differ\n");
    EXPECT_TRUE(read_png(folder.path("m.png")).error.empty());
    // A late view judged by an early interpreter's placing: a row higher.
    const run_result early = render_program({"--early", "--compare", agi(), sci(), folder.path("e.png")});
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.out.find("out of place"), std::string::npos) << early.out;
}

TEST_F(RenderViews, RefusalsSayWhy) {
    const run_result bad = render_program({"--view", file("bad.agv", from_hex("01 01 01 00 00 07 00 01 03 00 02 01 00 13 00")),
                                           folder.path("bad.png")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tessik-render: cannot draw '" + folder.path("bad.agv") + "': a run longer than its row at byte 13\n");
    EXPECT_FALSE(read_png(folder.path("bad.png")).error.empty());
    const run_result swapped = render_program({"--compare", sci(), agi(), folder.path("s.png")});
    EXPECT_EQ(swapped.status, 1);
    EXPECT_NE(swapped.err.find("is an SCI view (it starts with 80 00)"), std::string::npos) << swapped.err;
    EXPECT_EQ(render_program({"--view", "--screen", "all", agi(), folder.path("x.png")}).status, 2);
    EXPECT_EQ(render_program({"--exact", "--compare", agi(), sci(), folder.path("x.png")}).status, 2);
    EXPECT_EQ(render_program({"--early", file("p.agp", from_hex("F0 01 FF")), folder.path("x.png")}).status, 2);
    // An SCI view of 26 bytes naming one cel of 65,535 x 65,535: refused with the pixel count, not drawn.
    const std::string huge = file("huge.000", from_hex("80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 FF FF FF FF 00 00 00 00"));
    const run_result refused = render_program({"--view", huge, folder.path("huge.png")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tessik-render: cannot draw '" + huge +
                               "': the view's cels hold 4294836225 pixels, more than the 16777216 a view is drawn with\n");
}

}  // namespace
}  // namespace tessik::test
