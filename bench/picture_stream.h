// The inputs the benchmarks convert: the real pictures, and one large stream
// made of their commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessik::bench {

using bytes = std::vector<std::uint8_t>;

// Every picture of the folder (gNNN/NNN.agp), sorted by path; empty when absent.
std::vector<bytes> load_pictures(const std::string& folder);

// A picture's commands without its end code: the bytes before the end code the
// conversion stops at (all of them when it ends at the end of input). Empty for
// a picture that stops on a code without translation.
bytes commands_of(const bytes& picture);

// The pictures' commands, concatenated and repeated up to `size` bytes (whole
// pictures only), then one end code.
bytes large_stream(const std::vector<bytes>& pictures, std::size_t size);

inline constexpr std::size_t large_stream_size = 40 * 1024 * 1024;

}  // namespace tessik::bench
