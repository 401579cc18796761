// PNG files read back with libpng, for tests that check what a user gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessik::test {

struct png_file {
    std::string error;  // empty when the file was read
    int width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<std::uint8_t> palette;  // red, green, blue per entry
    std::vector<std::uint8_t> pixels;   // one byte per pixel, row-major
};

png_file read_png(const std::string& path);

}  // namespace tessik::test
