// tessik-game --report on real games, as a porter runs it: the match figures in
// its table, and the report beside the patch files, opened in a browser.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
    EXPECT_TRUE(line == "picture   agi_bytes   sci_bytes    visual  priority   control    sierra  status (exact conversion)" ||
                line == "picture   agi_bytes   sci_bytes    visual  priority   control    sierra  status (literal translation)")
        << line;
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
    const run_result run = run_game({"--literal", "--report", game_folder("g034"), out});
    EXPECT_EQ(run.status, 1) << "g034 has entries in a missing volume file: " << run.err;
    const std::map<int, figure_row> rows = read_figure_table(run.out);
    ASSERT_EQ(rows.size(), 52u) << run.out;
    int converted = 0, shown = 0;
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
        // As the page opens: a picture that differs shows its visual screens (3 images), and its
        // priority (3) and control (2) screens where they differ.
        const auto differs = [&](preview::screen_kind kind) {
            return figures.scummvm.match.of(kind).share() < 1.0 || figures.original.match.of(kind).share() < 1.0;
        };
        if (std::min(figures.scummvm.match.worst(), figures.original.match.worst()) < 1.0)
            shown += 3 + (differs(preview::screen_kind::priority) ? 3 : 0) + (differs(preview::screen_kind::control) ? 2 : 0);
    }
    EXPECT_EQ(converted, 41);

    const std::string page = out + "/report/index.html";
    const std::string html = read_text(page);
    EXPECT_EQ(html.find("<title>g034: "), 0u + html.find("<title>")) << "the page names the game";
    for (const auto& [number, row] : rows) {
        char id[32];
        std::snprintf(id, sizeof id, "id=\"pic.%03d\"", number);
        EXPECT_NE(html.find(id), std::string::npos) << id;
    }
    EXPECT_NE(html.find("volume file vol.3 is missing"), std::string::npos);
    // The bad entries are one table, before any picture's section, and have no section of their own.
    const std::size_t unread = html.find("<h2>Pictures that could not be read</h2>");
    ASSERT_NE(unread, std::string::npos);
    EXPECT_LT(unread, html.find("<section class=\"picture\""));
    // (The views' table after the pictures has rows of its own for the views of that volume.)
    const std::size_t views = html.find("<h2 id=\"views\">");
    int unread_rows = 0;
    for (std::size_t at = html.find("<td class=\"reason bad\">volume file vol.3 is missing</td>"); at < views;
         at = html.find("<td class=\"reason bad\">volume file vol.3 is missing</td>", at + 1))
        ++unread_rows;
    EXPECT_EQ(unread_rows, 11);
    // A literal run: the next step says how many differ, and the command that converts them exactly:
    // the same, without --literal.
    EXPECT_NE(html.find("literal translation"), std::string::npos);
    EXPECT_NE(html.find("<h2>Next step</h2>"), std::string::npos);
    int differ = 0;
    for (const auto& [number, row] : rows)
        differ += row.status == "converted" && row.visual + row.priority + row.control + row.sierra !=
                                                   "100.00%100.00%100.00%100.00%";
    EXPECT_NE(html.find("<p><b>" + std::to_string(differ) + " pictures of " + std::to_string(converted) +
                        " converted differ from the AGI game's</b>"),
              std::string::npos);
    EXPECT_NE(html.find("<code>" + std::string(TESSIK_GAME_BINARY) + " --report " + game_folder("g034") + " " + out +
                        "</code>"),
              std::string::npos);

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
    EXPECT_EQ(counts.closed_shown, shown + 2 * converted_views);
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
    // Every picture exact: one line says so, and the pictures are listed compactly, their images a click away.
    const std::string html = read_text(folder.path("out/report/index.html"));
    EXPECT_NE(html.find("exact conversion: each picture drawn pixel for pixel"), std::string::npos);
    EXPECT_NE(html.find("<b>Every picture converted is exact</b>"), std::string::npos);
    EXPECT_EQ(html.find("<section class=\"picture\""), std::string::npos) << "no section of 100%";
    int listed = 0;
    for (std::size_t at = html.find("<details id=\"pic."); at != std::string::npos; at = html.find("<details id=\"pic.", at + 1))
        ++listed;
    EXPECT_EQ(listed, static_cast<int>(rows.size()));
    TESSIK_NEED_BROWSER();
    const image_counts counts = count_images(folder, folder.path("out/report/index.html"));
    ASSERT_TRUE(counts.found) << counts.output;
    EXPECT_EQ(counts.closed_shown, 0);
    EXPECT_EQ(counts.open_shown, counts.open_all);
    EXPECT_EQ(counts.open_loaded, counts.open_all);
}


// The report judges each view as it was converted: placed for late SCI0 interpreters, or with
// --early a row higher, as early ones place it. Either way every cel of g004's views matches.
TEST(GameReport, ViewsAreJudgedWhereTheirPlacementPutsThem) {
    TESSIK_NEED_GAMES();
    for (const bool early : {false, true}) {
        temp_folder folder;
        std::vector<std::string> arguments{"--report", "--pictures", "1", "--views", "0-9"};
        if (early) arguments.insert(arguments.begin(), "--early");
        arguments.insert(arguments.end(), {game_folder("g004"), folder.path("out")});
        const run_result run = run_game(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string html = read_text(folder.path("out/report/index.html"));
        const std::regex figures("<th>in larger rectangles</th></tr>\n<tr><td>(\\d+)</td><td>[0-9,]+</td><td[^>]*>([^<]+)</td><td>(\\d+)</td>");
        int views = 0;
        for (auto it = std::sregex_iterator(html.begin(), html.end(), figures); it != std::sregex_iterator(); ++it, ++views)
            EXPECT_EQ((*it)[2].str() + ", " + (*it)[3].str() + " differing", "100.00%, 0 differing")
                << (early ? "early" : "late") << ", view " << views << " of " << (*it)[1] << " cels";
        EXPECT_EQ(views, 10) << (early ? "early" : "late");
        EXPECT_EQ(html.find("a row higher for an early SCI0 interpreter") != std::string::npos, early);
    }
}

// Every file below `folder` with its contents, by its path inside.
std::map<std::string, bytes> folder_files(const std::string& folder) {
    std::map<std::string, bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    return files;
}

// The report folder holds one whole report: its page and exactly the images the page shows.
void expect_whole_report(const std::string& report) {
    const std::map<std::string, bytes> files = folder_files(report);
    ASSERT_TRUE(files.count("index.html")) << report;
    const std::string html(files.at("index.html").begin(), files.at("index.html").end());
    std::set<std::string> expected{"index.html"}, present;
    const std::regex source("<img src=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), source); it != std::sregex_iterator(); ++it)
        expected.insert((*it)[1]);
    for (const auto& [name, contents] : files) present.insert(name);
    EXPECT_EQ(present, expected);
}

// The names in the output folder that are neither patch files nor the report.
std::set<std::string> strays(const std::string& out) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename();
        if (name != "report" && !name.starts_with("pic.")) names.insert(name);
    }
    return names;
}

// tessik-game started with `arguments` and its table sent to /dev/null.
pid_t start_game(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv{const_cast<char*>(TESSIK_GAME_BINARY)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// A run killed while it writes its report's images leaves the earlier report whole; the next run
// removes what the killed one left. The kill must land mid-run: the run's new folder holds
// images and no page yet, and the process ends by SIGKILL.
TEST(GameReportFolder, KilledRunLeavesTheEarlierReportWhole) {
    TESSIK_NEED_GAMES();
    temp_folder folder;
    const std::string game = game_folder("g004"), out = folder.path("out"), report = out + "/report";
    ASSERT_EQ(run_game({"--report", "--pictures", "0-20", game, out}).status, 0);
    const auto earlier = folder_files(report);
    bool landed = false;
    for (int attempt = 0; attempt < 10 && !landed; ++attempt) {
        const pid_t child = start_game({"--exact", "--report", "--jobs", "2", game, out});
        ASSERT_GT(child, 0);
        const std::string made = out + "/.report.tessik-" + std::to_string(child) + "-0";
        int status = 0;
        bool ended = false;
        for (int waited = 0; waited < 20000 && !ended; ++waited) {
            std::error_code error;
            if (fs::exists(made + "/images", error) && !fs::is_empty(made + "/images", error)) break;
            ended = ::waitpid(child, &status, WNOHANG) == child;
            ::usleep(500);
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        landed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && fs::exists(made + "/images") &&
                 !fs::is_empty(made + "/images") && !fs::exists(made + "/index.html");
        EXPECT_TRUE(folder_files(report) == earlier) << "attempt " << attempt;
    }
    ASSERT_TRUE(landed) << "no kill landed while the report's images were being written";
    EXPECT_FALSE(strays(out).empty()) << "the killed run's folder is there until the next run";
    ASSERT_EQ(run_game({"--report", "--pictures", "0-5", game, out}).status, 0);
    expect_whole_report(report);
    EXPECT_EQ(strays(out), std::set<std::string>{});
}

// A file size limit that the page cannot be written under: the run fails, the earlier report stays.
TEST(GameReportFolder, AFileSizeLimitLeavesTheEarlierReportWhole) {
    TESSIK_NEED_GAMES();
    temp_folder folder;
    const std::string game = game_folder("g004"), out = folder.path("out"), report = out + "/report";
    ASSERT_EQ(run_game({"--report", "--pictures", "20-40", game, out}).status, 0);
    const auto earlier = folder_files(report);
    ASSERT_GT(earlier.at("index.html").size(), 12u * 1024) << "the page must be over the limit for the test to hold";
    // The patch files and images are under 12 KiB, the page over it.
    const run_result limited = run_program({"/bin/sh", "-c", "ulimit -f 12 && exec \"$0\" \"$@\"", TESSIK_GAME_BINARY,
                                            "--exact", "--report", "--pictures", "0-10", game, out});
    EXPECT_NE(limited.status, 0);
    EXPECT_TRUE(limited.status == 128 + SIGXFSZ || limited.err.find("File too large") != std::string::npos)
        << "the limit struck: " << limited.status << " " << limited.err;
    EXPECT_TRUE(folder_files(report) == earlier);
}

// Two runs into one output folder at once: both succeed, and the report is one run's, whole.
TEST(GameReportFolder, TwoRunsAtOnceLeaveOneWholeReport) {
    TESSIK_NEED_GAMES();
    temp_folder folder;
    const std::string game = game_folder("g004"), out = folder.path("out");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        run_result first, second;
        std::thread other([&] { first = run_game({"--report", "--pictures", "0-60", game, out}); });
        second = run_game({"--report", "--pictures", "30-40", game, out});
        other.join();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(second.status, 0) << second.err;
        // No spurious failure: each says where its report is, and nothing else.
        const std::string said = "tessik-game: the report is in '" + out + "/report/index.html'\n";
        EXPECT_EQ(first.err, said);
        EXPECT_EQ(second.err, said);
        expect_whole_report(out + "/report");
        EXPECT_EQ(strays(out), std::set<std::string>{});
    }
}

}  // namespace
}  // namespace tessik::test
