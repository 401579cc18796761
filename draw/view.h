// Drawing views as the interpreters do: every cel of every loop as pixels, with
// the rectangle it covers for an object at (0, 0), so that an AGI view and the
// SCI view converted from it can be compared cel by cel, placement included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "streams/sci_view.h"

namespace tessik::draw {

inline constexpr std::uint8_t see_through = 0xFF;  // a pixel the cel does not draw

struct drawn_cel {
    int left = 0;  // the rectangle covered: columns left .. left+width-1
    int top = 0;   // rows top .. top+height-1
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width x height colours, see_through where nothing is drawn
};
using drawn_loop = std::vector<drawn_cel>;
using drawn_view = std::vector<drawn_loop>;

// The most pixels a view's cels may hold to be drawn. The real views hold at
// most a few hundred thousand; a hostile AGI view of 1,284 bytes can name
// 65,025 cels of 255 x 255, over 4 GB once drawn, and an SCI view of a few
// dozen bytes one cel of 65,535 x 65,535.
inline constexpr std::size_t most_pixels_drawn = std::size_t{16} << 20;
// And the most cels: as many as an AGI view can hold (255 loops of 255), so
// as many as tessik writes; an SCI view's loops may all name one loop of
// 65,535 cels.
inline constexpr std::size_t most_cels_drawn = 255 * 255;
inline constexpr view_limits most_drawn{most_pixels_drawn, most_cels_drawn};

// An AGI view as ScummVM's AGI engine draws it: left column at x, bottom row
// at y, mirrored cels flipped in their own box. Throws agi::view_stop, or
// std::runtime_error for cels of more than most_pixels_drawn pixels.
drawn_view draw_agi_view(std::span<const std::uint8_t> view);

// A view patch file as an SCI0 interpreter draws it: centred on x, the last
// row at y + dy (late) or one row higher (early), mirrored loops flipped about
// x with dx negated. Throws std::runtime_error for what the reading refuses,
// and for a view past most_drawn.
drawn_view draw_sci_view(std::span<const std::uint8_t> patch, sci::reading how, bool early);

// How one AGI cel and the SCI cel in its place compare.
struct cel_comparison {
    std::size_t loop = 0, cel = 0;
    bool present = true;     // the SCI view has the cel
    std::size_t judged = 0;    // SCI pixels of the AGI cel's rectangle: two per AGI pixel, transparent ones too
    std::size_t matching = 0;  // of those, the ones the SCI cel shows alike (drawn alike, or not drawn)
    std::size_t stray = 0;     // pixels the SCI cel draws outside the AGI cel's rectangle
    bool same_place = false;   // the SCI rectangle is the AGI one
    bool holds = false;        // the SCI rectangle holds the AGI one (larger, by what it does not draw)
    std::string difference;    // the first pixel or place that differs; empty when the cels draw alike
    bool alike() const { return difference.empty(); }
};

struct view_comparison {
    std::size_t cels = 0;          // AGI cels compared
    std::size_t differing = 0;     // cels whose pixels or places differ (and a differing loop count)
    std::size_t grown = 0;         // cels alike but whose SCI rectangle is larger, by see-through pixels only
    std::string first_difference;  // "loop 1 cel 0: ..." for the first differing cel (or loop count)
    std::vector<cel_comparison> each;  // every AGI cel in order
};

// Compares an AGI drawing with an SCI one drawn at twice its x: each AGI pixel
// must be the two SCI pixels at 2x and 2x + 1, and nothing else drawn.
view_comparison compare_views(const drawn_view& agi, const drawn_view& sci);
// One cel's comparison.
cel_comparison compare_cels(const drawn_cel& agi, const drawn_cel& sci);

}  // namespace tessik::draw
