// Writes the benchmarks' large stream to a file, for timing the program as a
// whole process. Usage: tessik-make-stream out.agp [megabytes]
#include <cstdio>
#include <cstdlib>

#include "bench/picture_stream.h"
#include "tests/support/corpus.h"

int main(int argc, char** argv) {
    using namespace tessik::bench;
    if (argc < 2) {
        std::fputs("Usage: tessik-make-stream out.agp [megabytes]\n", stderr);
        return 2;
    }
    const std::size_t size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) * 1024 * 1024 : large_stream_size;
    const std::vector<bytes> pictures = load_pictures(tessik::test::corpus_folder());
    if (pictures.empty()) {
        std::fprintf(stderr, "no pictures in %s (set TESSIK_CORPUS)\n", tessik::test::corpus_folder().c_str());
        return 1;
    }
    const bytes stream = large_stream(pictures, size);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(stream.data(), 1, stream.size(), file) != stream.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
