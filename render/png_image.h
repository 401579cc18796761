// Writing indexed images as 8-bit palette PNG files.
#pragma once

#include <optional>
#include <string>

#include "render/images.h"

namespace tessik::render {

// Writes `image` to `path`; returns what went wrong, or nothing.
std::optional<std::string> write_png(const std::string& path, const indexed_image& image);

}  // namespace tessik::render
