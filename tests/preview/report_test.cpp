// The game report: the page and its images as files, what the page says, and the
// page opened in a real browser (Debian's chromium, headless), as a porter opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "translate/convert_picture.h"
#include "preview/report.h"
#include "services/output_file.h"
#include "tessik/view.h"
#include "tests/preview/browser.h"
#include "tests/preview/png_file.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;
using namespace preview;

constexpr long all = draw::agi_width * draw::agi_height;
// A status that must be shown as text, never read as markup.
constexpr char hostile_status[] = "volume file <b>VOL.9</b> missing & \"gone\" <script>alert('x')</script>";

report_picture converted_picture(int number, const std::string& path) {
    report_picture picture;
    picture.number = number;
    picture.agi = read_file(path);
    const conversion_result conversion = convert_in_memory(picture.agi);
    picture.converted = !conversion.stop;
    if (picture.converted) picture.sci = conversion.output;  // a stopped conversion writes no patch file
    picture.status = conversion.stop ? "unknown picture code 0x01 at byte offset 6" : "converted";
    return picture;
}

// Real pictures, one that stops, an entry that could not be read, and an SCI picture that
// Sierra's interpreter draws otherwise than ScummVM (a textured pattern of size 0).
std::vector<report_picture> sample_pictures() {
    std::vector<report_picture> pictures{converted_picture(7, example_picture("typical.agp")),
                                         converted_picture(12, example_picture("textured.agp")),
                                         converted_picture(3, example_picture("unknown-code.agp"))};
    report_picture unread;
    unread.number = 40;
    unread.status = hostile_status;
    pictures.push_back(unread);
    report_picture probe;
    probe.number = 200;
    probe.agi = from_hex("FF");
    probe.sci = from_hex("81 00 F9 20 F4 04 00 0A 0A 00 10 FF");
    probe.converted = true;
    probe.status = "converted";
    pictures.push_back(probe);
    return pictures;
}

std::string read_text(const std::string& path) {
    const bytes data = read_file(path);
    return std::string(data.begin(), data.end());
}

std::vector<std::string> image_sources(const std::string& html) {
    std::vector<std::string> sources;
    const std::regex source("<img src=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), source); it != std::sregex_iterator(); ++it)
        sources.push_back((*it)[1]);
    return sources;
}

class Report : public testing::Test {
protected:
    void SetUp() override {
        const auto error = write_report(folder.path("report"), {"g<&>\"game'", false, 2}, pictures, write_report_file);
        ASSERT_FALSE(error) << *error;
        html = read_text(folder.path("report/index.html"));
    }
    temp_folder folder;
    std::vector<report_picture> pictures = sample_pictures();
    std::string html;
};

TEST_F(Report, EveryImageIsAPaletteFileBesideThePage) {
    const std::vector<std::string> sources = image_sources(html);
    // Two converted pictures and the probe: AGI visual and priority, SCI and difference of each screen (8);
    // the probe adds Sierra's drawing (6); the stopped picture has no SCI file: its AGI screens only.
    EXPECT_EQ(sources.size(), 3u * 8 + 6 + 8 - 6);
    EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), sources.size()) << "one file per image";
    for (const std::string& source : sources) {
        const png_file png = read_png(folder.path("report/" + source));
        ASSERT_EQ(png.error, "") << source;
        EXPECT_EQ(png.colour_type, 3) << source;
        EXPECT_EQ(png.width, 320) << source;
        EXPECT_TRUE(png.height == 168 || png.height == 190) << source;
    }
    EXPECT_FALSE(fs::exists(folder.path("report/index.html.part")));
}

TEST_F(Report, TextFromTheGameIsEscapedAndThePageNeedsNothingElse) {
    EXPECT_NE(html.find("volume file &lt;b&gt;VOL.9&lt;/b&gt; missing &amp; &quot;gone&quot; "
                        "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"),
              std::string::npos);
    EXPECT_NE(html.find("<title>g&lt;&amp;&gt;&quot;game&#39;: "), std::string::npos);
    EXPECT_EQ(html.find("<b>VOL.9"), std::string::npos);
    for (const char* outside : {"<script", "http://", "https://", "url(", "@import", "<link"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

TEST_F(Report, TotalsFirstThenTheWorstPictures) {
    const auto at = [&](const std::string& text) { return html.find(text); };
    ASSERT_NE(at("<div class=\"totals\">"), std::string::npos);
    EXPECT_LT(at("<div class=\"totals\">"), at("<h2>Worst first</h2>"));
    // Pictures that did not convert lead; then the lowest share of any screen first.
    std::vector<std::pair<double, int>> expected;
    for (const report_picture& picture : pictures) {
        const picture_figures figures = measure_picture(picture.agi, picture.sci, false);
        expected.push_back({!picture.converted ? -1.0 : figures.compared ? figures.scummvm.match.worst() : 2.0,
                            picture.number});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t last = at("<h2>Worst first</h2>");
    for (const auto& [share, number] : expected) {
        char id[64];
        std::snprintf(id, sizeof id, "<section class=\"picture\" id=\"p%03d\">", number);
        const std::size_t here = at(id);
        ASSERT_NE(here, std::string::npos) << id;
        EXPECT_GT(here, last) << id;
        last = here;
    }
}

TEST(ReportFigures, BothInterpretersAndTheMapping) {
    const std::vector<report_picture> pictures = sample_pictures();
    const picture_figures probe = measure_picture(pictures[4].agi, pictures[4].sci, false);
    ASSERT_TRUE(probe.compared);
    // ScummVM reads a texture byte and draws one dot; Sierra's reads none and draws nothing.
    EXPECT_EQ(probe.scummvm.match.visual.matching, all - 1);
    EXPECT_EQ(probe.original.match.visual.matching, all);
    EXPECT_TRUE(probe.scummvm.drawn && probe.original.drawn);

    const picture_figures unread = measure_picture(pictures[3].agi, pictures[3].sci, false);
    EXPECT_FALSE(unread.compared);
    const picture_figures stopped = measure_picture(pictures[2].agi, pictures[2].sci, false);
    EXPECT_FALSE(stopped.compared);
    EXPECT_TRUE(stopped.agi_drawn);

    // White as the grey of 0x3F is what the default conversion means, not what the exact one means.
    report_picture white;
    white.agi = from_hex("F0 00 F8 00 00 F0 0F F6 05 05 FF");
    white.sci = from_hex("81 00 F0 00 F8 00 00 00 F0 3F F6 00 0A 05 00 0B 05 FF");
    EXPECT_EQ(measure_picture(white.agi, white.sci, false).scummvm.match.visual.matching, all);
    EXPECT_EQ(measure_picture(white.agi, white.sci, true).scummvm.match.visual.matching, all - 1);
}

// The views after the pictures: each converted view's two sheets, its figures
// and its description (escaped); a view not converted has its reason alone.
TEST(ReportViews, SheetsFiguresAndTheDescription) {
    temp_folder folder;
    report_view converted;
    converted.number = 3;
    converted.agi = from_hex("01 01 02 00 00 09 00 09 00 01 03 00 03 01 80 11 21 00 00");
    converted.sci = convert_view(converted.agi).sci;
    converted.converted = true;
    converted.status = "converted";
    converted.description = "a <b>key</b> & \"ring\"";
    report_view unread;
    unread.number = 9;
    unread.status = hostile_status;
    const report_view views[] = {converted, unread};
    ASSERT_FALSE(write_report(folder.path("report"), {"g", false, 1}, {}, write_report_file, nullptr, views));
    const std::string html = read_text(folder.path("report/index.html"));
    EXPECT_NE(html.find("<section class=\"picture view\" id=\"v003\">"), std::string::npos);
    EXPECT_NE(html.find("<section class=\"picture view\" id=\"v009\">"), std::string::npos);
    EXPECT_NE(html.find("a &lt;b&gt;key&lt;/b&gt; &amp; &quot;ring&quot;"), std::string::npos);
    EXPECT_EQ(html.find("<b>key"), std::string::npos);
    // Two cels, twelve SCI pixels each judged (two per AGI pixel), all alike.
    EXPECT_NE(html.find("<td>2</td><td>12</td><td class=\"ok\">100.00%</td><td>0</td>"), std::string::npos) << html;
    EXPECT_EQ(image_sources(html), (std::vector<std::string>{"images/v003-agi.png", "images/v003-sci.png"}));
    const png_file agi = read_png(folder.path("report/images/v003-agi.png"));
    const png_file sci = read_png(folder.path("report/images/v003-sci.png"));
    ASSERT_EQ(agi.error, "");
    EXPECT_EQ(agi.pixels, sci.pixels) << "both formats at the same scale";
}

TEST(ReportFolder, AFolderThatCannotBeMadeIsAnError) {
    temp_folder folder;
    write_file(folder.path("file"), from_hex("00"));
    const auto error = write_report(folder.path("file/report"), {"g", false, 1}, sample_pictures(), write_report_file);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("cannot create the folder '", 0), 0u) << *error;
}

// A second report over a folder where links stand in place of its files (as
// planted by someone else, pointing at a game file) replaces the links and
// leaves what they point at alone.
TEST(ReportFolder, LinksInTheFolderAreReplacedNotWrittenThrough) {
    temp_folder folder;
    const bytes game_file = from_hex("12 34 00 05 00 F0 01 FF");
    write_file(folder.path("vol.0"), game_file);
    const std::vector<report_picture> pictures = sample_pictures();
    ASSERT_FALSE(write_report(folder.path("report"), {"g", false, 1}, pictures, write_report_file));
    const std::string image = image_sources(read_text(folder.path("report/index.html"))).front();
    for (const std::string& planted : {"report/" + image, std::string("report/index.html.part")}) {
        fs::remove(folder.path(planted));
        fs::create_symlink(folder.path("vol.0"), folder.path(planted));
    }
    ASSERT_FALSE(write_report(folder.path("report"), {"g", false, 1}, pictures, write_report_file));
    EXPECT_EQ(read_file(folder.path("vol.0")), game_file);
    EXPECT_FALSE(fs::is_symlink(folder.path("report/" + image)));
    EXPECT_EQ(read_png(folder.path("report/" + image)).error, "");
}

TEST_F(Report, EveryImageLoadsAndShowsInABrowser) {
    TESSIK_NEED_BROWSER();
    const image_counts counts = count_images(folder, folder.path("report/index.html"));
    ASSERT_TRUE(counts.found) << counts.output;
    const int images = static_cast<int>(image_sources(html).size());
    // As the page opens, the visual screens show: three images of each compared picture, the AGI one
    // of the picture that stopped; the others wait in closed <details>, loaded.
    EXPECT_EQ(counts.closed_shown, 3 * 3 + 1);
    EXPECT_EQ(counts.closed_loaded, images);
    EXPECT_EQ(counts.closed_all, images);
    EXPECT_EQ(counts.open_shown, images);
    EXPECT_EQ(counts.open_loaded, images);
    EXPECT_EQ(counts.open_all, images);
}

// PNG's header: the width and height of the image.
std::pair<int, int> png_size(const bytes& png) {
    if (png.size() < 24) return {0, 0};
    const auto be32 = [&](std::size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    return {be32(16), be32(20)};
}

// The page as a phone and a wide screen show it: a screenshot of each, of the window's size.
TEST_F(Report, ScreenshotsOnAPhoneAndAWideScreen) {
    TESSIK_NEED_BROWSER();
    for (const int width : {390, 1400}) {
        const bytes shot = screenshot(folder, folder.path("report/index.html"), width, 2400);
        EXPECT_EQ(png_size(shot), std::make_pair(width, 2400));
        // A page of pictures, not a blank one (a blank screenshot of this size is under 10 kB).
        EXPECT_GT(shot.size(), 50'000u) << width;
    }
}

}  // namespace
}  // namespace tessik::test
