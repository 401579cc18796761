// How faithful the conversion is over a folder of AGI pictures (default: the real
// corpus): each picture converted as tessik converts it (with --exact, as
// tessik --exact does), both drawn (the SCI picture by ScummVM's rules and by
// Sierra's original interpreter's), and compared pixel by pixel on every screen
// under the conversion's mapping of values.
//
//   fidelity [--exact] [FOLDER]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "translate/convert_picture.h"
#include "preview/compare.h"
#include "streams/stop.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "translate/exact.h"

namespace fs = std::filesystem;
using namespace tessik::draw;
using namespace tessik::preview;

namespace {

// Order matters here: main uses one index for the drawing rules, the result they fill and the name
// printed for them, so a new entry needs its name at the same place in the array below.
constexpr sci_interpreter interpreters[] = {sci_interpreter::scummvm, sci_interpreter::original};
const char* const interpreter_names[] = {"ScummVM", "Sierra's interpreter"};

// One picture's comparison under one interpreter; the path is relative to the measured folder, as
// the report prints it.
struct picture_result {
    std::string path;
    picture_match match;
};

// Everything measured under one interpreter's drawing.
struct interpreter_result {
    // Summed with += over every picture, stopped and undrawable ones included, so it is complete
    // only once main's loop has ended.
    picture_match total;
    std::vector<picture_result> pictures;
    int undrawable = 0;  // SCI pictures that do not draw to their end, though converted whole
};

void print(const interpreter_result& result, const char* name) {
    // Counts strictly below the share, so with 1.0 a picture is left out only when its worst
    // screen matches fully.
    const auto below = [&](double share) {
        return std::count_if(result.pictures.begin(), result.pictures.end(),
                             [&](const picture_result& r) { return r.match.worst() < share; });
    };
    const picture_match& t = result.total;
    std::printf("%s (%d converted whole but not drawable to their end):\n", name, result.undrawable);
    std::printf("  matching pixels over all pictures: visual %s, priority %s, control %s\n",
                percentage(t.visual.share()).c_str(), percentage(t.priority.share()).c_str(),
                percentage(t.control.share()).c_str());
    std::printf("  pictures matching fully on all three screens: %ld\n", result.pictures.size() - below(1.0));
    // The three counts overlap: a picture whose worst screen matches 45% is in all of them, one at
    // 95% only in the first.
    std::printf("  pictures below 99%%: %ld, below 90%%: %ld, below 50%%: %ld (a picture counts by its worst screen)\n",
                below(0.99), below(0.90), below(0.50));
    std::vector<picture_result> worst = result.pictures;
    // Sorts a copy, worst first. Being stable, it leaves pictures with equal shares in the order
    // they were measured.
    std::stable_sort(worst.begin(), worst.end(),
                     [](const picture_result& a, const picture_result& b) { return a.match.worst() < b.match.worst(); });
    // After the sort the front is the lowest share, so a front of 1.0 means no picture falls
    // short. The text is an argument and not the format, so its % stays single.
    std::printf("  the five worst%s\n", worst.empty() || worst.front().match.worst() == 1.0 ? ": none below 100%" : ":");
    // Ends at the first full match, since all after it match fully too: with three imperfect
    // pictures it prints three lines.
    for (std::size_t i = 0; i < worst.size() && i < 5 && worst[i].match.worst() < 1.0; ++i) {
        const picture_match& m = worst[i].match;
        std::printf("    %s: visual %s, priority %s, control %s\n", worst[i].path.c_str(),
                    percentage(m.visual.share()).c_str(), percentage(m.priority.share()).c_str(),
                    percentage(m.control.share()).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The option counts only as the first argument; anywhere later it is ignored and the default
    // conversion is measured.
    const bool exact = argc > 1 && std::string(argv[1]) == "--exact";
    const int first_folder = exact ? 2 : 1;
    const std::string folder = argc > first_folder ? argv[first_folder] : tessik::test::corpus_folder();
    const std::vector<std::string> pictures = tessik::test::agp_files(folder);
    if (pictures.empty()) {
        std::fprintf(stderr, "fidelity: no .agp pictures in '%s'\n", folder.c_str());
        return 1;
    }
    // Must follow the same flag as the choice of conversion below, or the output would be judged
    // by the other conversion's values.
    const value_mapping mapping = exact ? value_mapping::exact : value_mapping::conversion;

    // One pair of screens serves the whole run. draw_agi_picture assigns its screens whole, so
    // nothing of the previous picture remains in them.
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    interpreter_result results[std::size(interpreters)];
    int stopped = 0, agi_undrawable = 0;
    for (const std::string& path : pictures) {
        const std::vector<std::uint8_t> picture = tessik::test::read_file(path);
        const tessik::conversion_result converted =
            exact ? tessik::convert_exact_in_memory(picture) : tessik::convert_in_memory(picture);
        stopped += converted.stop.has_value();
        // Drawn once and compared under both interpreters. Data cut short returns an error, but
        // the screens still hold what was drawn before it.
        agi_undrawable += draw_agi_picture(picture, *agi).has_value();
        for (std::size_t i = 0; i < std::size(interpreters); ++i) {
            const bool sci_drawn = !draw_sci_picture(converted.output, *sci, interpreters[i]);
            // A drawing that fails after a stopped conversion is not counted, as that output was
            // never whole. The comparison below runs either way, so a failed drawing still weighs
            // on the shares.
            results[i].undrawable += !sci_drawn && !converted.stop;
            const picture_match match = compare_pictures(*agi, *sci, mapping);
            results[i].total += match;
            results[i].pictures.push_back({fs::relative(path, folder).string(), match});
        }
    }

    std::printf("pictures: %zu from %s, %s conversion judged by its mapping (%d it stops on, %d AGI not drawable)\n",
                pictures.size(), folder.c_str(), exact ? "exact" : "default", stopped, agi_undrawable);
    for (std::size_t i = 0; i < std::size(interpreters); ++i) print(results[i], interpreter_names[i]);
    return 0;
}
