// tessik-game's two modes on the real games, through the built programs: by default each patch
// file is what `tessik --exact` writes for that picture, and with --literal what `tessik` writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "games/game.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

// The games of TESSIK_GAMES by their folder names; one name that skips when there are none.
std::vector<std::string> game_ids() {
    std::vector<std::string> ids;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(games_folder(), error))
        if (entry.is_directory()) ids.push_back(entry.path().filename().string());
    std::sort(ids.begin(), ids.end());
    if (ids.empty()) ids.push_back("absent");
    return ids;
}

class GameDefaults : public testing::TestWithParam<std::string> {};

TEST_P(GameDefaults, EveryPatchFileIsTessiksOutputInTheSameMode) {
    TESSIK_NEED_GAMES();
    const std::string game = game_folder(GetParam());
    const games::found_game found = games::find_game(game);
    ASSERT_TRUE(found.files) << found.error;
    const games::game_reading reading = games::read_pictures(*found.files);
    ASSERT_TRUE(reading.ok()) << reading.error;
    temp_folder folder;
    struct mode {
        std::vector<std::string> game_options, tessik_options;
        const char* out;
    };
    const mode modes[] = {{{}, {"--exact"}, "exact"}, {{"--literal"}, {}, "literal"}};
    for (const mode& m : modes) {
        SCOPED_TRACE(m.out);
        std::vector<std::string> argv{TESSIK_GAME_BINARY};
        argv.insert(argv.end(), m.game_options.begin(), m.game_options.end());
        argv.insert(argv.end(), {game, folder.path(m.out)});
        const run_result run = run_program(argv);
        ASSERT_LE(run.status, 1) << run.err;
        int compared = 0;
        for (const games::game_picture& picture : reading.pictures) {
            if (picture.bad) continue;
            char name[16];
            std::snprintf(name, sizeof name, "pic.%03d", picture.number);
            const std::string input = folder.path(std::string(name) + ".agp"), output = folder.path(std::string(name) + ".sci");
            write_file(input, picture.stream);
            std::vector<std::string> tessik{TESSIK_BINARY};
            tessik.insert(tessik.end(), m.tessik_options.begin(), m.tessik_options.end());
            tessik.insert(tessik.end(), {input, output});
            const run_result converted = run_program(tessik);
            const std::string patch = folder.path(std::string(m.out) + "/" + name);
            // tessik's status 0 is a picture converted whole and loadable: exactly the pictures with a patch file.
            EXPECT_EQ(fs::exists(patch), converted.status == 0) << name << ": " << converted.err;
            if (converted.status == 0 && fs::exists(patch)) {
                EXPECT_TRUE(read_file(patch) == read_file(output)) << name;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(RealGames, GameDefaults, testing::ValuesIn(game_ids()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tessik::test
