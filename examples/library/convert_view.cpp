// One AGI view into an SCI0 view patch file with tessik's library, as
// tessik-view does:
//   convert_view [--early] in.agv view.NNN
// A view that is refused writes nothing; the status is then 1, with the
// reason on standard error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <tessik/view.h>

int main(int argc, char** argv) {
    const bool early = argc == 4 && std::strcmp(argv[1], "--early") == 0;
    if (argc != (early ? 4 : 3)) {
        std::fputs("usage: convert_view [--early] in.agv view.NNN\n", stderr);
        return 2;
    }
    const char* input = argv[early ? 2 : 1];
    const char* output = argv[early ? 3 : 2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "convert_view: cannot open %s\n", input);
        return 1;
    }
    const std::vector<std::uint8_t> agi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const tessik::view_conversion conversion = tessik::convert_view(agi, tessik::view_options{.early = early});
    if (conversion.end != tessik::view_ending::completed) {
        std::fprintf(stderr, "convert_view: %s: %s\n", input, tessik::describe(conversion).c_str());
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(conversion.sci.data()), static_cast<std::streamsize>(conversion.sci.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "convert_view: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
