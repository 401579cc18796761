// tessik-game as users run it: real games into patch files, bad entries and
// bad command lines, chosen pictures, interrupted runs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "app/convert_picture.h"
#include "games/game.h"
#include "streams/bytes.h"
#include "streams/codes.h"
#include "streams/stop.h"
#include "tests/games/game_files.h"
#include "tests/support/corpus.h"
#include "tests/support/process.h"
#include "translate/exact.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

const std::string binary = TESSIK_GAME_BINARY;

run_result run_game(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), binary);
    return run_program(arguments);
}

// One row of the table, by its fixed columns.
struct row {
    std::string agi, sci, status;
};

// The rows by picture number, and the totals line; fails the test on a line out of place.
struct table {
    std::map<int, row> rows;
    std::string totals;
};

table read_table(const std::string& out) {
    table result;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    // With --report, four match columns of ten characters stand before the status.
    const std::size_t status_at = line == "picture   agi_bytes   sci_bytes  status" ? 33 : 73;
    EXPECT_EQ(line.substr(status_at), "status") << line;
    while (std::getline(lines, line)) {
        if (line.size() < status_at + 1) {
            ADD_FAILURE() << "short line: " << line;
            continue;
        }
        const std::string number = line.substr(0, 7);
        row r{line.substr(9, 10), line.substr(21, 10), line.substr(status_at)};
        for (std::string* column : {&r.agi, &r.sci}) column->erase(0, column->find_first_not_of(' '));
        if (number == "  total") {
            result.totals = line;
            EXPECT_FALSE(lines.peek() != EOF) << "a line after the totals";
            break;
        }
        result.rows[std::stoi(number)] = r;
    }
    EXPECT_FALSE(result.totals.empty()) << out;
    return result;
}

bytes convert(const bytes& picture, bool exact) {
    if (!exact) return convert_in_memory(picture).output;
    memory_sink sink;
    pic_writer out(sink);
    try {
        convert_picture_exact(picture, out);
    } catch (const picture_stop&) {
        return {};
    }
    out.flush();
    return sink.bytes();
}

// Whether a single-picture conversion of `picture` makes a patch file, and which.
std::optional<bytes> patch_of(const bytes& picture, bool exact) {
    const conversion_result plain = convert_in_memory(picture);
    if (plain.stop) return std::nullopt;
    bytes sci = exact ? convert(picture, true) : plain.output;
    if (sci.size() > sci::largest_loadable_file) return std::nullopt;
    return sci;
}

std::string patch(const std::string& folder, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "/pic.%03d", number);
    return folder + name;
}

struct game_run {
    const char* id;
    bool exact;
};

void PrintTo(const game_run& g, std::ostream* os) { *os << g.id << (g.exact ? " --exact" : ""); }

class RealGame : public testing::TestWithParam<game_run> {};

// Every picture the game's directory names is a row; each picture read makes the
// patch file a single conversion of the same stream makes, or a row with its reason.
TEST_P(RealGame, PatchFilesAreSingleConversionsOfItsPictures) {
    TESSIK_NEED_GAMES();
    const game_run& run = GetParam();
    const std::string game = game_folder(run.id);
    const games::found_game found = games::find_game(game);
    ASSERT_TRUE(found.files.has_value()) << found.error;
    const games::game_reading reading = games::read_pictures(*found.files);
    temp_folder out;
    std::vector<std::string> arguments = {game, out.path("sci")};
    if (run.exact) arguments.insert(arguments.begin(), "--exact");
    const run_result result = run_game(arguments);
    EXPECT_EQ(result.err, "");
    const table t = read_table(result.out);
    ASSERT_EQ(t.rows.size(), reading.pictures.size());
    bool all = true;
    for (const games::game_picture& picture : reading.pictures) {
        SCOPED_TRACE("picture " + std::to_string(picture.number));
        const row& r = t.rows.at(picture.number);
        const std::string file = patch(out.path("sci"), picture.number);
        if (picture.bad) {
            EXPECT_EQ(r.status, *picture.bad);
            EXPECT_EQ(r.agi, "-");
            EXPECT_FALSE(fs::exists(file));
            all = false;
            continue;
        }
        EXPECT_EQ(r.agi, std::to_string(picture.stream.size()));
        const std::optional<bytes> expected = patch_of(picture.stream, run.exact);
        if (!expected) {
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(r.sci, "-");
            EXPECT_NE(r.status, "converted");
            all = false;
            continue;
        }
        EXPECT_EQ(r.status, "converted");
        EXPECT_EQ(r.sci, std::to_string(expected->size()));
        EXPECT_TRUE(read_file(file) == *expected);
    }
    EXPECT_EQ(result.status, all ? 0 : 1);
    // Only patch files are left in the output folder: no temporary file.
    for (const auto& entry : fs::directory_iterator(out.path("sci")))
        EXPECT_TRUE(entry.path().filename().string().starts_with("pic.")) << entry.path();
}

const game_run real_runs[] = {{"g001", false}, {"g002", false}, {"g004", false}, {"g006", false},
                              {"g011", false}, {"g034", false}, {"g083", false}, {"demo3", false},
                              {"vtgadv", false}, {"g001", true},  {"g034", true},  {"g083", true},
                              {"demo3", true},  {"vtgadv", true}};
INSTANTIATE_TEST_SUITE_P(Games, RealGame, testing::ValuesIn(real_runs), [](const auto& info) {
    return std::string(info.param.id) + (info.param.exact ? "Exact" : "");
});

// The v2 games' pictures as the program reads them are the corpus pictures: their
// patch files equal the conversions of the corpus files.
TEST(RealGame, V2PatchFilesAreConversionsOfTheCorpusPictures) {
    TESSIK_NEED_GAMES();
    for (const char* id : {"g001", "g002", "g004", "g006", "g011", "g034", "g083"}) {
        SCOPED_TRACE(id);
        const std::vector<std::string> corpus = agp_files(corpus_folder() + "/" + id);
        TESSIK_NEED_CORPUS(corpus);
        temp_folder out;
        const run_result result = run_game({game_folder(id), out.path()});
        const table t = read_table(result.out);
        for (const std::string& path : corpus) {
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

struct reason_case {
    const char* id;
    int number;
    const char* status;
};

TEST(RealGame, FailuresAreRowsWithTheirReasons) {
    TESSIK_NEED_GAMES();
    const reason_case cases[] = {
        {"g034", 81, "volume file vol.3 is missing"},
        {"g034", 106, "volume file vol.3 is missing"},
        {"g006", 3, "unknown picture code 0x01 at byte 5250 (26880 bytes: the size of an AGI256 bitmap, not a picture)"},
        {"g006", 4, "unknown picture code 0x96 at byte 0 (26880 bytes: the size of an AGI256 bitmap, not a picture)"},
        {"g001", 7, "the SCI picture is 114811 bytes, over the 65520 an SCI interpreter loads"},
        {"vtgadv", 124, "the SCI picture is 74620 bytes, over the 65520 an SCI interpreter loads"},
    };
    for (const reason_case& c : cases) {
        temp_folder out;
        const run_result result = run_game({"--pictures", std::to_string(c.number), game_folder(c.id), out.path()});
        EXPECT_EQ(result.status, 1);
        const table t = read_table(result.out);
        ASSERT_EQ(t.rows.size(), 1u);
        EXPECT_EQ(t.rows.begin()->second.status, c.status);
        EXPECT_EQ(t.rows.begin()->second.sci, "-");
        EXPECT_FALSE(fs::exists(patch(out.path(), c.number)));
    }
}

TEST(RealGame, UpperCaseNamesAndTotals) {
    TESSIK_NEED_GAMES();
    temp_folder out;
    const run_result result = run_game({"--exact", game_folder("g083"), out.path("new/folder")});
    EXPECT_EQ(result.status, 0) << result.err;
    const table t = read_table(result.out);
    EXPECT_EQ(t.rows.size(), 48u);
    EXPECT_TRUE(t.totals.starts_with("  total      440356  ")) << t.totals;
    EXPECT_TRUE(t.totals.ends_with("  48 of 48 converted")) << t.totals;
}

// A synthetic game with bad entries of every kind, through the program.
class Program : public testing::Test {
protected:
    temp_folder folder;
    std::string game = folder.path("game");
    std::string out = folder.path("out");

    void SetUp() override {
        fs::create_directory(game);
        const bytes one = v2_entry(0, from_hex("F0 01 F6 00 00 10 10 FF"));
        const bytes two = v2_entry(0, from_hex("F0 02 F6 00 00 20 20 FF"));
        const bytes vol0 = concat({one, two, from_hex("21 43 00 03 00 F0 01 FF"), from_hex("12 34 00 09 00 F1")});
        const std::size_t wrong = one.size() + two.size(), cut = wrong + 8;
        write_game(game, {{"picdir", concat({entry(0, 0), entry(0, one.size()), entry(2, 0), entry(0, wrong),
                                             entry(0, cut), entry(0, 0xFFFFF)})},
                          {"vol.0", vol0},
                          {"words.tok", {}}});
    }

    // Every file of the game folder with its contents.
    std::map<std::string, bytes> game_files() const {
        std::map<std::string, bytes> files;
        for (const auto& entry : fs::directory_iterator(game)) files[entry.path().filename()] = read_file(entry.path());
        return files;
    }
};

TEST_F(Program, BadEntriesAreRowsAndTheRestConverts) {
    const auto before = game_files();
    const run_result result = run_game({game, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const table t = read_table(result.out);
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
        EXPECT_EQ(fs::exists(patch(out, number)), status == "converted") << number;
    }
    EXPECT_TRUE(read_file(patch(out, 0)) == convert_in_memory(from_hex("F0 01 F6 00 00 10 10 FF")).output);
    EXPECT_EQ(t.totals, "  total          16          68  2 of 6 converted");
    EXPECT_TRUE(game_files() == before) << "the game folder was written";
}

TEST_F(Program, ChosenPicturesOnlyAndOtherPatchFilesLeftAlone) {
    fs::create_directory(out);
    write_file(patch(out, 0), from_hex("01 02 03"));
    write_file(patch(out, 200), from_hex("04 05 06"));
    const run_result result = run_game({"--pictures", "0,3-4,7", "--jobs", "2", game, out});
    EXPECT_EQ(result.status, 1);
    const table t = read_table(result.out);
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows.at(0).status, "converted");
    EXPECT_TRUE(t.rows.at(3).status.starts_with("no entry header"));
    EXPECT_TRUE(t.rows.at(4).status.starts_with("the entry at offset 34"));
    EXPECT_EQ(t.rows.at(7).status, "no picture 7 in the game's directory");
    EXPECT_TRUE(read_file(patch(out, 0)) == convert_in_memory(from_hex("F0 01 F6 00 00 10 10 FF")).output);
    EXPECT_FALSE(fs::exists(patch(out, 1)));
    EXPECT_EQ(to_hex(read_file(patch(out, 200))), "04 05 06");
}

TEST_F(Program, PatchFileThatCannotTakeItsNameIsARow) {
    fs::create_directories(patch(out, 1) + "/inside");
    const run_result result = run_game({"--pictures", "0-1", game, out});
    EXPECT_EQ(result.status, 1);
    const table t = read_table(result.out);
    EXPECT_EQ(t.rows.at(0).status, "converted");
    EXPECT_EQ(t.rows.at(1).status, "cannot write " + patch(out, 1) + ": Is a directory");
    EXPECT_EQ(t.rows.at(1).sci, "-");
    // The new file is not left behind under another name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pic.000", "pic.001"}));
}

TEST_F(Program, EveryChosenPictureConvertedIsSuccess) {
    const run_result result = run_game({"--pictures=0-1", "--jobs=1", "--exact", game, out});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_table(result.out).rows.size(), 2u);
    EXPECT_TRUE(read_file(patch(out, 1)) == convert(from_hex("F0 02 F6 00 00 20 20 FF"), true));
}

TEST(ProgramV3, PackedLzwAndBadEntries) {
    temp_folder folder;
    const std::string game = folder.path("game"), out = folder.path("out");
    fs::create_directory(game);
    const bytes packed = v3_entry(0x80, 13, from_hex("F0 5F 61 02 03 04 0F 2A F8 50 60 FF"));
    const bytes lzw = v3_entry(0, 3, pack_codes({{256, 9}, {0xF0, 9}, {0x01, 9}, {0xFF, 9}, {257, 9}}));
    const bytes wrong_length = v3_entry(0x80, 14, from_hex("F0 5F 61 02 03 04 0F 2A F8 50 60 FF"));
    const bytes vol = concat({packed, lzw, wrong_length});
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

struct refusal {
    std::vector<std::string> arguments;  // "GAME" and "OUT" stand for the fixture's folders
    int status;
    const char* message;                 // the first line on standard error
};

TEST_F(Program, RefusedRuns) {
    std::ofstream(folder.path("file")) << "x";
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
        {{"--jobs", "0", "GAME", "OUT"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"--jobs", "x", "GAME", "OUT"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"GAME", "OUT", "--jobs"}, 2, "tessik-game: --jobs takes a whole number from 1 to 1024"},
        {{"GAME", "GAME"}, 2, "tessik-game: the output folder 'GAME' is the game folder, which is never written"},
        {{"OUT", "OUT"}, 1, "tessik-game: 'OUT' is not a folder"},
        {{folder.path(), "OUT"}, 1, "tessik-game: 'FOLDER' holds no AGI game: no PICDIR, no <id>DIR with <id>VOL.n files beside it"},
        {{"GAME", "FILE"}, 1, "tessik-game: output 'FILE' is not a folder"},
        {{"--pictures", "9-12", "GAME", "OUT"}, 1, "tessik-game: no picture of the list is in the game's directory"},
    };
    const auto place = [&](std::string text) {
        for (const auto& [word, path] : {std::pair{"GAME", game}, {"OUT", out}, {"FOLDER", folder.path()},
                                          {"FILE", folder.path("file")}})
            for (std::size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, std::strlen(word), path);
        return text;
    };
    for (const refusal& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments) arguments.push_back(place(a));
        const run_result result = run_game(arguments);
        SCOPED_TRACE(place(c.message));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), place(c.message));
        if (c.status == 2) {
            EXPECT_NE(result.err.find("\nUsage: tessik-game [--exact] [--pictures LIST] [--report] [--jobs N] "
                                      "GAME_FOLDER OUT_FOLDER\n"),
                      std::string::npos);
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Program, HelpPrintsTheUsage) {
    const run_result result = run_game({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Usage: tessik-game [--exact]")) << result.out;
}

TEST_F(Program, ReportIsWrittenOrItsFailureSaid) {
    const run_result result = run_game({"--report", "--pictures", "0-1", game, out});
    EXPECT_EQ(read_table(result.out).rows.size(), 2u);
    if (fs::exists(out + "/report/index.html")) {
        EXPECT_EQ(result.status, 0) << result.err;
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("tessik-game: cannot write the report in '" + out + "/report': "))
            << result.err;
    }
}

// Output read from a terminal until the program ends. The test keeps the
// terminal's other side open, so nothing written is lost when the program exits.
std::string run_on_terminal(const std::vector<std::string>& arguments) {
    int terminal = -1, side = -1;
    if (::openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(terminal);
        ::setsid();
        ::ioctl(side, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(side, fd);
        std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string seen;
    char block[4096];
    bool exited = false;
    for (int quiet = 0; quiet < 3;) {
        int status = 0;
        exited = exited || ::waitpid(child, &status, WNOHANG) == child;
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) {
            quiet += exited ? 1 : 0;
            continue;
        }
        const ssize_t count = ::read(terminal, block, sizeof block);
        if (count <= 0) break;
        seen.append(block, static_cast<std::size_t>(count));
    }
    ::close(side);
    ::close(terminal);
    return seen;
}

TEST_F(Program, ProgressLineOnlyOnATerminal) {
    const std::string shown = run_on_terminal({"--jobs", "1", game, out});
    EXPECT_NE(shown.find(" of 6 pictures\r\033[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rtessik-game: "), std::string::npos) << shown;
    // Without a terminal, standard error stays empty (the other tests).
}

// A run killed at any moment leaves complete patch files or none: each present equals a whole run's.
TEST(Interruption, KilledRunLeavesNoHalfWrittenPatchFile) {
    TESSIK_NEED_GAMES();
    temp_folder whole, cut;
    const std::string game = game_folder("vtgadv");
    ASSERT_EQ(run_game({"--exact", "--jobs", "2", game, whole.path()}).status, 0);
    for (const int delay_ms : {30, 90, 150, 250}) {
        SCOPED_TRACE(delay_ms);
        const std::string into = cut.path(std::to_string(delay_ms));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(binary.c_str(), binary.c_str(), "--exact", "--jobs", "2", game.c_str(), into.c_str(), nullptr);
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!fs::exists(into)) continue;
        for (const auto& entry : fs::directory_iterator(into)) {
            const std::string name = entry.path().filename();
            if (!name.starts_with("pic.")) continue;  // a complete file about to take its name
            EXPECT_TRUE(read_file(entry.path()) == read_file(whole.path(name))) << name << " is not whole";
        }
    }
}

}  // namespace
}  // namespace tessik::test
