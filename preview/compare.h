// How faithfully an SCI picture shows an AGI one: every AGI pixel against the
// two SCI columns it became, on every screen, under the conversion's mapping of
// values.
#pragma once

#include <string>
#include <vector>

#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "preview/images.h"

namespace tessik::preview {

// What an AGI pixel should show on the SCI screens, by the rules of
// translate/value_mapping.h:
// - conversion, what the default conversion's codes are meant to give
//   (conversion_values), its white also as the grey of colour byte 0x3F, and
//   the untouched priority 4 also as SCI's untouched priority 0;
// - exact, the exact conversion's one-to-one mapping (exact_values).
enum class value_mapping { conversion, exact };

// The comparison images' colours after the EGA ones: each EGA colour faded,
// the marker of a differing pixel, the background of the labels.
inline constexpr std::uint8_t first_faded = ega_colour_count;
inline constexpr std::uint8_t difference_marker = 2 * ega_colour_count;
inline constexpr std::uint8_t comparison_background = difference_marker + 1;
std::vector<rgb> comparison_palette();

enum class screen_kind { visual, priority, control };
inline constexpr screen_kind every_screen[] = {screen_kind::visual, screen_kind::priority, screen_kind::control};
const char* screen_name(screen_kind kind);

struct screen_match {
    long matching = 0;
    long compared = 0;  // every AGI pixel: 160 x 168
    double share() const { return compared == 0 ? 1.0 : static_cast<double>(matching) / compared; }
};

// An AGI pixel matches on a screen when both of its SCI columns, 2x and 2x + 1,
// show the mapped value there.
struct picture_match {
    screen_match visual, priority, control;
    const screen_match& of(screen_kind kind) const;
    // Adds another picture's counts, for totals over many pictures.
    picture_match& operator+=(const picture_match& other);
    // The lowest share of the three screens.
    double worst() const;
};

picture_match compare_pictures(const draw::agi_screens& agi, const draw::sci_screens& sci, value_mapping how);

// "97.31%": the share in percent, rounded down so that a picture with one
// differing pixel never shows 100.00%.
std::string percentage(double share);

// The SCI screen with each pixel that shows the mapped AGI value faded, and each
// one that does not in bright red. The rows below the AGI picture are not judged
// and show faded.
indexed_image difference_map(screen_kind kind, const draw::agi_screens& agi, const draw::sci_screens& sci,
                             value_mapping how);

// Where the comparison image holds the cell of screen row `row` (0 visual, 1
// priority, 2 control) and column `column` (0 AGI, 1 SCI, 2 difference map).
struct image_cell {
    int left, top;
};
image_cell comparison_cell(int row, int column);

// One labelled image: a row per screen (visual, priority, control; each with its
// share of matching pixels), a column each for the AGI screen (widened; its
// control cell is empty, AGI having no control screen), the SCI screen drawn by
// `rules` and the difference map, and a legend.
indexed_image comparison_image(const draw::agi_screens& agi, const draw::sci_screens& sci, value_mapping how,
                               draw::sci_interpreter rules);

}  // namespace tessik::preview
