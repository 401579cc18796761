// How AGI values become SCI values. AGI has one priority screen; SCI splits it
// into a control band (AGI priorities 0 to 2, the walls and triggers) and a
// priority band (AGI priorities 3 and up, renumbered from 0). The default
// conversion writes codes by this rule (colour_codes.h); the exact conversion
// draws each AGI pixel's values one to one on the three SCI screens; the
// preview judges SCI screens by either.
#pragma once

#include <cstdint>

namespace tessik::agi_to_sci {

inline constexpr std::uint8_t agi_white = 0x0F;
// AGI white as the default conversion's SCI colour byte: palette 1, entry 23.
inline constexpr std::uint8_t sci_white = 0x3F;
// AGI white as the exact conversion's colour byte: palette 0, entry 31, solid white.
inline constexpr std::uint8_t exact_white = 0x1F;
// AGI priorities below this go to the SCI control band.
inline constexpr std::uint8_t first_priority_band = 3;
// The priority AGI's screen starts with, which nothing has drawn.
inline constexpr std::uint8_t agi_untouched_priority = 4;
// SCI's untouched priority and control value.
inline constexpr std::uint8_t sci_untouched = 0;
inline constexpr std::uint8_t highest_control = 15;

inline constexpr bool in_control_band(std::uint8_t priority) { return priority < first_priority_band; }

// The SCI control value of an AGI priority below first_priority_band: 0, 1, 2
// become 15, 14, 13 (and the exact conversion's 3 becomes 12).
inline constexpr std::uint8_t control_of(std::uint8_t priority) {
    return static_cast<std::uint8_t>(highest_control - priority);
}
// The SCI priority of an AGI priority in the priority band, renumbered from 0.
inline constexpr std::uint8_t priority_of(std::uint8_t priority) {
    return static_cast<std::uint8_t>(priority - first_priority_band);
}

// The default conversion's colour byte for the byte of an AGI colour code.
inline constexpr std::uint8_t sci_colour_of(std::uint8_t colour) {
    return colour == agi_white ? sci_white : static_cast<std::uint8_t>(colour & 0x0F);
}

// What the SCI screens show for one AGI pixel.
struct sci_values {
    std::uint8_t visual, priority, control;
};

// The default conversion's values for an AGI pixel of colour `visual` and
// priority `priority` (0 to 15): priorities 0, 1, 2 as control 15, 14, 13 with
// SCI's untouched priority; 3 and up as priority p - 3 with control 0. (Its
// white is the colour byte sci_white, a dither the preview judges itself.)
inline constexpr sci_values conversion_values(std::uint8_t visual, std::uint8_t priority) {
    if (in_control_band(priority)) return {visual, sci_untouched, control_of(priority)};
    return {visual, priority_of(priority), sci_untouched};
}

// The exact conversion's one-to-one values: priorities 5 to 15 are SCI
// priorities 2 to 12; 4, AGI's untouched value, is SCI's untouched state; 0 to
// 3 are the control values 15 to 12.
inline constexpr sci_values exact_values(std::uint8_t visual, std::uint8_t priority) {
    if (priority > agi_untouched_priority) return {visual, priority_of(priority), sci_untouched};
    if (priority == agi_untouched_priority) return {visual, sci_untouched, sci_untouched};
    return {visual, sci_untouched, control_of(priority)};
}

}  // namespace tessik::agi_to_sci
