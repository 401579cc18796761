// Fill proposals for the exact conversion: an AGI fill as the SCI
// interpreter's own fill, and, where visual drawing is off, the same fill
// walled in so that it does not leak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "translate/pixel_set.h"

namespace tessik::exact {

// The fill at the doubled seeds whose AGI fill changed a pixel: at the
// others the AGI fill found its seed closed (often filled by a seed before
// it), and an SCI fill there would at best do nothing too.
std::vector<std::uint8_t> fill_proposal(const draw::agi_command& command);

// No fewer bytes than walled_fill_proposal takes when not empty.
std::size_t least_walled_fill_bytes(const draw::agi_command& command);

// A fill with visual drawing off, walled in, for the SCI screens `screens`
// with SCI priority `priority` and control `control` selected. SCI keys such
// a fill on priority 0 (or, for a control value, on control 0), which AGI's
// untouched priority shares with the pixels of the control bands (or of the
// priority bands), so the fill leaks through them. Their pixels next to the
// area get a band value first and it is taken back after the fill: the wall
// drawn, the fill, the wall undrawn, the colours selected again for the
// mends. Empty where nothing would leak. `wall` is scratch space.
std::vector<std::uint8_t> walled_fill_proposal(const draw::agi_command& command, const pixel_set& changed,
                                               const draw::sci_screens& screens, std::uint8_t priority,
                                               std::uint8_t control, pixel_set& wall);

}  // namespace tessik::exact
