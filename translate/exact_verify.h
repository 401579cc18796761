// The exact conversion's check of a proposal drawn on the SCI model under its
// journal: that it changed no pixel it should not have, and which of the
// pixels the AGI command changed it missed or got wrong.
#pragma once

#include <cstdint>
#include <span>

#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "translate/pixel_set.h"

namespace tessik::exact {

// Adds to `missed` every pixel of the AGI pixels the last AGI command changed
// (both SCI pixels of each) where the SCI screens differ from the AGI
// screens' values, mapped one to one.
void add_misses(const draw::sci_screens& now, const draw::agi_drawing& agi, pixel_set& missed);

// Whether every pixel the model's journal holds outside `changed` has the
// values it had before: the journal's commands wrote nothing they should not have.
bool journal_within(const draw::sci_drawing& model, const pixel_set& changed);

}  // namespace tessik::exact
