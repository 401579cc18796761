#include "preview/compare.h"

#include <array>

namespace tessik::preview {

using namespace draw;

namespace {

// AGI white as an SCI colour byte: palette 1, entry 23.
constexpr int sci_white_entry = 0x3F % sci_palette_entries;
constexpr std::uint8_t first_priority_band = 3;
constexpr std::uint8_t agi_untouched_priority = 4;

// The difference map's own colours after the EGA ones: each EGA colour dimmed, then the marker.
constexpr std::uint8_t first_dimmed = ega_colour_count;
constexpr std::uint8_t difference_marker = 2 * ega_colour_count;
constexpr std::uint8_t gap_colour = 8;
constexpr int gap = 4;

enum class screen { visual, priority, control };

// Whether SCI value `shown` at (sci_x, y) is what AGI value `value` maps to, or
// nothing when the mapping says nothing about that pixel on this screen.
std::optional<bool> pixel_matches(screen kind, std::uint8_t value, std::uint8_t shown, int sci_x, int y) {
    switch (kind) {
    case screen::visual:
        return shown == value ||
               (value == agi_initial_visual && shown == dithered(default_sci_palette[sci_white_entry], sci_x, y));
    case screen::priority:
        if (value < first_priority_band) return std::nullopt;
        return shown == value - first_priority_band || (value == agi_untouched_priority && shown == 0);
    case screen::control:
        if (value >= first_priority_band) return std::nullopt;
        return shown == 15 - value;
    }
    return false;
}

const std::uint8_t* sci_screen(screen kind, const sci_screens& sci) {
    return kind == screen::visual     ? sci.visual.data()
           : kind == screen::priority ? sci.priority.data()
                                      : sci.control.data();
}

// The match of one AGI pixel: both of its SCI columns must show the mapped value.
std::optional<bool> agi_pixel_matches(screen kind, const agi_screens& agi, const sci_screens& sci, int x, int y) {
    const std::uint8_t value = (kind == screen::visual ? agi.visual : agi.priority)[y * agi_width + x];
    const std::uint8_t* shown = sci_screen(kind, sci) + y * sci_width + 2 * x;
    const auto left = pixel_matches(kind, value, shown[0], 2 * x, y);
    const auto right = pixel_matches(kind, value, shown[1], 2 * x + 1, y);
    if (!left) return std::nullopt;
    return *left && *right;
}

screen_match compare_screen(screen kind, const agi_screens& agi, const sci_screens& sci) {
    screen_match match;
    for (int y = 0; y < agi_height; ++y)
        for (int x = 0; x < agi_width; ++x)
            if (const auto matches = agi_pixel_matches(kind, agi, sci, x, y)) {
                ++match.compared;
                match.matching += *matches;
            }
    return match;
}

indexed_image difference_map(screen kind, const agi_screens& agi, const sci_screens& sci) {
    indexed_image map = blank_image(sci_width, sci_height, 0);
    const std::uint8_t* shown = sci_screen(kind, sci);
    for (int i = 0; i < sci_width * sci_height; ++i) map.pixels[i] = first_dimmed + shown[i];
    for (int y = 0; y < agi_height; ++y)
        for (int x = 0; x < agi_width; ++x)
            if (agi_pixel_matches(kind, agi, sci, x, y) == false)
                map.pixels[y * sci_width + 2 * x] = map.pixels[y * sci_width + 2 * x + 1] = difference_marker;
    return map;
}

std::vector<rgb> comparison_palette() {
    std::vector<rgb> palette(ega_colours.begin(), ega_colours.end());
    for (const rgb& c : ega_colours)
        palette.push_back({static_cast<std::uint8_t>(c.red / 4 + 0x20), static_cast<std::uint8_t>(c.green / 4 + 0x20),
                           static_cast<std::uint8_t>(c.blue / 4 + 0x20)});
    palette.push_back({0xFF, 0x00, 0x00});
    return palette;
}

}  // namespace

picture_match compare_pictures(const agi_screens& agi, const sci_screens& sci) {
    return {compare_screen(screen::visual, agi, sci), compare_screen(screen::priority, agi, sci),
            compare_screen(screen::control, agi, sci)};
}

indexed_image comparison_image(const agi_screens& agi, const sci_screens& sci) {
    std::vector<indexed_image> rows;
    for (const screen kind : {screen::visual, screen::priority, screen::control}) {
        const std::array<indexed_image, 3> row = {
            agi_screen_image(kind == screen::visual ? agi.visual : agi.priority),
            sci_screen_image(std::span<const std::uint8_t, sci_width * sci_height>(sci_screen(kind, sci),
                                                                                    sci_width * sci_height)),
            difference_map(kind, agi, sci)};
        rows.push_back(side_by_side(row, gap, gap_colour));
    }
    indexed_image whole = stacked(rows, gap, gap_colour);
    whole.palette = comparison_palette();
    return whole;
}

}  // namespace tessik::preview
