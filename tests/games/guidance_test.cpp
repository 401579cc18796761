// What tessik-game tells a porter beyond the patch files: the mode in the table's heading, the
// count of pictures that did not convert, where the report is, an earlier run's patch file left
// in place, and the exact conversion advised for an output too large to load.
#include <gtest/gtest.h>

#include <filesystem>

#include "streams/codes.h"
#include "tessik/convert.h"
#include "tests/games/game_files.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

run_result run_game(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TESSIK_GAME_BINARY);
    return run_program(arguments);
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The status of picture `number`'s row: from the status column (character 34) to the line's end.
std::string status_of(const std::string& table, int number) {
    char start[16];
    std::snprintf(start, sizeof start, "\n    %03d ", number);
    const std::size_t at = table.find(start);
    if (at == std::string::npos) return "no row";
    const std::size_t end = table.find('\n', at + 1);
    return table.substr(at + 1 + 33, end - at - 1 - 33);
}

// Picture 0 small, picture 1 a long line run whose literal translation is too large to load but
// whose exact conversion fits, picture 2 in a volume the game lacks.
class Guidance : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(game);
        large = from_hex("F0 01 F6");
        for (int i = 0; i < 12000; ++i)
            large.insert(large.end(), {static_cast<std::uint8_t>(i * 7 % 160), static_cast<std::uint8_t>(i * 13 % 168)});
        large.push_back(agi::end);
        ASSERT_EQ(convert(large, mode::literal).end, ending::too_large);
        ASSERT_EQ(convert(large, mode::exact).end, ending::completed) << "the exact conversion must fit";
        const bytes first = v2_entry(0, from_hex("F0 01 F6 00 00 10 10 FF"));
        write_game(game, {{"picdir", concat({entry(0, 0), entry(0, first.size()), entry(3, 0)})},
                          {"vol.0", concat({first, v2_entry(0, large)})}});
    }
    temp_folder folder;
    std::string game = folder.path("game"), out = folder.path("out");
    bytes large;
};

TEST_F(Guidance, TheModeTheCountAndTheAdvice) {
    const std::string count = "tessik-game: 2 of 3 pictures did not convert; the table gives each reason\n";
    const run_result literal = run_game({"--literal", game, out});
    EXPECT_EQ(literal.status, 1);
    EXPECT_EQ(first_line(literal.out), "picture   agi_bytes   sci_bytes  status (literal translation)");
    EXPECT_EQ(status_of(literal.out, 1),
              "the SCI picture is " + std::to_string(convert(large, mode::literal).sci.size()) +
                  " bytes, over the 65520 an SCI interpreter loads; the exact conversion (tessik-game without "
                  "--literal) may give a smaller one");
    EXPECT_EQ(status_of(literal.out, 2), "volume file vol.3 is missing");
    EXPECT_EQ(literal.err, count);

    fs::remove_all(out);
    const run_result exact = run_game({game, out});
    EXPECT_EQ(first_line(exact.out), "picture   agi_bytes   sci_bytes  status (exact conversion)");
    EXPECT_EQ(status_of(exact.out, 1), "converted");
    EXPECT_EQ(exact.err, "tessik-game: 1 of 3 pictures did not convert; the table gives each reason\n");
    const run_result whole = run_game({"--pictures", "0-1", game, folder.path("whole")});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.err, "") << "nothing to say when every picture converted";
}

// `tessik-game G OUT; tessik-game --literal G OUT` leaves the exact pic.001 among literal ones:
// its row says so.
TEST_F(Guidance, AnEarlierRunsPatchFileLeftInPlaceIsNamed) {
    ASSERT_EQ(run_game({"--pictures", "0-1", game, out}).status, 0);
    const bytes exact = read_file(out + "/pic.001");
    const run_result literal = run_game({"--literal", "--pictures", "0-1", game, out});
    EXPECT_EQ(literal.status, 1);
    const std::string status = status_of(literal.out, 1);
    EXPECT_TRUE(status.ends_with("; " + out + "/pic.001 from an earlier run is left in place")) << status;
    EXPECT_EQ(read_file(out + "/pic.001"), exact);
    EXPECT_EQ(status_of(literal.out, 0), "converted") << "a patch file written now is no earlier one";
}

TEST_F(Guidance, WhereTheReportIs) {
    const run_result run = run_game({"--report", "--pictures", "0-1", game, out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tessik-game: the report is in '" + out + "/report/index.html'\n");
    EXPECT_TRUE(fs::exists(out + "/report/index.html"));
    // A report that cannot be written is said instead (its folder's place taken by a file).
    fs::remove_all(out + "/report");
    write_file(out + "/report", from_hex("00"));
    const run_result refused = run_game({"--report", "--pictures", "0-1", game, out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.find("the report is in"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("tessik-game: cannot write the report in '" + out + "/report': "), std::string::npos)
        << refused.err;
}

}  // namespace
}  // namespace tessik::test
