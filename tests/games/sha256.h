// SHA-256, for checking pictures against the published digests of real games.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tessik::test {

// The digest as 64 lower-case hexadecimal digits.
std::string sha256(std::span<const std::uint8_t> data);

}  // namespace tessik::test
