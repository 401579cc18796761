// Writing indexed images as 8-bit palette PNG files.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <cstdint>
#include <vector>

#include "preview/images.h"

namespace tessik::preview {

// Writes `image` to `path`; returns what went wrong, or nothing.
std::optional<std::string> write_png(const std::string& path, const indexed_image& image);
// The PNG file of `image`, in memory, into `bytes`; returns what went wrong, or nothing.
std::optional<std::string> png_bytes(const indexed_image& image, std::vector<std::uint8_t>& bytes);
// Writes `image` to an open file, such as standard output, and flushes it; the file stays open.
std::optional<std::string> write_png(std::FILE* file, const indexed_image& image);

}  // namespace tessik::preview
