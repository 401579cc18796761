// tessik-game --report on real games, as a porter runs it: the match figures in
// its table, and the report beside the patch files, opened in a browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "preview/report.h"
#include "tests/preview/browser.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

// A row of the table with --report: the fixed columns, then the status.
struct figure_row {
    std::string visual, priority, control, sierra, status;
};

std::string trimmed(const std::string& text) { return text.substr(std::min(text.find_first_not_of(' '), text.size())); }

// The rows by picture number; the heading must name the four match columns.
std::map<int, figure_row> read_figure_table(const std::string& out) {
    std::map<int, figure_row> rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "picture   agi_bytes   sci_bytes    visual  priority   control    sierra  status");
    while (std::getline(lines, line) && line.size() > 73 && line.substr(0, 7) != "  total")
        rows[std::stoi(line.substr(0, 7))] = {trimmed(line.substr(33, 8)), trimmed(line.substr(43, 8)),
                                              trimmed(line.substr(53, 8)), trimmed(line.substr(63, 8)), line.substr(73)};
    return rows;
}

run_result run_game(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TESSIK_GAME_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv);
}

std::string read_text(const std::string& path) {
    const bytes data = read_file(path);
    return std::string(data.begin(), data.end());
}

std::string patch_file(const std::string& folder, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "/pic.%03d", number);
    return folder + name;
}

// A v2 game with a missing volume file: its table's figures are those of each patch file against the
// AGI picture (the corpus holds the same pictures), and the bad entries are rows with their reasons.
TEST(GameReport, TableFiguresAndThePageOfARealGame) {
    TESSIK_NEED_GAMES();
    temp_folder folder;
    const std::string out = folder.path("out");
    const run_result run = run_game({"--report", game_folder("g034"), out});
    EXPECT_EQ(run.status, 1) << "g034 has entries in a missing volume file: " << run.err;
    const std::map<int, figure_row> rows = read_figure_table(run.out);
    ASSERT_EQ(rows.size(), 52u) << run.out;
    int converted = 0;
    for (const auto& [number, row] : rows) {
        SCOPED_TRACE("picture " + std::to_string(number));
        if (row.status != "converted") {
            EXPECT_EQ(row.status, "volume file vol.3 is missing");
            EXPECT_EQ(row.visual + row.priority + row.control + row.sierra, "----");
            continue;
        }
        ++converted;
        char corpus_name[16];
        std::snprintf(corpus_name, sizeof corpus_name, "/%03d.agp", number);
        const bytes agi = read_file(corpus_folder() + "/g034" + corpus_name);
        const preview::picture_figures figures = preview::measure_picture(agi, read_file(patch_file(out, number)), false);
        EXPECT_EQ(row.visual, preview::percentage(figures.scummvm.match.visual.share()));
        EXPECT_EQ(row.priority, preview::percentage(figures.scummvm.match.priority.share()));
        EXPECT_EQ(row.control, preview::percentage(figures.scummvm.match.control.share()));
        EXPECT_EQ(row.sierra, preview::percentage(figures.original.match.worst()));
    }
    EXPECT_EQ(converted, 41);

    const std::string page = out + "/report/index.html";
    const std::string html = read_text(page);
    EXPECT_EQ(html.find("<title>g034: "), 0u + html.find("<title>")) << "the page names the game";
    for (const auto& [number, row] : rows) {
        char id[32];
        std::snprintf(id, sizeof id, "id=\"p%03d\"", number);
        EXPECT_NE(html.find(id), std::string::npos) << id;
    }
    EXPECT_NE(html.find("volume file vol.3 is missing"), std::string::npos);
    // The bad entries lead the page, before any picture that converted.
    EXPECT_LT(html.find("volume file vol.3 is missing</small>"), html.find("converted</small>"));

    TESSIK_NEED_BROWSER();
    const image_counts counts = count_images(folder, page);
    ASSERT_TRUE(counts.found) << counts.output;
    // Eight images per converted picture, six more where Sierra's interpreter draws it otherwise;
    // after them the views, each with its AGI and SCI sheets.
    int images = 0, picture_images = 0;
    const std::size_t views_at = html.find("<h2 id=\"views\">");
    ASSERT_NE(views_at, std::string::npos) << "the report shows the views";
    for (std::size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 1)) {
        ++images;
        picture_images += at < views_at;
    }
    EXPECT_EQ((picture_images - converted * 8) % 6, 0);
    // g034's views convert but those in its missing volume file, which have no images.
    int converted_views = 0;
    const std::string converted_view = "<small class=\"ok\">converted";
    for (std::size_t at = html.find(converted_view, views_at); at != std::string::npos;
         at = html.find(converted_view, at + 1))
        ++converted_views;
    EXPECT_GT(converted_views, 0);
    EXPECT_EQ(images - picture_images, 2 * converted_views);
    EXPECT_EQ(counts.open_all, images);
    EXPECT_EQ(counts.open_loaded, counts.open_all);
    EXPECT_EQ(counts.open_shown, counts.open_all);
    // The views' sheets are shown without opening anything.
    EXPECT_EQ(counts.closed_shown, converted * 3 + 2 * converted_views);
}

// With --exact the figures use the exact mapping: every converted picture matches on every screen,
// by both interpreters' rules.
TEST(GameReport, ExactOutputsMatchFullyInTheTable) {
    TESSIK_NEED_GAMES();
    temp_folder folder;
    const run_result run = run_game({"--exact", "--report", "--pictures", "0-40", game_folder("g083"), folder.path("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<int, figure_row> rows = read_figure_table(run.out);
    ASSERT_FALSE(rows.empty()) << run.out;
    for (const auto& [number, row] : rows) {
        EXPECT_EQ(row.status, "converted") << number;
        EXPECT_EQ(row.visual + " " + row.priority + " " + row.control + " " + row.sierra,
                  "100.00% 100.00% 100.00% 100.00%")
            << number;
    }
    EXPECT_NE(read_text(folder.path("out/report/index.html")).find("Exact conversion"), std::string::npos);
}

}  // namespace
}  // namespace tessik::test
