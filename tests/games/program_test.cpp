// tessik-game as users run it: real games into patch files, bad entries and
// bad command lines, chosen pictures, interrupted runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "translate/convert_picture.h"
#include "games/game.h"
#include "streams/bytes.h"
#include "streams/codes.h"
#include "streams/stop.h"
#include "tests/games/game_files.h"
#include "tests/support/corpus.h"
#include "tests/support/process.h"
#include "translate/exact.h"
#include "base/quoted.h"
#include "tessik/view.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process on real and synthetic game folders and checks what it
// leaves behind: exit status, tables, messages and files. Most cases pass through run_game, parse
// standard output with read_table, and compare the files written with conversions made in this
// process by the library. Synthetic games are built byte by byte in a temporary folder, so the
// offsets in the expected messages follow from the sizes of the entries before them. The last
// tests drive the child by hand, on a terminal or frozen midway, and so fork and wait themselves.
const std::string binary = TESSIK_GAME_BINARY;

// These cases are of the literal translation unless they name --exact (the default, exact, is
// tested through tessik itself in defaults_test.cpp): --literal goes first where no mode is named.
run_result run_game(std::vector<std::string> arguments, unsigned time_limit_seconds = 120) {
    // Besides the two modes, --help and --version also keep --literal from being added, so those
    // runs get exactly the argument given. Everything else is searched by whole argument: a value
    // that merely contains a mode's name does not count as naming it.
    const auto named = [&](const char* mode) { return std::find(arguments.begin(), arguments.end(), mode) != arguments.end(); };
    if (!named("--exact") && !named("--literal") && !named("--help") && !named("--version"))
        arguments.insert(arguments.begin(), "--literal");
    // Goes in after the mode so that it ends up first: {"--pictures", "0", G, O} becomes {binary,
    // "--literal", "--pictures", "0", G, O}. Swapping the two insertions would make "--literal"
    // the program to run.
    arguments.insert(arguments.begin(), binary);
    return run_program(arguments, "/dev/null", time_limit_seconds);
}

// One row of the table, by its fixed columns.
struct row {
    // The sizes stay text with their padding removed, because a row without a size holds "-" there
    // and the tests compare that too.
    std::string agi, sci, status;
};

// The rows by picture number, and the totals line; then, after an empty line,
// the views' table read the same way. Fails the test on a line out of place.
struct table {
    // Keyed by number, so tests can look a picture up with at() and compare the count of rows with
    // what they expect. The totals are kept as whole lines, and an empty one means that its table
    // was not read to the end.
    std::map<int, row> rows;
    std::string totals;
    std::map<int, row> view_rows;
    std::string view_totals;
};

// One table from its heading ("picture" or "view" first) to its totals line.
void read_one_table(std::istringstream& lines, const std::string& kind, std::map<int, row>& rows, std::string& totals) {
    // The first line taken from the stream has to be the heading; read_table positions the stream
    // there, and this function leaves it just past the totals line, where the next table's
    // separator can follow.
    std::string line;
    std::getline(lines, line);
    // Number columns are seven wide and right-aligned, so "picture" needs no padding and "view"
    // gets three spaces. The same padded word tells read_table which table comes first.
    const std::string padded = std::string(7 - kind.size(), ' ') + kind;
    // With --report, four match columns of ten characters stand before the status; the
    // status's heading names the mode (the pictures') or the placement (the views').
    const std::size_t status_at = line.starts_with(padded + "   agi_bytes   sci_bytes  status") ? 33 : 73;
    // The plain table's status begins at 33 because the columns before it take 7 + 2 + 10 + 2 + 10
    // + 2 characters; with the four match columns it is 33 + 40 = 73.
    EXPECT_EQ(line.substr(0, 7), padded) << line;
    // A heading shorter than the expected column is compared whole, so it fails with its text
    // shown; substr past the end would throw instead.
    const std::string heading = line.size() > status_at ? line.substr(status_at) : line;
    if (kind == "picture")
        EXPECT_TRUE(heading == "status (literal translation)" || heading == "status (exact conversion)") << line;
    else
        EXPECT_TRUE(heading == "status (late SCI0 placement)" || heading == "status (early SCI0 placement)") << line;
    while (std::getline(lines, line)) {
        // A row needs at least one character of status. The check also keeps the substr calls
        // below within the line, so a malformed line is a test failure and the rows after it are
        // still read.
        if (line.size() < status_at + 1) {
            ADD_FAILURE() << "short line: " << line;
            continue;
        }
        const std::string number = line.substr(0, 7);
        // Cuts the columns at 9 and 21, which are 7 + 2 and 9 + 10 + 2. The totals line goes
        // through this too, before it is recognised, and its row is then dropped.
        row r{line.substr(9, 10), line.substr(21, 10), line.substr(status_at)};
        // Strips the right alignment. A column of spaces alone gives npos, and erase then empties
        // the string.
        for (std::string* column : {&r.agi, &r.sci}) column->erase(0, column->find_first_not_of(' '));
        // Seven characters, the width of the number column. Stopping here matters: what follows is
        // the empty line between the tables or the end of the output, neither of which is a row.
        if (number == "  total") {
            totals = line;
            break;
        }
        // stoi skips the leading spaces and reads decimal, so "    012" is 12. A number printed
        // twice would overwrite its first row, which the comparisons of row counts can then show
        // as a missing row.
        rows[std::stoi(number)] = r;
    }
}

// Takes the whole of a run's standard output and accepts three shapes: pictures alone, pictures
// then views, or views alone. Failures are recorded with EXPECT, so the caller gets whatever was
// parsed and should assert the count of rows before it relies on a particular one.
table read_table(const std::string& out) {
    table result;
    std::istringstream lines(out);
    // Output of a run with --views alone opens with the views' heading. Reading it as a picture
    // table would fail on the heading and put the views among the pictures.
    if (!out.starts_with("   view")) read_one_table(lines, "picture", result.rows, result.totals);
    std::string line;
    if (!out.starts_with("   view") && lines.peek() != EOF) {
        std::getline(lines, line);
        EXPECT_EQ(line, "") << "the line between the tables";
    }
    // peek looks for more output without consuming it. After a pictures-only run the stream is at
    // its end here, and view_rows and view_totals stay empty.
    if (lines.peek() != EOF) read_one_table(lines, "view", result.view_rows, result.view_totals);
    EXPECT_FALSE(lines.peek() != EOF) << "a line after the totals";
    // At least one totals line must have been found, which fails a run that printed nothing and a
    // lone table that was cut off before its end.
    EXPECT_FALSE(result.totals.empty() && result.view_totals.empty()) << out;
    return result;
}

// What standard error says after a run whose tables are `out`: how many pictures and
// views did not convert.
std::string count_line(const std::string& out) {
    // The expected message is worked out from the table itself, so this checks that the two
    // streams agree with each other; whether the rows are right is for the calling test to check.
    const table t = read_table(out);
    // Gives the text "F of N pictures" and, through the last parameter, F itself. Both calls have
    // to be made before the failed counts are tested below.
    const auto part = [](const std::map<int, row>& rows, const char* one, const char* many, int& failed) {
        failed = 0;
        // A prefix match, because a converted entry can carry a note: "converted; note: the entry
        // header at offset 0 of vol.1 names volume 3" is no failure.
        for (const auto& [number, r] : rows) failed += !r.status.starts_with("converted");
        // The noun follows the number of rows and not the number of failures: "1 of 1 picture",
        // but "1 of 3 pictures".
        return std::to_string(failed) + " of " + std::to_string(rows.size()) + (rows.size() == 1 ? one : many);
    };
    int failed_pictures = 0, failed_views = 0;
    const std::string pictures = part(t.rows, " picture", " pictures", failed_pictures);
    const std::string views = part(t.view_rows, " view", " views", failed_views);
    // Four outcomes: silence when nothing failed, one kind named when only that kind failed, and
    // both joined by "and" otherwise. With 1 of 2 pictures and 1 of 3 views failed, the last form
    // is used and "table gives" becomes "tables give".
    if (failed_pictures + failed_views == 0) return "";
    if (failed_views == 0) return "tessik-game: " + pictures + " did not convert; the table gives each reason\n";
    if (failed_pictures == 0) return "tessik-game: " + views + " did not convert; the table gives each reason\n";
    return "tessik-game: " + pictures + " and " + views + " did not convert; the tables give each reason\n";
}

// The literal branch returns the output even when the conversion stopped, so a caller that cares
// about a stop has to test for it first, as patch_of does.
bytes convert(const bytes& picture, bool exact) {
    if (!exact) return convert_in_memory(picture).output;
    conversion_result result = convert_exact_in_memory(picture);
    return result.stop ? bytes{} : result.output;
}

// Whether a single-picture conversion of `picture` makes a patch file, and which.
std::optional<bytes> patch_of(const bytes& picture, bool exact) {
    // The literal conversion is made in both modes, and a stop in it means no patch file whichever
    // mode was asked for. Its output is then reused for the literal case, while the exact case
    // converts once more.
    const conversion_result plain = convert_in_memory(picture);
    if (plain.stop) return std::nullopt;
    bytes sci = exact ? convert(picture, true) : plain.output;
    // The limit is inclusive: a file of exactly largest_loadable_file bytes still counts as a
    // patch file. In exact mode it is the exact output that is measured, so a picture too large
    // literally can have a patch here.
    if (sci.size() > sci::largest_loadable_file) return std::nullopt;
    return sci;
}

// The number is padded to three digits, so picture 7 is "/pic.007". The slash comes with the name,
// and the folder is passed without one at its end.
std::string patch(const std::string& folder, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "/pic.%03d", number);
    return folder + name;
}

// One run of a real game. With `exact` false nothing is passed for the mode, and run_game then
// adds --literal.
struct game_run {
    const char* id;
    bool exact;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as raw bytes in the test listing and in failures.
void PrintTo(const game_run& g, std::ostream* os) { *os << g.id << (g.exact ? " --exact" : ""); }

// Holds no state: each test makes its own temporary folder, so the literal and the exact run of
// one game cannot meet in the same output.
class RealGame : public testing::TestWithParam<game_run> {};

// Every picture the game's directory names is a row; each picture read makes the
// patch file a single conversion of the same stream makes, or a row with its reason.
TEST_P(RealGame, PatchFilesAreSingleConversionsOfItsPictures) {
    TESSIK_NEED_GAMES();
    const game_run& run = GetParam();
    const std::string game = game_folder(run.id);
    // The game is read here a second time, through the library, to learn which pictures there are
    // and what their streams hold. The program's rows and files are then held against that
    // reading.
    const games::found_game found = games::find_game(game);
    ASSERT_TRUE(found.files.has_value()) << found.error;
    const games::game_reading reading = games::read_pictures(*found.files);
    temp_folder out;
    std::vector<std::string> arguments = {game, out.path("sci")};
    if (run.exact) arguments.insert(arguments.begin(), "--exact");
    const run_result result = run_game(arguments);
    EXPECT_EQ(result.err, count_line(result.out));
    const table t = read_table(result.out);
    // Asserted before the loop because the loop looks up every picture of the reading with at(),
    // which throws on a missing number. Equal counts and successful lookups together also rule out
    // extra rows.
    ASSERT_EQ(t.rows.size(), reading.pictures.size());
    bool all = true;
    for (const games::game_picture& picture : reading.pictures) {
        SCOPED_TRACE("picture " + std::to_string(picture.number));
        const row& r = t.rows.at(picture.number);
        const std::string file = patch(out.path("sci"), picture.number);
        // An entry that could not be read has no stream and thus no size: its row shows "-" for
        // the AGI bytes and repeats the reader's reason word for word.
        if (picture.bad) {
            EXPECT_EQ(r.status, *picture.bad);
            EXPECT_EQ(r.agi, "-");
            EXPECT_FALSE(fs::exists(file));
            all = false;
            continue;
        }
        EXPECT_EQ(r.agi, std::to_string(picture.stream.size()));
        const std::optional<bytes> expected = patch_of(picture.stream, run.exact);
        // Here the stream was read, so its size is in the row, but no file is made, either because
        // the conversion stopped or because the result is too large. The exact wording is checked
        // in FailuresAreRowsWithTheirReasons.
        if (!expected) {
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(r.sci, "-");
            EXPECT_NE(r.status, "converted");
            all = false;
            continue;
        }
        EXPECT_EQ(r.status, "converted");
        EXPECT_EQ(r.sci, std::to_string(expected->size()));
        // Compared inside EXPECT_TRUE so that a mismatch prints one line; EXPECT_EQ on two byte
        // vectors would try to print their contents.
        EXPECT_TRUE(read_file(file) == *expected);
    }
    // The views too decide the status.
    for (const auto& [number, view] : t.view_rows) all = all && view.status.starts_with("converted");
    // One failed row of either kind makes the status 1. `all` has gathered the pictures in the
    // main loop and the views just above, and the files themselves have no further say in it.
    EXPECT_EQ(result.status, all ? 0 : 1);
    // Only patch files and the views' descriptions are left in the output folder: no temporary file.
    for (const auto& entry : fs::directory_iterator(out.path("sci"))) {
        // Temporary files of an unfinished write have other names, so a prefix test is enough to
        // show them up here.
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.starts_with("pic.") || name.starts_with("view.") || name == "descriptions.txt") << entry.path();
    }
}

// Every view the game's directory names is a row of the views' table; each view
// read makes the patch file tessik-view makes of it (the library's conversion),
// or a row with its reason; the descriptions of those converted are in
// descriptions.txt.
class RealGameViewFiles : public testing::TestWithParam<const char*> {};

// The real games' views are compared in the same way as their pictures: the library reads the game
// and converts, and the program's rows, files and descriptions have to match. The mode has no part
// in the expected bytes, since convert_view is called without one.
TEST_P(RealGameViewFiles, AreSingleConversionsOfItsViews) {
    TESSIK_NEED_GAMES();
    const game_run run{GetParam(), false};
    const games::found_game found = games::find_game(game_folder(run.id));
    ASSERT_TRUE(found.files.has_value()) << found.error;
    const games::game_reading reading = games::read_views(*found.files);
    ASSERT_TRUE(reading.ok()) << reading.error;
    temp_folder out;
    const run_result result = run_game({game_folder(run.id), out.path()});
    const table t = read_table(result.out);
    ASSERT_EQ(t.view_rows.size(), reading.pictures.size());
    std::string descriptions;
    // Counts the views that converted, with or without a description, because the check of
    // descriptions.txt after the loop depends on it.
    std::size_t converted = 0;
    for (const games::game_picture& view : reading.pictures) {
        SCOPED_TRACE("view " + std::to_string(view.number));
        const row& r = t.view_rows.at(view.number);
        char name[16];
        std::snprintf(name, sizeof name, "/view.%03d", view.number);
        const std::string file = out.path() + name;
        if (view.bad) {
            EXPECT_EQ(r.status, *view.bad);
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        const view_conversion expected = convert_view(view.stream);
        EXPECT_EQ(r.agi, std::to_string(view.stream.size()));
        if (expected.end != view_ending::completed) {
            // The row has to carry the very text the library's describe gives for this conversion,
            // so a change of wording there reaches the table without an edit here.
            EXPECT_EQ(r.status, describe(expected));
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        // A prefix again, since a note about the entry may follow the word; the size and the bytes
        // are then compared in full.
        EXPECT_TRUE(r.status.starts_with("converted")) << r.status;
        EXPECT_EQ(r.sci, std::to_string(expected.sci.size()));
        EXPECT_TRUE(read_file(file) == expected.sci);
        ++converted;
        // name + 6 skips "/view." and leaves the three digits, so view 4 gives "004", a tab, the
        // escaped text and a line break. Views without a description add no line, and the lines
        // follow the order of the reading.
        if (!expected.description.empty())
            descriptions += std::string(name + 6) + "\t" + escaped_text(expected.description) + "\n";
    }
    // g006 has no view that converts: then no descriptions file either.
    if (converted == 0) {
        EXPECT_FALSE(fs::exists(out.path("descriptions.txt")));
        return;
    }
    // Compared as one string, so a missing, extra or misplaced line fails as surely as a wrong
    // text.
    const bytes written = read_file(out.path("descriptions.txt"));
    EXPECT_EQ(std::string(written.begin(), written.end()), descriptions);
}

// Nine games run literally and five of them exactly as well. The name generator below relies on
// each pair of id and mode appearing once.
const game_run real_runs[] = {{"g001", false}, {"g002", false}, {"g004", false}, {"g006", false},
                              {"g011", false}, {"g034", false}, {"g083", false}, {"demo3", false},
                              {"vtgadv", false}, {"g001", true},  {"g034", true},  {"g083", true},
                              {"demo3", true},  {"vtgadv", true}};
// GoogleTest needs names that are unique and made of letters, digits and underscores. The suffix
// keeps "g001" and "g001Exact" apart.
INSTANTIATE_TEST_SUITE_P(Games, RealGame, testing::ValuesIn(real_runs), [](const auto& info) {
    return std::string(info.param.id) + (info.param.exact ? "Exact" : "");
});
INSTANTIATE_TEST_SUITE_P(Games, RealGameViewFiles,
                         testing::Values("g001", "g002", "g004", "g006", "g011", "g034", "g083", "demo3", "vtgadv"),
                         [](const auto& info) { return std::string(info.param); });

// The v2 games' pictures as the program reads them are the corpus pictures: their
// patch files equal the conversions of the corpus files.
TEST(RealGame, V2PatchFilesAreConversionsOfTheCorpusPictures) {
    // The comparison is of files only, by way of patch_of on each corpus file. It can fail where
    // the tests above pass: those take the picture streams from the same library code the program
    // uses, while the corpus files were stored separately.
    TESSIK_NEED_GAMES();
    for (const char* id : {"g001", "g002", "g004", "g006", "g011", "g034", "g083"}) {
        SCOPED_TRACE(id);
        const std::vector<std::string> corpus = agp_files(corpus_folder() + "/" + id);
        TESSIK_NEED_CORPUS(corpus);
        temp_folder out;
        const run_result result = run_game({game_folder(id), out.path()});
        const table t = read_table(result.out);
        for (const std::string& path : corpus) {
            // The number comes from the file's stem, so it has to begin with digits: "012" gives
            // 12. A stem without them would make stoi throw and end the test.
            const int number = std::stoi(fs::path(path).stem().string());
            ASSERT_TRUE(t.rows.contains(number)) << path;
            const std::optional<bytes> expected = patch_of(read_file(path), false);
            if (expected) {
                EXPECT_TRUE(read_file(patch(out.path(), number)) == *expected) << path;
            } else {
                EXPECT_FALSE(fs::exists(patch(out.path(), number))) << path;
            }
        }
    }
}

// `number` is both what is asked for with --pictures and the file whose absence is checked, and
// `status` is the complete text of the row.
struct reason_case {
    const char* id;
    int number;
    const char* status;
};

TEST(RealGame, FailuresAreRowsWithTheirReasons) {
    TESSIK_NEED_GAMES();
    // The cases cover a volume that is absent, entries whose bytes are no picture, and pictures
    // whose literal translation exceeds the loading limit. The 26880 in the bitmap rows is 160 x
    // 168, one byte for each pixel of the picture.
    const reason_case cases[] = {
        {"g034", 81, "volume file vol.3 is missing"},
        {"g034", 106, "volume file vol.3 is missing"},
        {"g006", 3, "unknown picture code 0x01 at byte 5250 (26880 bytes: the size of an AGI256 bitmap, not a picture)"},
        {"g006", 4, "unknown picture code 0x96 at byte 0 (26880 bytes: the size of an AGI256 bitmap, not a picture)"},
        // After the literal translation, the row advises the exact conversion, as tessik's message does.
        {"g001", 7, "the SCI picture is 114811 bytes, over the 65520 an SCI interpreter loads; the exact conversion (tessik-game without --literal) may give a smaller one"},
        {"vtgadv", 124, "the SCI picture is 74620 bytes, over the 65520 an SCI interpreter loads; the exact conversion (tessik-game without --literal) may give a smaller one"},
    };
    for (const reason_case& c : cases) {
        temp_folder out;
        // Each case asks for a single picture, so the table has one row and no views follow. The
        // status is therefore decided by the picture in question alone.
        const run_result result = run_game({"--pictures", std::to_string(c.number), game_folder(c.id), out.path()});
        EXPECT_EQ(result.status, 1);
        const table t = read_table(result.out);
        // An assertion and not an expectation, because the lines after it dereference begin(),
        // which an empty map does not allow.
        ASSERT_EQ(t.rows.size(), 1u);
        EXPECT_EQ(t.rows.begin()->second.status, c.status);
        EXPECT_EQ(t.rows.begin()->second.sci, "-");
        EXPECT_FALSE(fs::exists(patch(out.path(), c.number)));
    }
}

TEST(RealGame, UpperCaseNamesAndTotals) {
    TESSIK_NEED_GAMES();
    temp_folder out;
    // Neither "new" nor "new/folder" exists beforehand, so the run has to make the whole path of
    // the output folder.
    const run_result result = run_game({"--exact", game_folder("g083"), out.path("new/folder")});
    EXPECT_EQ(result.status, 0) << result.err;
    const table t = read_table(result.out);
    // The fixed numbers check the table's sums on a real game: 48 rows, a total of 440356 AGI
    // bytes in its column, and the count of converted pictures at the end of the line.
    EXPECT_EQ(t.rows.size(), 48u);
    EXPECT_TRUE(t.totals.starts_with("  total      440356  ")) << t.totals;
    EXPECT_TRUE(t.totals.ends_with("  48 of 48 converted")) << t.totals;
}

// A synthetic game with bad entries of every kind, through the program.
class Program : public testing::Test {
protected:
    // Declared before the two paths, which are initialised from it in order of declaration. Moving
    // it below them would call path() on an object not yet constructed.
    temp_folder folder;
    std::string game = folder.path("game");
    std::string out = folder.path("out");

    void SetUp() override {
        fs::create_directory(game);
        // The volume is laid out so that each offset can be worked out: a header is 5 bytes and
        // each picture 8, so `one` is at 0, `two` at 13 and the entry with the wrong signature at
        // 26. That one takes 8 bytes, the cut entry starts at 34, and the volume ends at 40.
        const bytes one = v2_entry(0, from_hex("F0 01 F6 00 00 10 10 FF"));
        const bytes two = v2_entry(0, from_hex("F0 02 F6 00 00 20 20 FF"));
        const bytes vol0 = concat({one, two, from_hex("21 43 00 03 00 F0 01 FF"), from_hex("12 34 00 09 00 F1")});
        const std::size_t wrong = one.size() + two.size(), cut = wrong + 8;
        // The six directory entries are, in order, two good pictures, a volume that is not there,
        // the wrong signature, the entry cut short, and the largest offset, 0xFFFFF or 1048575.
        // Changing the size of any entry in vol.0 shifts the offsets in the expected messages.
        write_game(game, {{"picdir", concat({entry(0, 0), entry(0, one.size()), entry(2, 0), entry(0, wrong),
                                             entry(0, cut), entry(0, 0xFFFFF)})},
                          {"vol.0", vol0},
                          {"words.tok", {}}});
    }

    // Every file of the game folder with its contents.
    std::map<std::string, bytes> game_files() const {
        // Taken before and after a run to show that the game folder is untouched. Each entry is
        // read as a file, so the folder must hold no sub-folder at that moment.
        std::map<std::string, bytes> files;
        for (const auto& entry : fs::directory_iterator(game)) files[entry.path().filename()] = read_file(entry.path());
        return files;
    }
};

TEST_F(Program, BadEntriesAreRowsAndTheRestConverts) {
    const auto before = game_files();
    const run_result result = run_game({game, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessik-game: 4 of 6 pictures did not convert; the table gives each reason\n");
    const table t = read_table(result.out);
    // Pictures 2 to 5 fail, which is the "4 of 6" on standard error. The sizes in rows 4 and 5
    // follow from the fixture: one byte, F1, follows the header that states 9, and vol.0 is 40
    // bytes long.
    const std::map<int, std::string> expected = {
        {0, "converted"},
        {1, "converted"},
        {2, "volume file vol.2 is missing"},
        {3, "no entry header at offset 26 of vol.0: signature 21 43, not 12 34"},
        {4, "the entry at offset 34 of vol.0 states 9 bytes, only 1 follow in the file"},
        {5, "offset 1048575 is past the end of vol.0 (40 bytes)"},
    };
    ASSERT_EQ(t.rows.size(), expected.size());
    for (const auto& [number, status] : expected) {
        EXPECT_EQ(t.rows.at(number).status, status);
        // Ties the file to the row in both directions: a converted picture without a file fails,
        // and so does a file for a picture that has a reason.
        EXPECT_EQ(fs::exists(patch(out, number)), status == "converted") << number;
    }
    EXPECT_TRUE(read_file(patch(out, 0)) == convert_in_memory(from_hex("F0 01 F6 00 00 10 10 FF")).output);
    // The 16 AGI bytes are the two streams of 8 that could be read; the four entries that could
    // not be read add nothing.
    EXPECT_EQ(t.totals, "  total          16          68  2 of 6 converted");
    EXPECT_TRUE(game_files() == before) << "the game folder was written";
}

TEST_F(Program, ChosenPicturesOnlyAndOtherPatchFilesLeftAlone) {
    fs::create_directory(out);
    // One old file stands where the run will write and one at a number it does not touch. The
    // first has to be replaced completely, the second left with its three bytes.
    write_file(patch(out, 0), from_hex("01 02 03"));
    write_file(patch(out, 200), from_hex("04 05 06"));
    // Six entries are in the directory, so 7 is past its end. Named by itself it still gets a row
    // that says so, which makes four rows for 0, 3, 4 and 7.
    const run_result result = run_game({"--pictures", "0,3-4,7", "--jobs", "2", game, out});
    EXPECT_EQ(result.status, 1);
    const table t = read_table(result.out);
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows.at(0).status, "converted");
    EXPECT_TRUE(t.rows.at(3).status.starts_with("no entry header"));
    EXPECT_TRUE(t.rows.at(4).status.starts_with("the entry at offset 34"));
    EXPECT_EQ(t.rows.at(7).status, "no picture 7 in the game's directory");
    EXPECT_TRUE(read_file(patch(out, 0)) == convert_in_memory(from_hex("F0 01 F6 00 00 10 10 FF")).output);
    // Picture 1 would convert, so its absence shows that the list restricts the work and not just
    // the rows printed.
    EXPECT_FALSE(fs::exists(patch(out, 1)));
    EXPECT_EQ(to_hex(read_file(patch(out, 200))), "04 05 06");
}

TEST_F(Program, PatchFileThatCannotTakeItsNameIsARow) {
    // A folder with something in it holds the name pic.001, so no file can be renamed onto it.
    // Picture 0 beside it has to convert all the same.
    fs::create_directories(patch(out, 1) + "/inside");
    const run_result result = run_game({"--pictures", "0-1", game, out});
    EXPECT_EQ(result.status, 1);
    const table t = read_table(result.out);
    EXPECT_EQ(t.rows.at(0).status, "converted");
    EXPECT_EQ(t.rows.at(1).status, "cannot write " + patch(out, 1) + ": Is a directory");
    // The conversion itself succeeded, yet the SCI size is "-", because that column tells of a
    // file written.
    EXPECT_EQ(t.rows.at(1).sci, "-");
    // The new file is not left behind under another name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pic.000", "pic.001"}));
}

// A patch file's name held by a symbolic link (here to a file of the game): the link is
// replaced by the new file, and what it led to is left as it was.
TEST_F(Program, PatchFileThatIsALinkIsReplacedNotWrittenThrough) {
    fs::create_directory(out);
    // Writing through the link would overwrite the game's own volume. The comparison of the game
    // folder's contents at the end is what would catch that, and the first two checks show that a
    // plain file with the right bytes took the link's place.
    fs::create_symlink(game + "/vol.0", patch(out, 0));
    const auto before = game_files();
    const run_result result = run_game({"--pictures", "0", game, out});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_FALSE(fs::is_symlink(patch(out, 0)));
    EXPECT_TRUE(read_file(patch(out, 0)) == convert_in_memory(from_hex("F0 01 F6 00 00 10 10 FF")).output);
    EXPECT_TRUE(game_files() == before) << "the game folder was written";
}

TEST_F(Program, EveryChosenPictureConvertedIsSuccess) {
    // Gives the options in their --name=value form, where other cases pass the value as a separate
    // argument. The list leaves out the fixture's bad entries, so status 0 can be expected.
    const run_result result = run_game({"--pictures=0-1", "--jobs=1", "--exact", game, out});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_table(result.out).rows.size(), 2u);
    EXPECT_TRUE(read_file(patch(out, 1)) == convert(from_hex("F0 02 F6 00 00 20 20 FF"), true));
}

// A game with views: view.NNN beside pic.NNN, a table of the views after the
// pictures', the descriptions in descriptions.txt; either list alone converts
// only what it names.
class ProgramViews : public testing::Test {
protected:
    temp_folder folder;
    std::string game = folder.path("game");
    std::string out = folder.path("out");
    // View 0: a1 with the description "Key\tring"; view 1: a run too long for its row; view 3: a1.
    const bytes described = from_hex("01 01 01 12 00 07 00 01 03 00 03 02 00 12 00 01 22 00 4B 65 79 09 72 69 6E 67 00");
    // Byte 10 gives the cel a width of 2, and the run at byte 13 is 13, colour 1 for 3 pixels, one
    // more than the row has room for. The message expected later names that byte.
    const bytes bad = from_hex("01 01 01 00 00 07 00 01 03 00 02 01 00 13 00");
    const bytes plain = from_hex("01 01 01 00 00 07 00 01 03 00 03 02 00 12 00 01 22 00");
    const bytes picture = from_hex("F0 01 F6 00 00 10 10 FF");

    void SetUp() override {
        fs::create_directory(game);
        const bytes vol0 = concat({v2_entry(0, picture), v2_entry(0, described), v2_entry(0, bad), v2_entry(0, plain)});
        // Each entry is its 5-byte header and its data. With 8 bytes of picture, 27 of `described`
        // and 15 of `bad`, the views start at 13, 45 and 65.
        const std::size_t at1 = 5 + picture.size(), at2 = at1 + 5 + described.size(), at3 = at2 + 5 + bad.size();
        write_game(game, {{"picdir", entry(0, 0)},
                          {"viewdir", concat({entry(0, at1), entry(0, at2), from_hex("FF FF FF"), entry(0, at3)})},
                          {"vol.0", vol0}});
    }
    // The counterpart of patch() for views, bound to the fixture's output folder.
    std::string view_file(int number) const {
        char name[16];
        std::snprintf(name, sizeof name, "/view.%03d", number);
        return out + name;
    }
};

TEST_F(ProgramViews, BesideThePicturesWithTheirDescriptions) {
    const run_result result = run_game({game, out});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "tessik-game: 1 of 3 views did not convert; the table gives each reason\n");
    const table t = read_table(result.out);
    EXPECT_EQ(t.rows.size(), 1u);
    ASSERT_EQ(t.view_rows.size(), 3u);
    EXPECT_EQ(t.view_rows.at(0).status, "converted");
    EXPECT_EQ(t.view_rows.at(1).status, "bad view: the run at byte 13 is longer than what is left of its row");
    EXPECT_EQ(t.view_rows.at(1).sci, "-");
    EXPECT_EQ(t.view_rows.at(3).status, "converted");
    // The AGI total takes in every stream that was read, converted or not: 27 + 15 + 18 = 60. The
    // SCI total of 60 is that of the two files written.
    EXPECT_EQ(t.view_totals, "  total          60          60  2 of 3 converted");
    EXPECT_TRUE(read_file(view_file(0)) == convert_view(described).sci);
    EXPECT_TRUE(read_file(view_file(3)) == convert_view(plain).sci);
    EXPECT_FALSE(fs::exists(view_file(1)));
    EXPECT_TRUE(fs::exists(patch(out, 0)));
    const bytes descriptions = read_file(out + "/descriptions.txt");
    // The tab inside the description is written as a backslash and a t, so the one real tab on the
    // line separates number and text. View 3 converted but has no description, and so no line.
    EXPECT_EQ(std::string(descriptions.begin(), descriptions.end()), "000\tKey\\tring\n");
}

// A view that does not convert, whose view.NNN of an earlier run stays, has a row that names it,
// as a picture's does; the count on standard error takes pictures and views together.
TEST_F(ProgramViews, AnOlderViewLeftInPlaceIsNamedAndCounted) {
    fs::create_directory(out);
    write_file(view_file(1), from_hex("80 00"));
    // Picture 9 is named alone and gets a row although the directory lacks it, hence "1 of 2
    // pictures". View 2 is just passed over by the range 0-3 and gets none, hence "1 of 3 views".
    const run_result result = run_game({"--pictures", "0,9", "--views", "0-3", game, out});
    EXPECT_EQ(result.status, 1);
    const table t = read_table(result.out);
    // Two statements share the row, joined by "; ": why the conversion failed, and that the file
    // now under this name is not of this run. A reader of the output folder could otherwise take
    // view.001 for a new file.
    EXPECT_EQ(t.view_rows.at(1).status, "bad view: the run at byte 13 is longer than what is left of its row; " +
                                            view_file(1) + " from an earlier run is left in place");
    EXPECT_TRUE(read_file(view_file(1)) == from_hex("80 00")) << "left as it was";
    EXPECT_EQ(result.err, "tessik-game: 1 of 2 pictures and 1 of 3 views did not convert; the tables give each reason\n");
}

TEST_F(ProgramViews, EitherListAloneConvertsOnlyWhatItNames) {
    // The list avoids view 1, the one with the bad run, so the status can be 0. Number 2 lies in a
    // range and has no entry, which leaves two rows.
    const run_result views = run_game({"--views", "0,2-3", game, out});
    EXPECT_EQ(views.status, 0) << views.err;
    EXPECT_TRUE(views.out.starts_with("   view   agi_bytes")) << views.out;
    const table t = read_table(views.out);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_EQ(t.view_rows.size(), 2u);
    EXPECT_FALSE(fs::exists(patch(out, 0)));
    EXPECT_TRUE(fs::exists(view_file(3)));

    temp_folder other;
    // A separate folder is used because the views' run above has left view files and perhaps
    // descriptions in `out`, and the checks here are that none are made.
    const run_result pictures = run_game({"--pictures", "0", game, other.path("out")});
    EXPECT_EQ(pictures.status, 0) << pictures.err;
    EXPECT_TRUE(read_table(pictures.out).view_rows.empty());
    EXPECT_FALSE(fs::exists(other.path("out/view.000")));
    EXPECT_FALSE(fs::exists(other.path("out/descriptions.txt")));

    // Here the views' list names one missing number by itself, so there is a row and the run
    // fails, though its one picture converts.
    const run_result both = run_game({"--pictures", "0", "--views", "7", game, other.path("both")});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(read_table(both.out).view_rows.at(7).status, "no view 7 in the game's directory");
}

TEST_F(ProgramViews, EarlyViewsAndAListOfNoViews) {
    // The bytes are compared with the library's conversion under the same option, which shows that
    // --early reaches the conversion of the views.
    const run_result early = run_game({"--early", "--views", "3", game, out});
    EXPECT_EQ(early.status, 0) << early.err;
    EXPECT_TRUE(read_file(view_file(3)) == convert_view(plain, view_options{.early = true}).sci);
    // A range that meets no view at all gives a single message and status 1, unlike a lone missing
    // number, which is a row.
    const run_result none = run_game({"--views", "100-110", game, folder.path("none")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "tessik-game: no view of the list is in the game's directory\n");
}

TEST(ProgramV3, PackedLzwAndBadEntries) {
    temp_folder folder;
    const std::string game = folder.path("game"), out = folder.path("out");
    fs::create_directory(game);
    // The byte after F0 is stored as half a byte, which shifts what follows by four bits: F0 5F 61
    // 02 is read as F0 05 F6 10 and the first half of 20. F2 0A later takes another half, so 12
    // stored bytes become 13.
    const bytes packed = v3_entry(0x80, 13, from_hex("F0 5F 61 02 03 04 0F 2A F8 50 60 FF"));
    // 256 starts the table and 257 ends the data, with three literal bytes between them. Five
    // codes of 9 bits are 45 bits, or 6 bytes; the stored length thus differs from the stated 3.
    const bytes lzw = v3_entry(0, 3, pack_codes({{256, 9}, {0xF0, 9}, {0x01, 9}, {0xFF, 9}, {257, 9}}));
    // The same packed bytes as the first entry, with a stated length one too high. The data
    // unpacks without trouble, so it is the comparison of lengths alone that has to refuse it.
    const bytes wrong_length = v3_entry(0x80, 14, from_hex("F0 5F 61 02 03 04 0F 2A F8 50 60 FF"));
    const bytes vol = concat({packed, lzw, wrong_length});
    // Offsets are running sums of the entries in `vol`, which must be joined in the same order.
    // The last entry points into volume 1, for which no file is written.
    const bytes pictures = concat({entry(0, 0), entry(0, packed.size()), entry(0, packed.size() + lzw.size()),
                                   entry(1, 0)});
    write_game(game, {{"XYDIR", v3_directory({}, pictures, {}, {})}, {"XYVOL.0", vol}});
    const run_result result = run_game({game, out});
    EXPECT_EQ(result.status, 1);
    const table t = read_table(result.out);
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows.at(0).status, "converted");
    EXPECT_EQ(t.rows.at(0).agi, "13");
    EXPECT_TRUE(read_file(patch(out, 0)) ==
                convert_in_memory(from_hex("F0 05 F6 10 20 30 40 F2 0A F8 50 60 FF")).output);
    EXPECT_EQ(t.rows.at(1).status, "converted");
    EXPECT_TRUE(read_file(patch(out, 1)) == convert_in_memory(from_hex("F0 01 FF")).output);
    EXPECT_EQ(t.rows.at(2).status, "the entry at offset " + std::to_string(packed.size() + lzw.size()) +
                                       " of XYVOL.0: unpacks to 13 bytes, the header states 14");
    EXPECT_EQ(t.rows.at(3).status, "volume file XYVOL.1 is missing");
    EXPECT_FALSE(fs::exists(patch(out, 2)));
    EXPECT_FALSE(fs::exists(patch(out, 3)));
}

// Names from the game folder reach the table only as one line of plain text.
TEST(ProgramV3, ControlCharactersInNamesStayOnTheirRow) {
    temp_folder folder;
    const std::string game = folder.path("game");
    fs::create_directory(game);
    // Holds a line break and the escape sequence that clears a terminal. Printed as they are, the
    // first would split a row in two and the second would wipe the screen.
    const std::string prefix = "a\nb\033[2J";
    write_game(game, {{prefix + "DIR", v3_directory({}, concat({entry(0, 0), entry(1, 0)}), {}, {})},
                      {prefix + "VOL.0", v3_entry(0, 3, from_hex("F0 01 FF"))}});
    const run_result result = run_game({game, folder.path("out")});
    EXPECT_EQ(result.status, 1);
    const table t = read_table(result.out);
    ASSERT_EQ(t.rows.size(), 2u);
    // Each control character becomes one question mark, while the printable rest of the sequence,
    // "[2J", stays.
    EXPECT_EQ(t.rows.at(1).status, "volume file a?b?[2JVOL.1 is missing");
    // A heading, two rows and the totals make four lines. The view directory is empty, so no
    // second table adds to them.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 4);
}

// Layouts and entries that real games may have, each through the program: the rows it prints.
struct variant {
    // `name` becomes part of the test's name, so it is restricted to letters and digits.
    const char* name;
    std::map<std::string, bytes> files;
    std::map<int, std::string> rows;  // every row of the table, by picture number
};

void PrintTo(const variant& v, std::ostream* os) { *os << v.name; }

class Variants : public testing::TestWithParam<variant> {};

// Runs the program on a game of `files`: its rows (by number) must be `rows`, or with no
// rows its message `message`; the status says whether every picture converted.
void expect_run(const std::map<std::string, bytes>& files, const std::map<int, std::string>& rows,
                const std::string& message) {
    // Each call works in a temporary folder of its own, so cases cannot see each other's files.
    // The time limit is 20 seconds in place of run_game's 120, since these games are tiny and some
    // exist to show that nothing hangs.
    temp_folder folder;
    const std::string game = folder.path("game");
    fs::create_directory(game);
    write_game(game, files);
    const run_result result = run_game({game, folder.path("out")}, 20);
    std::map<std::string, bytes> after;
    // Compared as whole maps, so a file added to the game folder fails as well as one altered or
    // removed.
    for (const auto& file : fs::directory_iterator(game)) after[file.path().filename()] = read_file(file.path());
    EXPECT_TRUE(after == files) << "the game folder was written";
    // Two predicates are needed because the expected rows hold plain strings while the parsed view
    // rows hold row structs. Both accept a note after "converted".
    const auto converted = [](const auto& row) { return row.second.starts_with("converted"); };
    const auto view_converted = [](const auto& row) { return row.second.status.starts_with("converted"); };
    // A game that cannot be read has its given message; for all others the text is derived from
    // the table, which gives nothing when each row converted.
    EXPECT_EQ(result.err, message.empty() ? count_line(result.out) : "tessik-game: " + message + "\n");
    // No expected rows means that the game was refused as a whole: nothing on standard output and
    // no output folder, not even an empty one.
    if (rows.empty()) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(folder.path("out")));
        return;
    }
    // The views the game's directory names (none without a view directory) count too.
    const table t = read_table(result.out);
    EXPECT_EQ(result.status, std::all_of(rows.begin(), rows.end(), converted) &&
                                     std::all_of(t.view_rows.begin(), t.view_rows.end(), view_converted)
                                 ? 0
                                 : 1);
    std::map<int, std::string> statuses;
    for (const auto& [number, r] : t.rows) statuses[number] = r.status;
    // Both are maps from number to text, so this checks the set of numbers and each status
    // together.
    EXPECT_EQ(statuses, rows);
    for (const auto& row : rows) EXPECT_EQ(fs::exists(patch(folder.path("out"), row.first)), converted(row)) << row.first;
}

TEST_P(Variants, RowsAsTheGameHasThem) { expect_run(GetParam().files, GetParam().rows, ""); }

// These constants have to stand above `variants`, which is built from them: objects at namespace
// scope are initialised in the order of their definitions in the file.
const bytes one = from_hex("F0 01 FF"), two = from_hex("F0 02 F6 00 00 10 10 FF");
const bytes packed_one = from_hex("F0 1F F0");  // F0 01 FF packed

// A v3 game of two pictures in two volumes, its files named as given.
std::map<std::string, bytes> v3_game(const std::string& directory, const std::string& vol0, const std::string& vol1) {
    // Picture 0 is packed in volume 0 and picture 1 stored as it is in volume 1, so both
    // converting shows that each volume was found under the given spelling and read in its own
    // way.
    return {{directory, v3_directory({}, concat({entry(0, 0), entry(1, 0)}), {}, {})},
            {vol0, v3_entry(0x80, 3, packed_one)},
            {vol1, v3_entry(0x01, two.size(), two)}};
}

// A 256-colour bitmap of 160 x 168 bytes, as AGI256 games keep in picture entries.
bytes agi256_bitmap() {
    bytes bitmap(160 * 168);
    // The remainder keeps each byte below F0, where the picture codes start, and the first byte is
    // 0. The very first byte is therefore refused, which fixes the "0x00 at byte 0" of the
    // expected reason.
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<std::uint8_t>(i * 7 % 0xF0);
    return bitmap;
}

// A directory of `count` entries, all empty but those given.
bytes directory_of(std::size_t count, const std::map<int, bytes>& used) {
    // Each number from 0 to count - 1 takes three bytes, so an entry's place in the file is its
    // number times 3. Numbers in `used` that are not below `count` are left out without notice.
    bytes directory;
    for (std::size_t n = 0; n < count; ++n) {
        const auto it = used.find(static_cast<int>(n));
        const bytes e = it == used.end() ? from_hex("FF FF FF") : it->second;
        directory.insert(directory.end(), e.begin(), e.end());
    }
    return directory;
}

// v2 directories with v3 volumes: logic 0's volume opens with ten 7-byte headers; a packed picture follows.
std::map<std::string, bytes> v2_game_with_v3_volumes() {
    // Each of the ten entries is 7 bytes of header and 1 of data, which puts the picture at offset
    // 80. Read with v2's 5-byte headers, its data would begin two bytes early, with the stored
    // length 03 00, and it could not convert.
    bytes vol0;
    for (int i = 0; i < 10; ++i) vol0 = concat({vol0, v3_entry(0, 1, from_hex("00"))});
    const std::size_t picture_at = vol0.size();
    vol0 = concat({vol0, v3_entry(0x80, 3, packed_one)});
    return {{"PICDIR", entry(0, picture_at)}, {"LOGDIR", entry(0, 0)}, {"VOL.0", vol0}};
}

const std::string agi256_reason =
    "unknown picture code 0x00 at byte 0 (26880 bytes: the size of an AGI256 bitmap, not a picture)";
const bytes first_v2 = v2_entry(0, one);

// Two cases need working out. In EmptyEntriesAndVolume15 the last entry, FF 23 C1, begins like an
// empty one but names volume 15. In V3StatedLengths65535 the second entry's lengths differ, so its
// plain bytes F0 01 are read as LZW: nine bits, low first, give 0x1F0, the 496 of the message.
const variant variants[] = {
    {"MixedCaseV3", v3_game("Kq4Dir", "kq4VOL.0", "KQ4vol.1"), {{0, "converted"}, {1, "converted"}}},
    {"OneLetterPrefix", v3_game("vdir", "vvol.0", "vvol.1"), {{0, "converted"}, {1, "converted"}}},
    {"LongPrefix", v3_game("abcdefghijdir", "abcdefghijvol.0", "abcdefghijvol.1"), {{0, "converted"}, {1, "converted"}}},
    {"StrayDirFileBeside", [] {
         // The two extra files end in "dir" and sort before the real one, but have no volumes
         // beside them and are shorter than a v3 header. Taking the first match by name would pick
         // one of them.
         auto files = v3_game("mh2dir", "mh2vol.0", "mh2vol.1");
         files["backupdir"] = from_hex("00 01 02");
         files["aadir"] = from_hex("00 01 02");
         return files;
     }(), {{0, "converted"}, {1, "converted"}}},
    {"V3StoredLzwAndPacked", {{"xdir", v3_directory({}, concat({entry(0, 0), entry(0, 10), entry(0, 23)}), {}, {})},
                              {"xvol.0", concat({v3_entry(0x80, 3, packed_one),
                                                 v3_entry(0x00, 3, pack_codes({{256, 9}, {0xF0, 9}, {0x01, 9},
                                                                               {0xFF, 9}, {257, 9}})),
                                                 v3_entry(0x00, 3, one)})}},
     {{0, "converted"}, {1, "converted"}, {2, "converted"}}},
    {"V2DirectoriesWithV3Volumes", v2_game_with_v3_volumes(), {{0, "converted"}}},
    {"V2PrefixedVolumes", {{"picdir", concat({entry(0, 0), entry(1, 0)})}, {"KQVOL.0", v2_entry(0, one)}},
     {{0, "converted"}, {1, "volume file KQVOL.1 is missing"}}},
    {"V2HeaderNamingAnotherVolume", {{"picdir", concat({entry(0, 0), entry(1, 0)})},
                                     {"vol.0", v2_entry(0, one)},
                                     {"vol.1", v2_entry(3, two)}},
     {{0, "converted"}, {1, "converted; note: the entry header at offset 0 of vol.1 names volume 3"}}},
    {"Agi256BitmapAmongPictures", {{"picdir", concat({entry(0, 0), entry(0, first_v2.size())})},
                                   {"vol.0", concat({first_v2, v2_entry(0, agi256_bitmap())})}},
     {{0, "converted"}, {1, agi256_reason}}},
    {"EmptyEntriesAndVolume15", {{"picdir", concat({from_hex("FF FF FF"), entry(0, 0), from_hex("FF FF FF FF 23 C1")})},
                                 {"vol.0", first_v2}},
     {{1, "converted"}, {3, "volume file vol.15 is missing"}}},
    {"Pictures0And255OfALongerDirectory", {{"picdir", directory_of(300, {{0, entry(0, 0)}, {255, entry(0, 0)},
                                                                         {256, entry(0, 0)}, {299, entry(0, 0)}})},
                                           {"vol.0", first_v2}},
     {{0, "converted"}, {255, "converted"}}},
    {"DuplicateEntries", {{"picdir", concat({entry(0, 0), entry(0, 0), entry(0, 0)})}, {"vol.0", first_v2}},
     {{0, "converted"}, {1, "converted"}, {2, "converted"}}},
    {"StatedLengthZero", {{"picdir", entry(0, 0)}, {"vol.0", v2_entry(0, {})}}, {{0, "converted"}}},
    {"StatedLength65535", {{"picdir", entry(0, 0)}, {"vol.0", from_hex("12 34 00 FF FF F0 01 FF")}},
     {{0, "the entry at offset 0 of vol.0 states 65535 bytes, only 3 follow in the file"}}},
    {"V3StatedLengths65535", {{"xdir", v3_directory({}, concat({entry(0, 0), entry(0, 10)}), {}, {})},
                              {"xvol.0", concat({from_hex("12 34 80 FF FF 03 00"), packed_one,
                                                 from_hex("12 34 00 FF FF 03 00"), one})}},
     {{0, "the entry at offset 0 of xvol.0: unpacks to 3 bytes, the header states 65535"},
      {1, "the entry at offset 10 of xvol.0: LZW code 496 comes before any table entry"}}},
};
INSTANTIATE_TEST_SUITE_P(Games, Variants, testing::ValuesIn(variants), [](const auto& info) { return std::string(info.param.name); });

// Game folders whose directory or entries are broken in other ways: the right status, a clear
// message or row, and never a hang, a crash or an unbounded expansion.
struct broken {
    const char* name;
    std::map<std::string, bytes> files;
    // A case has either a message and no rows or rows and an empty message; expect_run tells them
    // apart by the rows.
    const char* message;              // standard error's first line after "tessik-game: ", "" for none
    std::map<int, std::string> rows;  // when the game was read
};

void PrintTo(const broken& b, std::ostream* os) { *os << b.name; }

class BrokenGames : public testing::TestWithParam<broken> {};

TEST_P(BrokenGames, SayWhy) { expect_run(GetParam().files, GetParam().rows, GetParam().message); }

// LZW codes of bytes until the table is full (1,790 entries made), then `more` codes of its last entry.
bytes lzw_past_a_full_table(std::size_t more) {
    // The table starts at 258, and each code after the first adds one entry, so 1791 single bytes
    // fill it from 258 to 2047.
    std::vector<std::pair<unsigned, unsigned>> codes = {{256, 9}};
    // The widths follow the table's growth: 255 codes have filled it to 511, and 9 bits no longer
    // do; 767 have filled it to 1023, and 10 no longer do. A width changed one code too early or
    // late would garble everything after it.
    for (unsigned k = 0; k < 1791; ++k) codes.push_back({k & 0xFF, k < 255 ? 9u : k < 767 ? 10u : 11u});
    // The last entry stands for two bytes, so 33000 of these codes expand to 66000, past the 65535
    // a length field can state. The packed data itself still fits such a field.
    for (std::size_t i = 0; i < more; ++i) codes.push_back({2047, 11});
    return pack_codes(codes);
}

// A 5-byte header and 3 bytes of data: the "(8 bytes)" in the messages about offsets past the end
// of vol.0.
const bytes picture_bytes = v2_entry(0, from_hex("F0 01 FF"));
const char* const no_pictures = "the game's directory names no pictures";

// Directory entries are whole groups of three bytes: one or two bytes name no picture, and a
// seventh byte after two entries is passed over. In a v3 directory the second pair of header
// bytes, low byte first, is where the pictures start, so 00 50 is 20480 and lies past the end of
// an 8-byte file.
const broken broken_games[] = {
    {"DirectoryOfNoBytes", {{"picdir", {}}, {"vol.0", picture_bytes}}, no_pictures, {}},
    {"DirectoryOfOneByte", {{"picdir", from_hex("00")}, {"vol.0", picture_bytes}}, no_pictures, {}},
    {"DirectoryOfTwoBytes", {{"picdir", from_hex("00 00")}, {"vol.0", picture_bytes}}, no_pictures, {}},
    {"DirectoryOfAllFF", {{"picdir", bytes(31, 0xFF)}, {"vol.0", picture_bytes}}, no_pictures, {}},
    {"DirectoryOfOddLength", {{"picdir", from_hex("00 00 00 00 00 00 00")}, {"vol.0", picture_bytes}}, "",
     {{0, "converted"}, {1, "converted"}}},
    {"DirectoryOfHugeOffsets", {{"picdir", from_hex("0F FF FF 00 FF FF")}, {"vol.0", picture_bytes}}, "",
     {{0, "offset 1048575 is past the end of vol.0 (8 bytes)"}, {1, "offset 65535 is past the end of vol.0 (8 bytes)"}}},
    {"DirectoryTooLarge", {{"picdir", bytes((1 << 20) + 3, 0)}, {"vol.0", picture_bytes}},
     "picdir is too large for a directory file (1048579 bytes)", {}},
    {"V3DirectoryPastItsEnd", {{"xdir", from_hex("08 00 00 50 00 60 00 70")}, {"xvol.0", picture_bytes}},
     "xdir holds no picture directory: its picture directory starts at 20480, past its end (8 bytes)", {}},
    {"V3DirectoryInsideItsHeader", {{"xdir", from_hex("08 00 02 00 0B 00 0B 00 00 00 00")}, {"xvol.0", picture_bytes}},
     "xdir holds no picture directory: its picture directory starts at 2, inside its 8-byte header", {}},
    {"V3DirectoryAllFF", {{"xdir", bytes(8, 0xFF)}, {"xvol.0", picture_bytes}},
     "xdir holds no picture directory: its picture directory starts at 65535, past its end (8 bytes)", {}},
    {"V3DirectoriesOverlapping", {{"xdir", concat({from_hex("08 00 08 00 08 00 08 00"), entry(0, 0), entry(0, 0)})},
                                  {"xvol.0", v3_entry(0, 3, from_hex("F0 01 FF"))}},
     "", {{0, "converted"}, {1, "converted"}}},
    {"V3EmptyPictureDirectory", {{"xdir", from_hex("08 00 08 00 08 00 08 00")}, {"xvol.0", picture_bytes}},
     no_pictures, {}},
    {"LzwWithoutEndCode", {{"xdir", v3_directory({}, entry(0, 0), {}, {})},
                           {"xvol.0", v3_entry(0, 65535, pack_codes({{256, 9}, {0x41, 9}, {258, 9}, {259, 9}}))}},
     "", {{0, "the entry at offset 0 of xvol.0: the LZW data ends without its end code"}}},
    {"LzwPastAFullTable", {{"xdir", v3_directory({}, entry(0, 0), {}, {})},
                           {"xvol.0", v3_entry(0, 65535, lzw_past_a_full_table(33000))}},
     "", {{0, "the entry at offset 0 of xvol.0: the LZW data expands to more than 65535 bytes"}}},
    {"PackedWithoutEndCode", {{"xdir", v3_directory({}, entry(0, 0), {}, {})},
                              {"xvol.0", v3_entry(0x80, 65535, bytes(65535, 0xF0))}},
     "", {{0, "the entry at offset 0 of xvol.0: the packed picture runs out before its end code"}}},
};
INSTANTIATE_TEST_SUITE_P(Folders, BrokenGames, testing::ValuesIn(broken_games),
                         [](const auto& info) { return std::string(info.param.name); });

struct refusal {
    std::vector<std::string> arguments;  // "GAME" and "OUT" stand for the fixture's folders
    // 2 stands for a command line that is refused, and the usage must follow the message; 1 is for
    // folders or lists that turn out unusable.
    int status;
    const char* message;                 // the first line on standard error
};

TEST_F(Program, RefusedRuns) {
    // The ordinary file that the word FILE stands for, used as an output path that exists but is
    // no folder.
    std::ofstream(folder.path("file")) << "x";
    // The numbers are chosen to trip a loose parser: 4294967297 is 2^32 + 1 and would wrap to
    // picture 1 in 32 bits, and the twenty-digit end of a range fits no 64-bit integer. "1, 2" is
    // a single argument, so its second part is refused with the space still in front.
    const refusal cases[] = {
        {{}, 2, "tessik-game: expected a game folder and an output folder"},
        {{"GAME"}, 2, "tessik-game: expected a game folder and an output folder"},
        {{"GAME", "OUT", "more"}, 2, "tessik-game: expected a game folder and an output folder"},
        {{"--fast", "GAME", "OUT"}, 2, "tessik-game: unknown option '--fast'"},
        {{"--pictures", "5-3", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not '5-3'"},
        {{"--pictures", "1,,2", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not ''"},
        {{"--pictures=256", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not '256'"},
        {{"--pictures", "", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not ''"},
        {{"--pictures", "-3", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not '-3'"},
        {{"--pictures", "a", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not 'a'"},
        {{"--pictures", "1, 2", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not ' 2'"},
        {{"--pictures", "4294967297", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not '4294967297'"},
        {{"--pictures", "0-99999999999999999999", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not "
         "'0-99999999999999999999'"},
        {{"--pictures", "1-2-3", "GAME", "OUT"}, 2,
         "tessik-game: --pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not '1-2-3'"},
        {{"--jobs", "0", "GAME", "OUT"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"--jobs", "100000", "GAME", "OUT"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"--jobs=abc", "GAME", "OUT"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"--jobs", "-1", "GAME", "OUT"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"--jobs", "x", "GAME", "OUT"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"GAME", "OUT", "--jobs"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        // Its last two arguments are the folders, as tessik's are its paths.
        {{"GAME", "OUT", "--exact"}, 2, "tessik-game: option '--exact' after the paths: options go before them"},
        {{"GAME", "OUT", "--literal"}, 2, "tessik-game: option '--literal' after the paths: options go before them"},
        {{"--exact", "--literal", "GAME", "OUT"}, 2, "tessik-game: --exact and --literal do not go together: choose one"},
        {{"GAME", "--", "OUT"}, 2, "tessik-game: option '--' after the paths: options go before them"},
        {{"GAME", "GAME"}, 2, "tessik-game: the output folder 'GAME' is the game folder, which is never written"},
        {{"OUT", "OUT"}, 1, "tessik-game: 'OUT' is not a folder"},
        // A line break in a name stays on the message's one line, quoted as a shell reads it.
        {{"no\nsuch", "OUT"}, 1, "tessik-game: 'no'$'\\n''such' is not a folder"},
        {{folder.path(), "OUT"}, 1, "tessik-game: 'FOLDER' holds no AGI game: no PICDIR, no <id>DIR with <id>VOL.n files beside it"},
        {{"GAME", "FILE"}, 1, "tessik-game: output 'FILE' is not a folder"},
        {{"--pictures", "9-12", "GAME", "OUT"}, 1, "tessik-game: no picture of the list is in the game's directory"},
    };
    const auto place = [&](std::string text) {
        // The first pair is spelled out so that the list's element type can be deduced for the
        // others. Each word is replaced until none is left, so a folder's path must not contain
        // its own capitalised word, or the loop would not end.
        for (const auto& [word, path] : {std::pair{"GAME", game}, {"OUT", out}, {"FOLDER", folder.path()},
                                          {"FILE", folder.path("file")}})
            for (std::size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, std::strlen(word), path);
        return text;
    };
    for (const refusal& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments) arguments.push_back(place(a));
        // run_game adds --literal where a case names no mode, so even the case with no arguments
        // reaches the program with one option. The case of both modes together passes through
        // unchanged.
        const run_result result = run_game(arguments);
        SCOPED_TRACE(place(c.message));
        EXPECT_EQ(result.status, c.status);
        // A refused run prints nothing where a table is expected, so a script reading the table
        // sees no output in place of half of one.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), place(c.message));
        // The usage is compared as a complete line in its unreplaced form, with GAME_FOLDER and
        // OUT_FOLDER in it, which is why it does not go through place().
        if (c.status == 2) {
            EXPECT_NE(result.err.find("\nUsage: tessik-game [--literal] [--early] [--pictures LIST] [--views LIST] [--report] [--jobs N] "
                                      "GAME_FOLDER OUT_FOLDER\n"),
                      std::string::npos);
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

// A game file put in place by something that is no file: a clear reason, never a hang on a pipe
// or an endless read of a device. Volume files are rows; a picture directory stops the game.
TEST_F(Program, GameFilesThatAreNoFiles) {
    struct no_file {
        const char* name;
        const char* file;                           // the game file replaced
        // Called with the path of a game file that has just been removed, so it may create
        // whatever it likes under that name.
        std::function<void(const std::string&)> put;  // puts something at that path
        const char* reason;                         // the row's status, or the message after the folder's name
    };
    // The target is captured by value because the inner function outlives this call. A relative
    // target is resolved from the link's own folder, so "vol.0" placed at vol.0 leads to itself
    // and makes the loop.
    const auto link_to = [](std::string target) {
        return [target](const std::string& path) { fs::create_symlink(target, path); };
    };
    const no_file cases[] = {
        {"Folder", "vol.0", [](const std::string& path) { fs::create_directories(path + "/inside"); },
         "volume file vol.0 is a folder, not a file"},
        {"Pipe", "vol.0", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         "volume file vol.0 is a pipe, not a file"},
        {"Device", "vol.0", link_to("/dev/zero"), "volume file vol.0 is a device, not a file"},
        {"LinkLoop", "vol.0", link_to("vol.0"),
         "volume file vol.0 is a symbolic link that leads nowhere (Too many levels of symbolic links)"},
        {"LinkToNowhere", "vol.0", link_to("absent"),
         "volume file vol.0 is a symbolic link that leads nowhere (No such file or directory)"},
        {"DirectoryFolder", "picdir", [](const std::string& path) { fs::create_directory(path); },
         "holds no AGI game: picdir is a folder, not a file"},
        {"DirectoryPipe", "picdir", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         "holds no AGI game: picdir is a pipe, not a file"},
        {"DirectoryDevice", "picdir", link_to("/dev/zero"), "holds no AGI game: picdir is a device, not a file"},
    };
    for (const no_file& c : cases) {
        SCOPED_TRACE(c.name);
        temp_folder other;
        const std::string copy = other.path("game");
        // Copies the files directly in the folder, which is all this fixture has. Each case spoils
        // a fresh copy, so one cannot influence the next.
        fs::copy(game, copy);
        // The original has to go first, since creating a folder, a pipe or a link fails where the
        // name is taken.
        fs::remove(copy + "/" + c.file);
        c.put(copy + "/" + c.file);
        const run_result result = run_game({"--pictures", "0", copy, other.path("out")});
        EXPECT_EQ(result.status, 1);
        // Without its picture directory no game is recognised, so there is a message and no output
        // folder. A bad volume leaves the game readable, and the reason moves into the row of each
        // picture that needs it.
        if (std::string(c.file) == "picdir") {
            EXPECT_EQ(result.err, "tessik-game: '" + copy + "' " + c.reason + "\n");
            EXPECT_FALSE(fs::exists(other.path("out")));
        } else {
            EXPECT_EQ(read_table(result.out).rows.at(0).status, c.reason);
        }
    }
}

// Files the system refuses: a volume file that cannot be opened is a row with the system's
// reason, an output folder that cannot be written a row per picture. Root opens any file,
// so as root the program runs as the user nobody (through setpriv) where it can.
run_result run_unprivileged(const temp_folder& folder, std::vector<std::string> arguments) {
    if (::geteuid() == 0) {
        // Opens the temporary folder itself to the other user, who must be able to pass through it
        // to the game and create the output folder in it.
        fs::permissions(folder.path(), fs::perms::all, fs::perm_options::add);
        arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        // The four words before it are setpriv and its options, so index 4 is where the command to
        // run belongs. This path does not go through run_game and adds no --literal; the statuses
        // checked do not depend on the mode.
        arguments.insert(arguments.begin() + 4, binary);
        return run_program(arguments);
    }
    return run_game(arguments);
}

TEST_F(Program, FilesTheSystemRefuses) {
    if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "run as root, and no setpriv to run as another user";
    fs::permissions(game, fs::perms::all, fs::perm_options::add);
    fs::permissions(game + "/picdir", fs::perms::all, fs::perm_options::add);
    fs::permissions(game + "/vol.0", fs::perms::none);
    // As the owner or as nobody, a file without any permission bits cannot be opened, and the
    // system's own words must end the row.
    run_result result = run_unprivileged(folder, {"--pictures", "0", game, out});
    // 126 and 127 are the usual statuses for a command that could not be run or found, for example
    // when the build folder is closed to the other user. That says nothing about the program, so
    // the test is skipped.
    if (result.status == 126 || result.status == 127) GTEST_SKIP() << "the user nobody cannot run " << binary;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(read_table(result.out).rows.at(0).status, "cannot open volume file vol.0: Permission denied");
    // Restores access to the volume, so that what fails from here on is the writing and not the
    // reading.
    fs::permissions(game + "/vol.0", fs::perms::all);
    const std::string closed = folder.path("closed");
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    result = run_unprivileged(folder, {"--pictures", "0", game, closed});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(read_table(result.out).rows.at(0).status, "cannot write " + patch(closed, 0) + ": Permission denied");
    // With a folder that cannot even be created there is no place for any picture, so this is one
    // message before the work starts, where the existing closed folder above gave a row.
    result = run_unprivileged(folder, {"--pictures", "0", game, closed + "/new"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessik-game: cannot create output folder '" + closed + "/new': Permission denied\n");
}

// Every way of naming the game folder as a folder the run writes into is refused before
// anything is made: nothing is created in the game folder, not even a folder on the way.
TEST_F(Program, OutputFoldersThatNameTheGameFolder) {
    const std::string out_game = out + "/report";  // a game kept where the report would go
    fs::create_directories(out_game);
    for (const auto& entry : fs::directory_iterator(game)) fs::copy_file(entry.path(), out_game / entry.path().filename());
    // Lets the game folder be reached under a second name, so comparing the paths as text would
    // not be enough to recognise it.
    fs::create_directory_symlink(game, folder.path("link"));
    struct named {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string refused = "' is the game folder, which is never written";
    // "new" does not exist in any of these paths. Making it on the way to ".." would already write
    // into the game folder, so the path has to be resolved beforehand. The report folder is judged
    // separately, since it can be the game folder while its parent is not.
    const named cases[] = {
        {{game, game + "/new/.."}, "the output folder '" + game + "/new/.." + refused},
        {{game, game + "/new/deeper/../../"}, "the output folder '" + game + "/new/deeper/../../" + refused},
        {{game, game + "/./"}, "the output folder '" + game + "/./" + refused},
        {{game, folder.path("link")}, "the output folder '" + folder.path("link") + refused},
        {{game, folder.path("link/new/..")}, "the output folder '" + folder.path("link/new/..") + refused},
        {{"--report", out_game, out}, "the report folder '" + out + "/report" + refused},
        {{"--report", game, game + "/report/.."}, "the output folder '" + game + "/report/.." + refused},
    };
    const auto before = game_files();
    for (const named& c : cases) {
        SCOPED_TRACE(c.message);
        const run_result result = run_game(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "tessik-game: " + c.message);
        EXPECT_TRUE(game_files() == before) << "the game folder was written";
        // Checked after each case as well as the snapshot, and it names the folder that a careless
        // creation of the path would leave.
        EXPECT_FALSE(fs::exists(game + "/new"));
        EXPECT_FALSE(fs::exists(out_game + "/images"));
    }
    // Without --report that game is only beside the patch files: they go into its parent.
    EXPECT_EQ(run_game({out_game, out}).status, 1);  // the fixture's bad entries
    EXPECT_TRUE(fs::exists(patch(out, 0)));
    // A game folder that holds the output folder is read as it was: the patch files go into the sub-folder.
    EXPECT_EQ(run_game({"--report", game, game + "/sci"}).status, 1);
    EXPECT_TRUE(fs::exists(patch(game + "/sci", 0)));
    // The output folder made inside the game folder has to be removed first: game_files reads each
    // entry as a file and would stumble over it.
    fs::remove_all(game + "/sci");
    EXPECT_TRUE(game_files() == before);
}

TEST_F(Program, OutputFolderThatIsALinkToNowhere) {
    // The link exists but its target does not, so a plain test of existence would call the output
    // folder absent. The run has to say so and must not create the target.
    fs::create_directory_symlink(folder.path("nowhere"), out);
    const run_result result = run_game({game, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessik-game: output '" + out + "' is a symbolic link to '" + folder.path("nowhere") +
                              "', which does not exist\n");
    EXPECT_FALSE(fs::exists(folder.path("nowhere")));
}

TEST_F(Program, HelpPrintsTheUsage) {
    const run_result result = run_game({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Usage: tessik-game [--literal]")) << result.out;
    // A help that cannot be written is a failure, said.
    const run_result full = run_program({"/bin/sh", "-c", "exec \"$0\" --help > /dev/full", binary});
    // /dev/full refuses each write with "no space left". The shell takes the word after the script
    // as $0, so the program's path reaches exec without having to be quoted into the script.
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tessik-game: cannot write to standard output: No space left on device\n");
    const run_result version = run_game({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, 13), "tessik-game -") << version.out;
    EXPECT_NE(version.out.find("Version 0.9"), std::string::npos) << version.out;
}

TEST_F(Program, ReportIsWrittenOrItsFailureSaid) {
    // Both pictures convert, so the status depends on the report alone: 0 when it is written here,
    // and 1 further down where a file blocks its folder.
    const run_result result = run_game({"--report", "--pictures", "0-1", game, out});
    EXPECT_EQ(read_table(result.out).rows.size(), 2u);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(out + "/report/index.html"));
    // A file where the report's folder would go: the table all the same, and the failure said.
    const std::string blocked = folder.path("blocked");
    fs::create_directory(blocked);
    write_file(blocked + "/report", from_hex("01"));
    const run_result refused = run_game({"--report", "--pictures", "0-1", game, blocked});
    EXPECT_EQ(read_table(refused.out).rows.size(), 2u);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("tessik-game: cannot write the report in '" + blocked + "/report': "))
        << refused.err;
    // The file in the way keeps its byte: it is neither replaced by a folder nor written to.
    EXPECT_EQ(to_hex(read_file(blocked + "/report")), "01");
}

// A picture whose SCI file is too large to load gets no patch file, but the report shows
// that file all the same, drawn and compared, marked as not written and left out of the totals.
TEST(ProgramReport, TooLargeSciFileIsShownNotWritten) {
    temp_folder folder;
    const std::string game = folder.path("game"), out = folder.path("out");
    fs::create_directory(game);
    // The line run has 12000 points of two bytes each, 24004 bytes in all with its codes. The
    // remainders keep the points within 160 x 168, so all of them are valid coordinates, and the
    // stream still fits a v2 entry's length field.
    bytes large = from_hex("F0 01 F6");
    for (int i = 0; i < 12000; ++i)
        large.insert(large.end(), {static_cast<std::uint8_t>(i * 7 % 160), static_cast<std::uint8_t>(i * 13 % 168)});
    large.push_back(agi::end);
    const bytes small = from_hex("F0 01 F6 00 00 10 10 FF");
    const bytes first = v2_entry(0, small);
    write_game(game, {{"picdir", concat({entry(0, 0), entry(0, first.size())})},
                      {"vol.0", concat({first, v2_entry(0, large)})}});
    const std::size_t sci_size = convert_in_memory(large).output.size();
    // The test has no meaning unless the literal output exceeds the limit, so a more compact
    // translation would stop it here with a clear cause.
    ASSERT_GT(sci_size, sci::largest_loadable_file);
    const run_result result = run_game({"--report", game, out});
    EXPECT_EQ(result.status, 1) << result.err;
    const table t = read_table(result.out);
    EXPECT_EQ(t.rows.at(1).status, "the SCI picture is " + std::to_string(sci_size) + " bytes, over the 65520 an SCI "
                                   "interpreter loads; the exact conversion (tessik-game without --literal) may give a smaller one");
    EXPECT_FALSE(fs::exists(patch(out, 1)));
    const bytes page = read_file(out + "/report/index.html");
    const std::string html(page.begin(), page.end());
    const auto with_commas = [](std::size_t n) {
        std::string digits = std::to_string(n);
        // Works from the right end, so the positions still to come are not shifted by a comma
        // already inserted: 1234567 becomes 1234,567 and then 1,234,567.
        for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
        return digits;
    };
    EXPECT_NE(html.find("<td>" + with_commas(sci_size) + " (not written)</td>"), std::string::npos);
    EXPECT_NE(html.find("SCI " + with_commas(sci_size) + " bytes, <span class=\"bad\">not written</span>"),
              std::string::npos);
    for (const char* image : {"pic.001-sci-visual.png", "pic.001-difference-visual.png", "pic.001-sci-control.png"})
        EXPECT_TRUE(fs::exists(out + "/report/images/" + image)) << image;
    // The totals count the patch file written only.
    const std::string written = std::to_string(read_file(patch(out, 0)).size());
    // Picture 1's file would be the larger of the two, so either figure would differ if it were
    // counted. The sum and the maximum are the same number because one file was written.
    EXPECT_NE(html.find("<b>" + written + "</b>SCI bytes"), std::string::npos);
    EXPECT_NE(html.find("<b>" + written + "</b>largest SCI file"), std::string::npos);
}

// Output read from a terminal until the program ends: the terminal's other
// side is the program's alone, so once the program has exited a read takes
// what is still buffered and then fails.
std::string run_on_terminal(const std::vector<std::string>& arguments) {
    int terminal = -1, side = -1;
    // The failure is returned as the text seen, so the test fails on its expectations with this
    // message shown.
    if (::openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(terminal);
        ::setsid();
        ::ioctl(side, TIOCSCTTY, 0);
        // All three standard streams become the terminal, which the child has just taken as its
        // controlling one in a new session. The test's own standard error may not be a terminal,
        // so inheriting it would prove nothing.
        for (int fd = 0; fd < 3; ++fd) ::dup2(side, fd);
        ::close(side);
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        exec_program(argv, 120);
    }
    ::close(side);
    // The parent has closed its copy of the program's side by now. Were it still open, the
    // terminal would have a writer left after the program's exit and the loop below would wait for
    // ever.
    std::string seen;
    char block[4096];
    // Reading comes before waiting for the child, because a program whose output fills the
    // terminal's buffer blocks until somebody takes it.
    for (ssize_t count; (count = ::read(terminal, block, sizeof block)) != 0;) {
        // A signal can interrupt the read without any output being lost, so it is simply tried
        // again; other errors end the loop.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;  // EIO: the program has closed the terminal, and all it wrote is read
        seen.append(block, static_cast<std::size_t>(count));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    return seen;
}

TEST_F(Program, ProgressLineOnlyOnATerminal) {
    const std::string shown = run_on_terminal({"--jobs", "1", game, out});
    // After the count comes a return to the start of the line and the sequence that erases it, so
    // the progress line leaves no trace in front of what is printed next.
    EXPECT_NE(shown.find(" of 6 pictures\r\033[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rtessik-game: "), std::string::npos) << shown;
    // Without a terminal, standard error stays empty (the other tests).
}

// Starts tessik-game at idle priority (see one_processor), its table to /dev/null.
pid_t start_game(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Set in the child before exec, since the scheduling policy carries over to the new
        // program. The parent keeps its own and so gets the processor first whenever it has
        // something to do.
        run_only_when_idle();
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        exec_program(argv, 120);
    }
    // The caller owns the child and has to wait for it, or it stays behind as a zombie.
    return child;
}

// The patch files in `folder`.
int patch_files_in(const std::string& folder) {
    // The prefix leaves out temporaries, whose names begin with a dot, and the views, so the
    // result is the number of patch files that have taken their final names.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string().starts_with("pic.");
    return count;
}

// A run killed at any moment leaves complete patch files or none: each present equals a whole run's.
// The run is frozen (SIGSTOP) as the k-th patch file takes its name, seen through inotify, and killed there.
TEST(Interruption, KilledRunLeavesNoHalfWrittenPatchFile) {
    TESSIK_NEED_GAMES();
    temp_folder whole, cut;
    const std::string game = game_folder("vtgadv");
    // A complete run serves as the reference for both the number of files and their bytes. It uses
    // the same mode and number of jobs as the runs that are cut short.
    ASSERT_EQ(run_game({"--exact", "--jobs", "2", game, whole.path()}).status, 0);
    const int all = patch_files_in(whole.path());
    // With four or more files, all / 3 is at least 1 and 2 * all / 3 is below `all`, so each stop
    // falls after a first file and before the last.
    ASSERT_GT(all, 3);
    // Early, midway and late; a stop lands a file or two after the one named (the other job's).
    for (const int named : {1, all / 3, 2 * all / 3}) {
        SCOPED_TRACE("killed at patch file " + std::to_string(named) + " of " + std::to_string(all));
        const std::string into = cut.path(std::to_string(named));
        ASSERT_TRUE(fs::create_directory(into));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch is set before the program starts, or early names could be missed. Both kinds
        // of event are asked for, so a name counts whether the file is created under it or renamed
        // to it.
        ASSERT_GE(::inotify_add_watch(watch, into.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        pid_t child = -1;
        bool stopped = false;
        {
            // The run gets the processor only while this test waits for the next name.
            const one_processor shared;
            child = start_game({"--exact", "--jobs", "2", game, into});
            // The buffer is read through inotify_event pointers, so it needs that type's
            // alignment, which a plain char array does not promise.
            alignas(inotify_event) char events[4096];
            for (int seen = 0; seen < named;) {
                // With WNOHANG, waitid also returns 0 when nothing has ended, and a si_pid of 0
                // tells the two apart. WNOWAIT leaves the child to be collected, so that
                // stop_child and waitpid still find it.
                siginfo_t ended{};
                if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0)
                    break;  // ended first
                pollfd ready{watch, POLLIN, 0};
                // The wait is limited to 100 milliseconds so that the loop comes back to check
                // whether the run has ended; without a limit a run that wrote too few files would
                // hang the test.
                if (::poll(&ready, 1, 100) <= 0) continue;
                const ssize_t count = ::read(watch, events, sizeof events);
                if (count <= 0) break;
                // One read can return several events of different lengths. Each is a fixed part
                // followed by `len` bytes of name and padding, so the next one starts after both.
                for (char* at = events; at < events + count;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    // The name is read only when `len` is not 0, and the prefix keeps temporaries
                    // and views from being taken for finished patch files.
                    seen += event->len > 0 && std::string(event->name).starts_with("pic.");
                    at += sizeof(inotify_event) + event->len;
                }
            }
            // Done while `shared` is still in force: once its scope ends, the run could go ahead
            // on another processor and finish before the signal reaches it.
            stopped = stop_child(child);
        }
        ::close(watch);
        ASSERT_TRUE(stopped) << "the run ended before it could be stopped";
        // The child is frozen, so the count cannot change between this line and the comparison of
        // the files.
        const int present = patch_files_in(into);
        EXPECT_GE(present, named);
        // If everything had been written, the test would pass without having interrupted anything.
        EXPECT_LT(present, all) << "the run was stopped with every patch file written";
        ::kill(child, SIGKILL);
        // SIGKILL also ends a stopped process, without letting it run on. The status confirms that
        // it died of this signal and did not exit by itself, so no cleaning up took place.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        for (const auto& entry : fs::directory_iterator(into)) {
            const std::string name = entry.path().filename();
            if (!name.starts_with("pic.")) continue;  // a complete file about to take its name
            // Both files are read in full, so a patch file that is cut short fails just as one
            // with wrong bytes does.
            EXPECT_TRUE(read_file(entry.path()) == read_file(whole.path(name))) << name << " is not whole";
        }
    }
}

}  // namespace
}  // namespace tessik::test
