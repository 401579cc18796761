// Whether an SCI picture draws exactly what an AGI picture draws, each AGI
// pixel as two SCI pixels with its values mapped as the exact conversion maps
// them, on all three screens, by one interpreter's rules or by both. For the
// exact conversion's tests and its fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/sci_picture.h"

namespace tessik::test {

struct comparison {
    int differing = 0;  // SCI pixels that differ; -1 when the SCI picture could not be drawn
    std::string first;  // where the first differs, or why it could not be drawn
};

// Rows below the AGI picture must show the prologue's black. Sierra's
// interpreter loads no file past sci::largest_loadable_file (tessik reports
// such outputs): its rules are then checked on the commands alone.
comparison compare_exact_by(const std::vector<std::uint8_t>& agi_picture, const std::vector<std::uint8_t>& sci_picture,
                            draw::sci_interpreter rules);

// By ScummVM's rules, then (where those are exact) by Sierra's.
comparison compare_exact(const std::vector<std::uint8_t>& agi_picture, const std::vector<std::uint8_t>& sci_picture);

}  // namespace tessik::test
