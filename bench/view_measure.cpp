// The view conversion measured over every real view (TESSIK_VIEWS): its time in
// memory beside the literal translation of the real pictures (TESSIK_CORPUS),
// and the SCI views' total size against the AGI views'; then game by game, the
// corpus games' and the whole games' (TESSIK_GAMES) views against their pictures.
// Usage: tessik-view-measure [rounds]   (default 3; the fastest round is kept)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "bench/fastest.h"
#include "games/game.h"
#include "tessik/convert.h"
#include "tessik/view.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace {

using tessik::bench::fastest;

// The game folder of a corpus file: gNNN of .../gNNN/NNN.agv.
std::string game_of(const std::string& path) {
    // For "views/g012/003.agv" slash is 10 and before is 5, so this takes 4 characters from 6:
    // "g012". With "g012/003.agv" the second search finds nothing and returns npos; npos + 1 wraps
    // to 0 and the length again comes to 4.
    const std::size_t slash = path.rfind('/');
    const std::size_t before = path.rfind('/', slash - 1);
    return path.substr(before + 1, slash - before - 1);
}

// Loads the files up front, so that the timed rounds measure conversion and not reading from disk.
std::vector<tessik::test::bytes> read_all(const std::vector<std::string>& paths) {
    std::vector<tessik::test::bytes> files;
    for (const std::string& path : paths) files.push_back(tessik::test::read_file(path));
    return files;
}

// Sums the AGI streams as they were read from the game, before conversion; it serves views as
// well, which arrive in the same list.
std::size_t stream_bytes(const tessik::games::game_reading& reading) {
    std::size_t bytes = 0;
    for (const tessik::games::game_picture& entry : reading.pictures) bytes += entry.stream.size();
    return bytes;
}

// The games folder's games, sorted; none when it is absent.
std::vector<std::string> whole_games() {
    std::vector<std::string> ids;
    // With an error code the iterator of a folder that cannot be opened is simply empty, where the
    // other constructor would throw.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tessik::test::games_folder(), error))
        if (entry.is_directory()) ids.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting keeps the report's lines in the same order
    // from run to run.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessik;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::vector<test::bytes> views = read_all(test::corpus_views());
    if (views.empty()) {
        std::fprintf(stderr, "no views in %s (set TESSIK_VIEWS)\n", test::views_folder().c_str());
        return 1;
    }
    // Filled by one untimed pass over the views, apart from the timed rounds further down.
    std::size_t agi = 0, sci = 0, converted = 0, stopped = 0, too_large = 0, largest = 0;
    for (const test::bytes& view : views) {
        const view_conversion result = convert_view(view);
        // A stopped view adds to neither total, so the size ratio compares the same views on both
        // sides.
        if (result.end == view_ending::stopped) {
            ++stopped;
            continue;
        }
        // A view that is too large still counts in both totals and may be the largest one
        // reported.
        too_large += result.end == view_ending::too_large;
        converted += result.end == view_ending::completed;
        agi += view.size();
        sci += result.size;
        largest = std::max(largest, result.size);
    }
    // Gathers the sizes of every timed conversion. As the exit status depends on it, the compiler
    // cannot drop the timed work as unused.
    std::size_t sink = 0;
    // Every view is timed, the refused ones too, so the average below divides by all the files:
    // 0.5 s over 2000 views prints 250.0 us a view.
    const double view_seconds = fastest(rounds, [&] {
        for (const test::bytes& view : views) sink += convert_view(view).size;
    });
    std::printf("views: %zu files, %zu converted, %zu too large, %zu refused\n", views.size(), converted, too_large, stopped);
    std::printf("sizes: AGI %.2f MB, SCI %.2f MB (patch headers included): %.3f times; largest SCI view %zu bytes\n",
                agi / 1e6, sci / 1e6, static_cast<double>(sci) / static_cast<double>(agi), largest);
    std::printf("time: %.3f s for every view in memory (%.1f us a view)\n", view_seconds, view_seconds * 1e6 / views.size());
    const std::vector<test::bytes> pictures = read_all(test::corpus_pictures());
    // Pictures are optional, unlike views: without them this line is left out and the run goes on.
    if (!pictures.empty()) {
        const double picture_seconds = fastest(rounds, [&] {
            for (const test::bytes& picture : pictures) sink += convert(picture).sci.size();
        });
        std::printf("beside: %.3f s for the literal translation of %zu real pictures\n", picture_seconds, pictures.size());
    }
    // Game by game: a game's views against its pictures' literal translation, both in memory.
    std::map<std::string, std::pair<std::vector<test::bytes>, std::vector<test::bytes>>> games;
    // Views go in the first list and pictures in the second, under the folder name that both
    // corpora share. A game found in only one of them gets an empty other list.
    for (const std::string& path : test::corpus_views()) games[game_of(path)].first.push_back(test::read_file(path));
    for (const std::string& path : test::corpus_pictures()) games[game_of(path)].second.push_back(test::read_file(path));
    int compared = 0, within = 0;
    double worst = 0;
    std::string worst_game;
    for (const auto& entry : games) {
        const std::string& game = entry.first;
        const auto& files = entry.second;  // named, not bound: clang 14 cannot capture a binding
        // A ratio needs both sides, so a game lacking views or pictures is not counted as
        // compared.
        if (files.first.empty() || files.second.empty()) continue;
        const double views_time = fastest(rounds, [&] {
            for (const test::bytes& view : files.first) sink += convert_view(view).size;
        });
        const double pictures_time = fastest(rounds, [&] {
            for (const test::bytes& picture : files.second) sink += convert(picture).sci.size();
        });
        ++compared;
        // Equal times count as within.
        within += views_time <= pictures_time;
        // Strictly greater, so on a tie the first game in the map's name order stays the worst.
        if (views_time / pictures_time > worst) {
            worst = views_time / pictures_time;
            worst_game = game;
        }
    }
    std::printf("corpus games: in %d of %d the views convert in no more time than the pictures' literal translation; "
                "the most, %s: %.2f times\n", within, compared, worst_game.c_str(), worst);
    // The whole games: every view and every picture their directories name.
    for (const std::string& id : whole_games()) {
        const games::found_game game = games::find_game(test::game_folder(id));
        // A folder that does not read as a game is passed over without a message and does not end
        // the run.
        if (!game.files) continue;
        // read_views returns the same type as read_pictures, so the views are found in its member
        // called pictures.
        const games::game_reading views_read = games::read_views(*game.files);
        const games::game_reading pictures_read = games::read_pictures(*game.files);
        const double views_time = fastest(rounds, [&] {
            for (const games::game_picture& view : views_read.pictures) sink += convert_view(view.stream).size;
        });
        const double pictures_time = fastest(rounds, [&] {
            for (const games::game_picture& picture : pictures_read.pictures) sink += convert(picture.stream).sci.size();
        });
        // The last figure is views over pictures: 3.00 ms against 2.00 ms prints 1.50 times, and
        // below 1 the views were faster.
        std::printf("game %-7s %3zu views (%7zu bytes) %.2f ms, %3zu pictures (%7zu bytes) literal %.2f ms: %.2f times\n",
                    id.c_str(), views_read.pictures.size(), stream_bytes(views_read), views_time * 1e3,
                    pictures_read.pictures.size(), stream_bytes(pictures_read), pictures_time * 1e3,
                    views_time / pictures_time);
    }
    // The status is 1 only if the sizes added up to nothing over all the timed rounds.
    return sink == 0 ? 1 : 0;
}
