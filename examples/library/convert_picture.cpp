// One AGI picture into an SCI picture with tessik's library, as tessik does:
//   convert_picture [--exact] in.agp out.sci
// What a stop leaves (the commands before it) is written too; the status is
// then 1, with the reason on standard error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <tessik/convert.h>

int main(int argc, char** argv) {
    const bool exact = argc == 4 && std::strcmp(argv[1], "--exact") == 0;
    if (argc != (exact ? 4 : 3)) {
        std::fputs("usage: convert_picture [--exact] in.agp out.sci\n", stderr);
        return 2;
    }
    const char* input = argv[exact ? 2 : 1];
    const char* output = argv[exact ? 3 : 2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "convert_picture: cannot open %s\n", input);
        return 1;
    }
    const std::vector<std::uint8_t> agi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const tessik::picture_conversion conversion = tessik::convert(agi, exact ? tessik::mode::exact : tessik::mode::literal);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(conversion.sci.data()), static_cast<std::streamsize>(conversion.sci.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "convert_picture: cannot write %s\n", output);
        return 1;
    }
    if (conversion.end == tessik::ending::completed) return 0;
    std::fprintf(stderr, "convert_picture: %s: %s\n", input, tessik::describe(conversion).c_str());
    return 1;
}
