// The game report: the page and its images as files, what the page says, and the
// page opened in a real browser (Debian's chromium, headless), as a porter opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>
#include <regex>
#include <set>

#include "translate/convert_picture.h"
#include "preview/report.h"
#include "services/output_file.h"
#include "tessik/view.h"
#include "streams/codes.h"
#include "translate/exact.h"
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

report_options options_for(const std::string& game, bool exact, int jobs) {
    report_options options;
    options.game = game;
    options.exact = exact;
    options.jobs = jobs;
    return options;
}

std::string read_text(const std::string& path) {
    const bytes data = read_file(path);
    return std::string(data.begin(), data.end());
}

// The report's next step, its heading on; empty when it has none.
std::string next_step_of(const std::string& html) {
    const std::size_t next = html.find("<h2>Next step</h2>");
    return next == std::string::npos ? std::string() : html.substr(next, html.find("</div>", next) - next);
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
        const auto error = write_report(folder.path("report"), options_for("g<&>\"game'", false, 2), pictures, write_report_file);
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

// The verdict the page gives a picture, from its figures, and the rule that orders the page.
enum class verdict { exact, differs, not_converted, unread };
verdict verdict_of(const report_picture& picture, const picture_figures& figures) {
    if (picture.agi.empty()) return verdict::unread;
    if (!picture.converted) return verdict::not_converted;
    return std::min(figures.scummvm.match.worst(), figures.original.match.worst()) >= 1.0 ? verdict::exact
                                                                                          : verdict::differs;
}

TEST_F(Report, TotalsFirstThenThePicturesWorstFirst) {
    const auto at = [&](const std::string& text) { return html.find(text); };
    ASSERT_NE(at("<div class=\"totals\">"), std::string::npos);
    EXPECT_LT(at("<h2>Next step</h2>"), at("<div class=\"totals\">"));
    EXPECT_LT(at("<div class=\"totals\">"), at("<h2>Pictures, worst first</h2>"));
    // Pictures that did not convert lead; then the lowest share of any screen by either interpreter first.
    std::vector<std::pair<double, int>> expected;
    for (const report_picture& picture : pictures) {
        const picture_figures f = measure_picture(picture.agi, picture.sci, false);
        if (verdict_of(picture, f) == verdict::unread) continue;
        expected.push_back({!picture.converted ? -1.0 : std::min(f.scummvm.match.worst(), f.original.match.worst()),
                            picture.number});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t last = at("<h2>Pictures, worst first</h2>");
    for (const auto& [share, number] : expected) {
        char row[64];
        std::snprintf(row, sizeof row, "<tr><td><a href=\"#pic.%03d\">pic.%03d</a></td>", number, number);
        const std::size_t here = at(row);
        ASSERT_NE(here, std::string::npos) << row;
        EXPECT_GT(here, last) << row;
        last = here;
    }
    // The sections follow in the same order.
    for (const auto& [share, number] : expected) {
        char id[64];
        std::snprintf(id, sizeof id, "<section class=\"picture\" id=\"pic.%03d\">", number);
        const std::size_t here = at(id);
        ASSERT_NE(here, std::string::npos) << id;
        EXPECT_GT(here, last) << id;
        last = here;
    }
}

// Each picture's status says what its figures say: "exact", "differs" with the worst screen, or
// "not converted" with the reason; a picture that could not be read is a row of one table.
TEST_F(Report, StatusesFromTheFigures) {
    EXPECT_NE(html.find("<td class=\"status bad\">not converted</td>"), std::string::npos);
    EXPECT_NE(html.find("not converted: unknown picture code 0x01 at byte offset 6</small>"), std::string::npos);
    int differing = 0;
    for (const report_picture& picture : pictures) {
        const picture_figures f = measure_picture(picture.agi, picture.sci, false);
        if (verdict_of(picture, f) != verdict::differs) continue;
        // The worst screen by either interpreter, named.
        double worst = 2.0;
        std::string named;
        for (const auto& [by, match] : {std::pair{"", &f.scummvm.match}, std::pair{" (Sierra's)", &f.original.match}})
            for (const screen_kind kind : every_screen)
                if (match->of(kind).share() < worst) {
                    worst = match->of(kind).share();
                    named = std::string(screen_name(kind)) + by + "</td>" + "<td class=\"" +
                            (worst >= 0.99 ? "near" : worst >= 0.9 ? "off" : "bad") + "\">" + percentage(worst);
                }
        EXPECT_NE(html.find("\">differs: " + named + "</td>"), std::string::npos) << picture.number << " " << named;
        ++differing;
    }
    EXPECT_EQ(differing, 3);
    // The probe differs only where ScummVM reads a texture byte: one visual pixel.
    EXPECT_NE(html.find("pic.200</a></td><td class=\"status near\">differs: visual</td><td class=\"near\">99.99%</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<h2>Pictures that could not be read</h2>"), std::string::npos);
    EXPECT_NE(html.find("<tr id=\"pic.040\"><td>pic.040</td><td class=\"reason bad\">volume file"), std::string::npos);
    EXPECT_EQ(html.find("<section class=\"picture\" id=\"pic.040\""), std::string::npos) << "no section of its own";
    for (const char* legend : {"<span class=\"ok\">100%</span>", "<span class=\"near\">99% or more</span>",
                               "<span class=\"off\">90% or more</span>", "<span class=\"bad\">under 90%</span>"})
        EXPECT_NE(html.find(legend), std::string::npos) << legend;
}

// The run's facts at the top, and the next step from what the figures say, in a table of runs.
TEST(ReportTop, TheRunsFactsAndTheNextStep) {
    const std::vector<report_picture> sample = sample_pictures();
    // The typical picture converted exactly; its literal translation; one too large to load.
    report_picture exact = converted_picture(7, example_picture("typical.agp"));
    exact.sci = convert_exact_in_memory(exact.agi).output;
    report_picture too_large;
    too_large.number = 9;
    too_large.agi = from_hex("FF");
    too_large.sci = bytes(sci::largest_loadable_file + 1, 0xFF);
    too_large.sci[0] = 0x81;
    too_large.sci[1] = 0x00;
    too_large.status = "the SCI picture is 65521 bytes, over the 65520 an SCI interpreter loads";
    struct run {
        const char* name;
        bool exact;
        std::vector<report_picture> pictures;
        std::vector<std::string> said, unsaid;
    };
    const std::string command = "tessik-game 'kq 1' out";
    const run runs[] = {
        {"literal", false, {sample[0], sample[1], sample[4]},
         {"<b>3 pictures of 3 converted differ from the AGI game's</b>", "<code>" + std::string("tessik-game &#39;kq 1&#39; out") + "</code>",
          "literal translation"},
         {"Every picture converted is exact", "did not convert"}},
        {"exact", true, {exact}, {"<b>Every picture converted is exact</b>", "exact conversion"}, {"differ from", "did not convert"}},
        {"too large", false, {exact, too_large, sample[2]},
         {"2 pictures did not convert", "1 is too large for Sierra's interpreter to load, which the exact conversion "
          "makes smaller: <code>"},
         {}},
        {"unread", true, {sample[3]}, {"1 picture could not be read from the game"}, {"The patch files"}},
    };
    for (const run& r : runs) {
        SCOPED_TRACE(r.name);
        temp_folder folder;
        report_options options = options_for("kq1", r.exact, 2);
        options.version = "0.9";
        options.command_line = "tessik-game --literal --report 'kq 1' out";
        options.date = "2027-01-04 10:00 UTC";
        options.patch_folder = "/home/porter/out";
        if (!r.exact) options.exact_command = command;
        ASSERT_FALSE(write_report(folder.path("report"), options, r.pictures, write_report_file));
        const std::string html = read_text(folder.path("report/index.html"));
        for (const std::string& fact : {std::string("<dd>version 0.9</dd>"), std::string("<dd>2027-01-04 10:00 UTC</dd>"),
                                        std::string("<code>tessik-game --literal --report &#39;kq 1&#39; out</code>")})
            EXPECT_NE(html.find(fact), std::string::npos) << fact;
        const std::string step = next_step_of(html);
        ASSERT_FALSE(step.empty()) << "no next step";
        for (const std::string& text : r.said) EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << step;
        for (const std::string& text : r.unsaid) EXPECT_EQ(step.find(text), std::string::npos) << text << "\n" << step;
        if (r.name != std::string("unread")) {
            EXPECT_NE(step.find("are in <code>/home/porter/out</code>. Copy them into the SCI game's folder"),
                      std::string::npos) << step;
        }
    }
}

// Names from the game folder may hold line breaks and terminal escapes: each shows as '?', as in the table.
TEST(ReportText, ControlCharactersShowAsQuestionMarks) {
    temp_folder folder;
    std::vector<report_picture> pictures = sample_pictures();
    pictures[3].status = "volume file vol\n.3\x1b[31m is missing";
    ASSERT_FALSE(write_report(folder.path("report"), options_for("g\r\x7f" "game", false, 1), pictures, write_report_file));
    const std::string html = read_text(folder.path("report/index.html"));
    EXPECT_NE(html.find("volume file vol?.3?[31m is missing"), std::string::npos);
    EXPECT_NE(html.find("<title>g??game: "), std::string::npos);
    for (const char c : html) {
        const bool control = c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
        EXPECT_FALSE(control) << static_cast<int>(c);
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

// A view of two loops (the second mirrors the first) and the report's row of it, converted.
const bytes a3_view = from_hex("01 01 02 00 00 09 00 09 00 01 03 00 03 01 80 11 21 00 00");
report_view converted_view(int number, const bytes& sci, const std::string& description = "") {
    report_view view;
    view.number = number;
    view.agi = a3_view;
    view.sci = sci;
    view.converted = true;
    view.status = "converted";
    view.description = description;
    return view;
}

// The views after the pictures: each converted view's two sheets, its figures
// and its description (escaped); a view not converted has its reason alone.
TEST(ReportViews, SheetsFiguresAndTheDescription) {
    temp_folder folder;
    const report_view converted = converted_view(3, convert_view(a3_view).sci, "a <b>key</b> & \"ring\"");
    report_view unread;
    unread.number = 9;
    unread.status = hostile_status;
    const report_view views[] = {converted, unread};
    ASSERT_FALSE(write_report(folder.path("report"), options_for("g", false, 1), {}, write_report_file, nullptr, views));
    const std::string html = read_text(folder.path("report/index.html"));
    EXPECT_NE(html.find("<section class=\"picture view\" id=\"view.003\">"), std::string::npos);
    EXPECT_NE(html.find("<section class=\"picture view\" id=\"view.009\">"), std::string::npos);
    EXPECT_NE(html.find("a &lt;b&gt;key&lt;/b&gt; &amp; &quot;ring&quot;"), std::string::npos);
    EXPECT_EQ(html.find("<b>key"), std::string::npos);
    // Two cels, twelve SCI pixels each judged (two per AGI pixel), all alike.
    EXPECT_NE(html.find("<td>2</td><td>12</td><td class=\"ok\">100.00%</td><td>0</td>"), std::string::npos) << html;
    EXPECT_EQ(image_sources(html), (std::vector<std::string>{"images/view.003-agi.png", "images/view.003-sci.png"}));
    const png_file agi = read_png(folder.path("report/images/view.003-agi.png"));
    const png_file sci = read_png(folder.path("report/images/view.003-sci.png"));
    ASSERT_EQ(agi.error, "");
    EXPECT_EQ(agi.pixels, sci.pixels) << "both formats at the same scale";
}

// The next step and the views' table from what the views' figures say: exact, refused (first in the
// table, with its reason), differing (an SCI view whose mirrored loop moves its cel), placed for early
// interpreters; the patch files named with the views, and where the descriptions went.
TEST(ReportViews, TheNextStepAndTheTableTellWhatTheViewsSay) {
    const report_view exact = converted_view(3, convert_view(a3_view).sci, "a key");
    const report_view moved = converted_view(4, from_hex("80 00 02 00 02 00 00 00 00 00 0C 00 0C 00 01 00 00 00 12 00 "
                                                         "06 00 01 00 03 00 00 00 21 22 20"));
    const report_view early = converted_view(5, convert_view(a3_view, {true}).sci);
    report_view refused;
    refused.number = 9;
    refused.agi = from_hex("01 01 01 00 00 07 00 01 03 00 02 01 00 13 00");
    refused.status = "bad view: the run at byte 13 is longer than what is left of its row";
    const struct {
        const char* name;
        bool early;
        std::vector<report_view> views;
        std::vector<std::string> said, unsaid;
    } runs[] = {
        {"exact", false, {exact},
         {"<b>Every view converted is exact</b>: each cel draws the AGI cel's pixels in its place, as Sierra's "
          "interpreter places it.", "The patch files (<code>pic.NNN</code>, <code>view.NNN</code>)",
          "are in <code>/home/porter/out/descriptions.txt</code>"},
         {"did not convert", "differ"}},
        {"refused", false, {exact, refused},
         {"1 view did not convert, and no patch file was written for it", "Every view converted is exact"},
         {"differ"}},
        {"differs", false, {moved}, {"<b>1 view of 1 converted differs from the AGI game's</b>"},
         {"Every view converted is exact", "descriptions"}},
        {"early", true, {early}, {"as Sierra's interpreter places it, a row higher for an early SCI0 interpreter."},
         {"differ", "descriptions"}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        temp_folder folder;
        report_options options = options_for("g", true, 1);
        options.patch_folder = "/home/porter/out";
        options.early_views = r.early;
        ASSERT_FALSE(write_report(folder.path("report"), options, {}, write_report_file, nullptr, r.views));
        const std::string html = read_text(folder.path("report/index.html"));
        EXPECT_NE(html.find("<h1>g: AGI pictures and views as SCI pictures and views</h1>"), std::string::npos);
        const std::string step = next_step_of(html);
        ASSERT_FALSE(step.empty()) << "no next step";
        for (const std::string& text : r.said) EXPECT_NE(step.find(text), std::string::npos) << text << "\n" << step;
        for (const std::string& text : r.unsaid) EXPECT_EQ(step.find(text), std::string::npos) << text << "\n" << step;
        // The table lists every view, worst first.
        const std::size_t table = html.find("<table class=\"index\" id=\"view-rows\">");
        ASSERT_NE(table, std::string::npos);
        const std::string rows = html.substr(table, html.find("</table>", table) - table);
        std::vector<int> listed;
        const std::regex row("<tr><td><a href=\"#view\\.\\d+\">(\\d+)</a>");
        for (auto it = std::sregex_iterator(rows.begin(), rows.end(), row); it != std::sregex_iterator(); ++it)
            listed.push_back(std::stoi((*it)[1]));
        std::vector<int> expected;
        for (const report_view& view : r.views)
            if (!view.converted) expected.push_back(view.number);
        for (const report_view& view : r.views)
            if (view.converted) expected.push_back(view.number);
        EXPECT_EQ(listed, expected);
        if (r.views.size() > 1) {
            EXPECT_NE(rows.find("<td class=\"reason bad\">" + refused.status), std::string::npos) << rows;
        }
    }
    // Without views, the page and its next step name the pictures alone.
    temp_folder folder;
    ASSERT_FALSE(write_report(folder.path("report"), options_for("g", true, 1), sample_pictures(), write_report_file));
    const std::string html = read_text(folder.path("report/index.html"));
    EXPECT_NE(html.find("<h1>g: AGI pictures as SCI pictures</h1>"), std::string::npos);
    EXPECT_EQ(html.find("view.NNN"), std::string::npos);
}

// The views' sheets are made in the report's new folder with the pictures' images: a run whose
// view sheet cannot be written leaves the earlier report whole, and a later run without views
// leaves none of their sheets.
TEST(ReportViews, SheetsGoIntoTheNewFolderSwappedInWhole) {
    temp_folder folder;
    const report_view views[] = {converted_view(3, convert_view(a3_view).sci)};
    const std::string report = folder.path("report");
    ASSERT_FALSE(write_report(report, options_for("g", false, 1), sample_pictures(), write_report_file, nullptr, views));
    const std::string first = read_text(report + "/index.html");
    ASSERT_TRUE(fs::exists(report + "/images/view.003-sci.png"));

    const file_writer failing_on_views = [](const std::string& path, std::span<const std::uint8_t> bytes) {
        if (path.ends_with("view.003-sci.png")) return std::optional<std::string>("No space left on device");
        return write_report_file(path, bytes);
    };
    const auto error = write_report(report, options_for("g", true, 1), sample_pictures(), failing_on_views, nullptr, views);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("view.003-sci.png"), std::string::npos) << *error;
    EXPECT_EQ(read_text(report + "/index.html"), first) << "the earlier report stays whole";

    ASSERT_FALSE(write_report(report, options_for("g", false, 1), sample_pictures(), write_report_file));
    for (const auto& entry : fs::directory_iterator(report + "/images"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("view.")) << entry.path();
    EXPECT_EQ(read_text(report + "/index.html").find("id=\"views\""), std::string::npos);
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename(), "report") << "no new folder left beside it";
}

TEST(ReportFolder, AFolderThatCannotBeMadeIsAnError) {
    temp_folder folder;
    write_file(folder.path("file"), from_hex("00"));
    const auto error = write_report(folder.path("file/report"), options_for("g", false, 1), sample_pictures(), write_report_file);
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
    ASSERT_FALSE(write_report(folder.path("report"), options_for("g", false, 1), pictures, write_report_file));
    const std::string image = image_sources(read_text(folder.path("report/index.html"))).front();
    for (const std::string& planted : {"report/" + image, std::string("report/index.html.part")}) {
        fs::remove(folder.path(planted));
        fs::create_symlink(folder.path("vol.0"), folder.path(planted));
    }
    ASSERT_FALSE(write_report(folder.path("report"), options_for("g", false, 1), pictures, write_report_file));
    EXPECT_EQ(read_file(folder.path("vol.0")), game_file);
    EXPECT_FALSE(fs::is_symlink(folder.path("report/" + image)));
    EXPECT_EQ(read_png(folder.path("report/" + image)).error, "");
}

// Every file of a report folder with its contents, by its path inside.
std::map<std::string, bytes> folder_files(const std::string& folder) {
    std::map<std::string, bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    return files;
}

// What the report's folder holds must be one whole report: the page and exactly the images it shows.
void expect_whole_report(const std::string& folder) {
    const std::map<std::string, bytes> files = folder_files(folder);
    ASSERT_TRUE(files.count("index.html")) << folder;
    const bytes page = files.at("index.html");
    std::set<std::string> expected{"index.html"};
    for (const std::string& source : image_sources(std::string(page.begin(), page.end()))) expected.insert(source);
    std::set<std::string> present;
    for (const auto& [name, contents] : files) present.insert(name);
    EXPECT_EQ(present, expected);
}

// Whatever stands beside the report folder: nothing of a run is left there once it ends.
std::set<std::string> beside(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(folder).parent_path())) names.insert(entry.path().filename());
    return names;
}

// A later report with fewer pictures replaces the whole folder: no image of the earlier one stays.
TEST(ReportFolder, ASmallerLaterReportLeavesNoImagesOfTheEarlier) {
    temp_folder folder;
    const std::string report = folder.path("report");
    std::vector<report_picture> pictures = sample_pictures();
    ASSERT_FALSE(write_report(report, options_for("g", false, 2), pictures, write_report_file));
    const std::size_t earlier = folder_files(report).size();
    pictures.resize(1);
    ASSERT_FALSE(write_report(report, options_for("g", false, 2), pictures, write_report_file));
    expect_whole_report(report);
    EXPECT_LT(folder_files(report).size(), earlier);
    EXPECT_EQ(beside(report), std::set<std::string>{"report"});
}

// A report that fails (its page cannot be written), or is never finished, leaves the earlier
// report as it was, and no folder of its own.
TEST(ReportFolder, AFailedOrUnfinishedReportLeavesTheEarlierWhole) {
    temp_folder folder;
    const std::string report = folder.path("report");
    const std::vector<report_picture> pictures = sample_pictures();
    ASSERT_FALSE(write_report(report, options_for("earlier", false, 2), pictures, write_report_file));
    const auto earlier = folder_files(report);
    {
        report_builder later(report, options_for("later", false, 1), write_report_file);
        ASSERT_FALSE(later.start());
        later.add(pictures[0]);
        // The new folder beside the report: its page's place taken by a folder, which the page cannot replace.
        std::string made;
        for (const std::string& name : beside(report))
            if (name != "report") made = folder.path(name);
        ASSERT_NE(made, "");
        EXPECT_FALSE(fs::exists(made + "/index.html"));
        fs::create_directories(made + "/index.html/in-the-way");
        const auto error = later.finish();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("index.html"), std::string::npos) << *error;
        EXPECT_TRUE(folder_files(report) == earlier);
    }
    EXPECT_TRUE(folder_files(report) == earlier);
    EXPECT_EQ(beside(report), std::set<std::string>{"report"});
    {
        report_builder abandoned(report, options_for("abandoned", false, 1), write_report_file);
        ASSERT_FALSE(abandoned.start());
        abandoned.add(pictures[1]);
    }
    EXPECT_TRUE(folder_files(report) == earlier);
    EXPECT_EQ(beside(report), std::set<std::string>{"report"});
}

// The folder a killed run left (its process gone) is removed by the next run; one of a
// process still running is left to it.
TEST(ReportFolder, FoldersOfEndedRunsAreRemoved) {
    temp_folder folder;
    const std::string report = folder.path("report");
    fs::create_directories(folder.path(".report.tessik-999999999-0/images"));  // above any process number
    fs::create_directories(folder.path(".report.tessik-1-0/images"));          // init runs as long as the system
    write_file(folder.path(".report.tessik-999999999-0/images/pic.001-agi-visual.png"), from_hex("00"));
    ASSERT_FALSE(write_report(report, options_for("g", false, 1), sample_pictures(), write_report_file));
    EXPECT_EQ(beside(report), (std::set<std::string>{"report", ".report.tessik-1-0"}));
}

// Two reports into one folder at once: each succeeds, and the folder holds one of them whole.
TEST(ReportFolder, TwoReportsAtOnceLeaveOneWhole) {
    temp_folder folder;
    const std::string report = folder.path("report");
    const std::vector<report_picture> all = sample_pictures();
    const std::vector<report_picture> few(all.begin(), all.begin() + 2);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::optional<std::string> first, second;
        std::thread other([&] { first = write_report(report, options_for("first", false, 2), all, write_report_file); });
        second = write_report(report, options_for("second", false, 2), few, write_report_file);
        other.join();
        EXPECT_FALSE(first) << *first;
        EXPECT_FALSE(second) << *second;
        expect_whole_report(report);
        EXPECT_EQ(beside(report), std::set<std::string>{"report"});
    }
}

TEST_F(Report, EveryImageLoadsAndShowsInABrowser) {
    TESSIK_NEED_BROWSER();
    const image_counts counts = count_images(folder, folder.path("report/index.html"));
    ASSERT_TRUE(counts.found) << counts.output;
    const int images = static_cast<int>(image_sources(html).size());
    // As the page opens, the visual screens show: three images of each picture that differs, the AGI one
    // of the picture that stopped; and the priority (3 images) and control (2) screens that differ; the
    // others wait in closed <details>, loaded.
    int shown = 0;
    for (const report_picture& picture : pictures) {
        const picture_figures f = measure_picture(picture.agi, picture.sci, false);
        const verdict v = verdict_of(picture, f);
        if (v == verdict::not_converted) shown += 1;
        if (v != verdict::differs) continue;
        shown += 3;
        const auto differs = [&](screen_kind kind) {
            return f.scummvm.match.of(kind).share() < 1.0 || f.original.match.of(kind).share() < 1.0;
        };
        shown += (differs(screen_kind::priority) ? 3 : 0) + (differs(screen_kind::control) ? 2 : 0);
    }
    EXPECT_EQ(counts.closed_shown, shown);
    EXPECT_EQ(counts.closed_loaded, images);
    EXPECT_EQ(counts.closed_all, images);
    EXPECT_EQ(counts.open_shown, images);
    EXPECT_EQ(counts.open_loaded, images);
    EXPECT_EQ(counts.open_all, images);
}

// On a phone, the page never scrolls sideways, and each row of the pictures' table shows its
// number, status and worst figure within the window (the other columns may scroll in their box).
TEST_F(Report, OnAPhoneNumberStatusAndWorstFigureShowWithoutScrolling) {
    TESSIK_NEED_BROWSER();
    for (const int width : {360, 390}) {
        const page_layout layout = lay_out(folder, folder.path("report/index.html"), width, "table.index", 3);
        ASSERT_TRUE(layout.found) << layout.output;
        EXPECT_EQ(layout.window, width);
        EXPECT_LE(layout.page, width) << "the page scrolls sideways";
        EXPECT_EQ(layout.rows, 5) << "a heading and the four pictures read";
        EXPECT_LE(layout.cells_right, width);
    }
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
