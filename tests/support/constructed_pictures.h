// Pictures built to be hard for the exact conversion: each command changes
// pixels far apart, or many pixels, or pixels that earlier commands drew, so
// that its cost or its output is largest. The benchmarks time them; the tests
// check that they still convert exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessik::test {

struct constructed_picture {
    std::string name;
    std::vector<std::uint8_t> bytes;  // a whole AGI picture, end code included
};

// The largest AGI picture tessik --exact reads.
inline constexpr std::size_t largest_exact_input = 64 * 1024;

// Every constructed picture, the largest of each kind at most largest_exact_input bytes.
std::vector<constructed_picture> constructed_pictures();

}  // namespace tessik::test
