// The exact conversion measured: its time over every real picture in memory
// beside the default conversion's, the sizes of its outputs, and its time and
// output size on the constructed pictures that are hardest for it.
// Usage: tessik-exact-measure [rounds]   (default 3; the fastest round is kept)
//        tessik-exact-measure --write FOLDER   (writes the constructed pictures there, N.agp, and
//                                               prints their names, N first: for timing them as processes)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "translate/convert_picture.h"
#include "bench/fastest.h"
#include "bench/picture_stream.h"
#include "streams/codes.h"
#include "tests/support/constructed_pictures.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "translate/exact.h"

namespace tessik::bench {
namespace {

using tessik::bench::fastest;

// The four real pictures that stop: their output up to the stop counts.
std::size_t convert_exact(const bytes& picture) { return convert_exact_in_memory(picture).output.size(); }

}  // namespace
}  // namespace tessik::bench

int main(int argc, char** argv) {
    using namespace tessik;
    using namespace tessik::bench;
    if (argc > 2 && std::string(argv[1]) == "--write") {
        int n = 0;
        for (const test::constructed_picture& c : test::constructed_pictures()) {
            test::write_file(std::string(argv[2]) + "/" + std::to_string(n) + ".agp", c.bytes);
            std::printf("%d %s\n", n++, c.name.c_str());
        }
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::vector<std::string> paths = test::agp_files(test::corpus_folder());
    std::vector<bytes> pictures;
    for (const std::string& path : paths) pictures.push_back(test::read_file(path));
    if (pictures.empty()) {
        std::fprintf(stderr, "no pictures in %s (set TESSIK_CORPUS)\n", test::corpus_folder().c_str());
        return 1;
    }

    std::vector<std::size_t> default_sizes(pictures.size()), exact_sizes(pictures.size());
    const double default_time = fastest(rounds, [&] {
        for (std::size_t i = 0; i < pictures.size(); ++i) default_sizes[i] = convert_in_memory(pictures[i]).output.size();
    });
    const double exact_time = fastest(rounds, [&] {
        for (std::size_t i = 0; i < pictures.size(); ++i) exact_sizes[i] = convert_exact(pictures[i]);
    });

    std::size_t default_total = 0, exact_total = 0, larger = 0, oversize = 0, largest = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        default_total += default_sizes[i];
        exact_total += exact_sizes[i];
        larger += exact_sizes[i] > default_sizes[i];
        oversize += exact_sizes[i] + 1 > sci::largest_loadable_file;  // with its end code
        if (exact_sizes[i] > exact_sizes[largest]) largest = i;
    }
    std::vector<std::size_t> sorted = exact_sizes;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> sorted_default = default_sizes;
    std::sort(sorted_default.begin(), sorted_default.end());

    std::printf("exact conversion of %zu real pictures in memory (fastest of %d rounds):\n", pictures.size(), rounds);
    std::printf("  default %.1f ms, --exact %.1f ms: ratio %.1fx\n", default_time * 1000, exact_time * 1000,
                exact_time / default_time);
    std::printf("  sizes: --exact %.2f MB in all (default %.2f MB), median %zu bytes (default %zu)\n", exact_total / 1e6,
                default_total / 1e6, sorted[sorted.size() / 2], sorted_default[sorted_default.size() / 2]);
    std::printf("  largest: --exact %zu bytes (%s), default %zu\n", exact_sizes[largest], paths[largest].c_str(),
                sorted_default.back());
    std::printf("  larger than their default conversion: %zu; over %zu bytes: %zu\n", larger,
                sci::largest_loadable_file, oversize);
    std::printf("constructed pictures, --exact in memory (fastest of %d rounds):\n", rounds);
    for (const test::constructed_picture& c : test::constructed_pictures()) {
        std::size_t out = 0;
        const double took = fastest(rounds, [&] { out = convert_exact(c.bytes); });
        std::printf("  %-30s %6zu bytes in: %.3f s, %8zu bytes out\n", c.name.c_str(), c.bytes.size(), took, out);
    }
    return 0;
}
