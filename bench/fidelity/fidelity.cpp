// How faithful the conversion is over a folder of AGI pictures (default: the real
// corpus): each picture converted as tessik converts it (with --exact, as
// tessik --exact does), both drawn, and compared pixel by pixel.
//
//   fidelity [--exact] [FOLDER]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_picture.h"
#include "streams/stop.h"
#include "translate/exact.h"
#include "preview/compare.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace fs = std::filesystem;
using namespace tessik::draw;
using namespace tessik::preview;

namespace {

struct picture_result {
    std::string path;
    picture_match match;
    double worst;  // the lowest share of its three screens
};

void add(screen_match& total, const screen_match& one) {
    total.matching += one.matching;
    total.compared += one.compared;
}

// The exact conversion in memory, kept up to its stop as tessik --exact keeps it.
tessik::conversion_result convert_exact(std::span<const std::uint8_t> picture) {
    tessik::memory_sink sink;
    tessik::conversion_result result;
    {
        tessik::pic_writer out(sink);
        try {
            tessik::convert_picture_exact(picture, out);
        } catch (const tessik::picture_stop& stop) {
            result.stop = stop;
        }
        out.flush();
    }
    result.output = sink.bytes();
    return result;
}

double percent(double share) { return std::floor(share * 10000.0) / 100.0; }

}  // namespace

int main(int argc, char** argv) {
    const bool exact = argc > 1 && std::string(argv[1]) == "--exact";
    const int first_folder = exact ? 2 : 1;
    const std::string folder = argc > first_folder ? argv[first_folder] : tessik::test::corpus_folder();
    const std::vector<std::string> pictures = tessik::test::agp_files(folder);
    if (pictures.empty()) {
        std::fprintf(stderr, "fidelity: no .agp pictures in '%s'\n", folder.c_str());
        return 1;
    }

    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    picture_match total;
    std::vector<picture_result> results;
    int stopped = 0, undrawable = 0;
    for (const std::string& path : pictures) {
        const std::vector<std::uint8_t> picture = tessik::test::read_file(path);
        const tessik::conversion_result converted =
            exact ? convert_exact(picture) : tessik::convert_in_memory(picture);
        stopped += converted.stop.has_value();
        const bool agi_drawn = !draw_agi_picture(picture, *agi);
        const bool sci_drawn = !draw_sci_picture(converted.output, *sci);
        undrawable += !agi_drawn || (!sci_drawn && !converted.stop);
        const picture_match match = compare_pictures(*agi, *sci);
        add(total.visual, match.visual);
        add(total.priority, match.priority);
        add(total.control, match.control);
        const double worst = std::min({match.visual.share(), match.priority.share(), match.control.share()});
        results.push_back({fs::relative(path, folder).string(), match, worst});
    }

    const auto below = [&](double share) {
        return std::count_if(results.begin(), results.end(), [&](const picture_result& r) { return r.worst < share; });
    };
    std::printf("pictures: %zu from %s, %s conversion (%d it stops on, %d not drawable)\n", results.size(),
                folder.c_str(), exact ? "exact" : "default", stopped, undrawable);
    std::printf("matching pixels over all pictures: visual %.2f%%, priority %.2f%%, control %.2f%%\n",
                percent(total.visual.share()), percent(total.priority.share()), percent(total.control.share()));
    std::printf("pictures matching fully on all three screens: %ld\n", below(2.0) - below(1.0));
    std::printf("pictures below 99%%: %ld, below 90%%: %ld, below 50%%: %ld (a picture counts by its worst screen)\n",
                below(0.99), below(0.90), below(0.50));
    std::stable_sort(results.begin(), results.end(),
                     [](const picture_result& a, const picture_result& b) { return a.worst < b.worst; });
    std::printf("the five worst:\n");
    for (std::size_t i = 0; i < results.size() && i < 5; ++i) {
        const picture_match& m = results[i].match;
        std::printf("  %s: visual %.2f%%, priority %.2f%%, control %.2f%%\n", results[i].path.c_str(),
                    percent(m.visual.share()), percent(m.priority.share()), percent(m.control.share()));
    }
    return 0;
}
