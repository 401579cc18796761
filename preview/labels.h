// Text on indexed images: a small built-in 5x7 bitmap font, so the images can
// name their rows and columns without any font file.
#pragma once

#include <string_view>

#include "preview/images.h"

namespace tessik::preview {

inline constexpr int glyph_width = 5, glyph_height = 7;
inline constexpr int glyph_advance = glyph_width + 1;

// Width in pixels of `text` drawn by draw_text.
int text_width(std::string_view text);
// Draws `text` with its top-left corner at (left, top) in palette index `colour`;
// lower-case letters are drawn as capitals, characters the font lacks as '?',
// and what falls outside the image is cut off.
void draw_text(indexed_image& image, int left, int top, std::string_view text, std::uint8_t colour);

}  // namespace tessik::preview
