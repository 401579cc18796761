// How faithfully an SCI picture shows an AGI one: each AGI pixel against the two
// SCI columns it became, under the conversion's own mapping of values.
#pragma once

#include "draw/agi_picture.h"
#include "preview/images.h"
#include "draw/sci_picture.h"

namespace tessik::preview {

struct screen_match {
    long matching = 0;
    long compared = 0;
    double share() const { return compared == 0 ? 1.0 : static_cast<double>(matching) / compared; }
};

// Each screen is judged on the AGI pixels the conversion's mapping says something
// about there. visual: every pixel; colour c shows as c, and white also as what
// the SCI colour byte 0x3F draws. priority: the pixels of AGI priority 3 and up,
// shown as priority p - 3 (the untouched 4 also as SCI's untouched 0). control:
// the pixels of AGI priority 0, 1 and 2, shown as control 15, 14 and 13.
struct picture_match {
    screen_match visual, priority, control;
};

picture_match compare_pictures(const draw::agi_screens& agi, const draw::sci_screens& sci);

// Three rows (visual, priority, control) of three images: the AGI screen widened
// (its priority screen in the last two rows), the SCI screen, and a map where
// matching pixels are dimmed and differing ones bright.
indexed_image comparison_image(const draw::agi_screens& agi, const draw::sci_screens& sci);

}  // namespace tessik::preview
