// The real games: every v2 picture read equals the corpus picture of the same
// game and number, and the v3 games read as their published figures say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "games/game.h"
#include "tests/games/sha256.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

using namespace games;

// A failed lookup or read is recorded as a test failure, not an abort, because ASSERT macros
// cannot be used in a function that returns a value. Callers carry on with an empty or partial
// reading, so their own count checks must cope with one.
game_reading read_game(const std::string& id) {
    const found_game game = find_game(game_folder(id));
    if (!game.files) {
        ADD_FAILURE() << game.error;
        return {};
    }
    game_reading reading = read_pictures(*game.files);
    EXPECT_TRUE(reading.ok()) << reading.error;
    return reading;
}

// The corpus pictures of one game, by number.
std::map<int, std::string> corpus_of(const std::string& id) {
    // Keys come from the file stem through std::stoi, so a stem of 007 is stored under 7, and a
    // stem that does not begin with a number throws.
    std::map<int, std::string> pictures;
    for (const std::string& path : agp_files(corpus_folder() + "/" + id))
        pictures[std::stoi(std::filesystem::path(path).stem().string())] = path;
    return pictures;
}

struct v2_game {
    const char* id;
    int missing;  // entries naming a volume file the game does not ship
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const v2_game& g, std::ostream* os) { *os << g.id; }

class RealV2Game : public testing::TestWithParam<v2_game> {};

TEST_P(RealV2Game, PicturesAreTheCorpusPictures) {
    TESSIK_NEED_GAMES();
    const std::map<int, std::string> corpus = corpus_of(GetParam().id);
    TESSIK_NEED_CORPUS(corpus);
    const game_reading reading = read_game(GetParam().id);
    int missing = 0;
    std::vector<int> read;
    for (const game_picture& picture : reading.pictures) {
        // An entry that could not be read is counted instead of compared, and only one reason is
        // accepted: its volume file is missing. Any other reason fails here even when the count at
        // the end is right.
        if (picture.bad) {
            ++missing;
            EXPECT_TRUE(picture.bad->starts_with("volume file ") && picture.bad->ends_with(" is missing"))
                << describe(picture);
            continue;
        }
        // Recorded before the corpus lookup, so a picture the corpus lacks still counts towards
        // the final size comparison.
        read.push_back(picture.number);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(picture.notes.empty()) << picture.notes.front();
        const auto it = corpus.find(picture.number);
        if (it == corpus.end()) {
            ADD_FAILURE() << "picture " << picture.number << " is not in the corpus";
            continue;
        }
        // Compared inside EXPECT_TRUE so that a mismatch prints the picture number, not two whole
        // byte streams.
        EXPECT_TRUE(picture.stream == read_file(it->second)) << "picture " << picture.number;
    }
    EXPECT_EQ(missing, GetParam().missing);
    // The loop goes from game to corpus and cannot notice a corpus picture that was never read;
    // the equal sizes close that gap.
    EXPECT_EQ(read.size(), corpus.size());
}

const v2_game v2_games[] = {{"g001", 0}, {"g002", 0}, {"g004", 0}, {"g006", 0},
                            {"g011", 0}, {"g034", 11}, {"g083", 0}};
// The id becomes the last part of the test name, as in
// Games/RealV2Game.PicturesAreTheCorpusPictures/g001. GoogleTest accepts only letters, digits and
// underscores there, and no duplicates.
INSTANTIATE_TEST_SUITE_P(Games, RealV2Game, testing::ValuesIn(v2_games),
                         [](const auto& info) { return std::string(info.param.id); });

// Expected totals for a whole game. stored_sum adds the sizes as kept in the volume files and
// stream_sum the sizes after reading: equal for vtgadv, whose pictures are stored as they are, but
// 141779 against 143762 for demo3, whose pictures are packed.
struct v3_figures {
    const char* id;
    storage method;
    std::size_t pictures, stored_sum, stream_sum;
    int smallest, largest;  // picture numbers of the shortest and the longest stream
    std::size_t smallest_size, largest_size;
};

void PrintTo(const v3_figures& g, std::ostream* os) { *os << g.id; }

class RealV3Game : public testing::TestWithParam<v3_figures> {};

TEST_P(RealV3Game, ReadsAsItsFiguresSay) {
    TESSIK_NEED_GAMES();
    const v3_figures& want = GetParam();
    const game_reading reading = read_game(want.id);
    // Fatal, because the minimum and maximum below are dereferenced, which an empty list would not
    // allow.
    ASSERT_EQ(reading.pictures.size(), want.pictures);
    std::size_t stored = 0, stream = 0;
    for (const game_picture& picture : reading.pictures) {
        // Fatal as well: the checks that follow look at the last byte of the stream, which a bad
        // entry need not have.
        ASSERT_FALSE(picture.bad) << describe(picture);
        EXPECT_EQ(picture.method, want.method) << picture.number;
        // Each stream ends with its only end code.
        EXPECT_EQ(picture.stream.back(), 0xFF) << picture.number;
        stored += picture.stored_size;
        stream += picture.stream.size();
    }
    EXPECT_EQ(stored, want.stored_sum);
    EXPECT_EQ(stream, want.stream_sum);
    const auto by_size = [](const game_picture& a, const game_picture& b) { return a.stream.size() < b.stream.size(); };
    // On ties minmax_element gives the first of the shortest and the last of the longest, so the
    // expected numbers depend on the order of the reading if two streams have equal length.
    const auto [small, large] = std::minmax_element(reading.pictures.begin(), reading.pictures.end(), by_size);
    EXPECT_EQ(small->number, want.smallest);
    EXPECT_EQ(small->stream.size(), want.smallest_size);
    EXPECT_EQ(large->number, want.largest);
    EXPECT_EQ(large->stream.size(), want.largest_size);
}

// The two picture numbers come before the two sizes: in demo3 picture 151 is the shortest with 69
// bytes and picture 57 the longest with 7950.
const v3_figures v3_games[] = {
    {"demo3", storage::packed, 47, 141779, 143762, 151, 57, 69, 7950},
    {"vtgadv", storage::stored, 98, 431443, 431443, 19, 124, 6, 19819},
};
INSTANTIATE_TEST_SUITE_P(Games, RealV3Game, testing::ValuesIn(v3_games),
                         [](const auto& info) { return std::string(info.param.id); });

struct v3_picture {
    const char* id;
    int number;
    std::size_t stored, stream;
    const char* first_bytes;
    const char* digest;
};

TEST(RealV3Game, FirstPicturesMatchTheirDigests) {
    TESSIK_NEED_GAMES();
    const v3_picture pictures[] = {
        {"demo3", 1, 1486, 1522, "F0 00 F6 64 6C 64 A7 F7", "7809d6566e73fcb3d588317569cd1a8aaa5e17c5441672792a7c7140d62d6a62"},
        {"demo3", 50, 5474, 5595, "F1 F3 F0 00 F2 07 F6 4E", "719a90f0a5e679223cfb16e8870b16a7622252fed9b54323b46083accc1fa3e1"},
        {"demo3", 51, 4940, 5005, "F1 F3 F0 00 F2 04 F6 9F", "ba705d1a1f4811dbfbe8e88f71271687bc171ec01022809d9c04d0643b8fd9e9"},
        {"demo3", 151, 67, 69, "F1 F3 F0 02 F8 42 51 00 00 F0 0E F6", ""},
        {"vtgadv", 1, 7260, 7260, "F3 F0 00 F6 00 00 00 8F", "03b3bef5a1f4c317a9ac5fb0abd68be4e6aeaa23321d5c87f628ea48d0bf9764"},
        {"vtgadv", 2, 3722, 3722, "F0 00 F2 01 F6 95 9E 8D", "e9be8b5c13b8e11da2926177ffa191b2529e9a045092f1a7b95bed56523508a7"},
        {"vtgadv", 3, 1363, 1363, "F0 00 F2 01 F6 71 25 8C", "de67d07079ac1fa6a89687f5fce96a4e21da841e19f8754881a6c14afeaf17a5"},
    };
    // Each game is read once and kept for its later rows, so the seven rows cost two reads. A
    // failed read is kept too, as an empty reading, and is not tried again.
    std::map<std::string, game_reading> games;
    for (const v3_picture& want : pictures) {
        SCOPED_TRACE(std::string(want.id) + " picture " + std::to_string(want.number));
        if (!games.contains(want.id)) games[want.id] = read_game(want.id);
        const auto& read = games[want.id].pictures;
        const auto it = std::find_if(read.begin(), read.end(), [&](const game_picture& p) { return p.number == want.number; });
        // Must stay fatal and ahead of the checks below, which all dereference the iterator.
        ASSERT_NE(it, read.end());
        EXPECT_EQ(it->stored_size, want.stored);
        // Fatal because the next step takes the leading bytes of the stream, and first() requires
        // the stream to be at least that long.
        ASSERT_EQ(it->stream.size(), want.stream);
        const bytes first = from_hex(want.first_bytes);
        EXPECT_EQ(to_hex(std::span(it->stream).first(first.size())), to_hex(first));
        // A row may leave its digest empty; then only its sizes and leading bytes are checked.
        if (*want.digest != '\0') {
            EXPECT_EQ(sha256(it->stream), want.digest);
        }
    }
}

// The empty message and "abc" are standard SHA-256 test messages. While they pass, a digest
// mismatch above points to the picture and not to the hash.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(sha256(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tessik::test

namespace tessik::test {
namespace {

// The real games' views: every view read (v2 and v3 alike, LZW ones unpacked)
// equals the corpus view of the same game and number, and every corpus view of
// the game is read.
class RealGameViews : public testing::TestWithParam<const char*> {};

TEST_P(RealGameViews, AreTheCorpusViews) {
    TESSIK_NEED_GAMES();
    std::map<int, std::string> corpus;
    for (const std::string& path : agv_files(views_folder() + "/" + GetParam()))
        corpus[std::stoi(std::filesystem::path(path).stem().string())] = path;
    TESSIK_NEED_VIEWS(corpus);
    const games::found_game game = games::find_game(game_folder(GetParam()));
    ASSERT_TRUE(game.files) << game.error;
    const games::game_reading reading = games::read_views(*game.files);
    ASSERT_TRUE(reading.ok()) << reading.error;
    std::size_t matched = 0;
    for (const games::game_picture& view : reading.pictures) {
        EXPECT_EQ(view.kind, games::resource_kind::view);
        // Looked up before the bad check because both branches need the result: a missing view
        // must be absent from the corpus, a readable one must be present.
        const auto it = corpus.find(view.number);
        if (view.bad) {
            // Only entries in volume files a demo does not ship.
            EXPECT_TRUE(view.bad->starts_with("volume file ") && view.bad->ends_with(" is missing")) << describe(view);
            EXPECT_EQ(it, corpus.end()) << describe(view);
            continue;
        }
        ASSERT_NE(it, corpus.end()) << "view " << view.number << " is not in the corpus";
        EXPECT_EQ(view.stream, read_file(it->second)) << it->second;
        // Counts views found in the corpus, whether or not their bytes were equal, so one wrong
        // view gives one failure and does not upset the total as well.
        ++matched;
    }
    EXPECT_EQ(matched, corpus.size());
}

INSTANTIATE_TEST_SUITE_P(Games, RealGameViews,
                         testing::Values("demo3", "g001", "g002", "g004", "g006", "g011", "g034", "g083", "vtgadv"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tessik::test
