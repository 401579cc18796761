// Pen plot proposals for the exact conversion: a solid AGI pen's plots as SCI
// patterns. A rectangle pen's doubled box is the SCI rectangle of its size;
// a circle's doubled shape is no SCI circle (SCI circles are an odd number of
// pixels wide on most rows), so it is covered by a few SCI patterns that lie
// inside it, each placed the same way in every plot: a pattern costs a step
// or two per plot where chains through its pixels cost a byte a row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "draw/agi_picture.h"

namespace tessik::exact {

struct plot_patterns {
    std::vector<std::uint8_t> commands;  // empty: none of the plots can be drawn so
    std::uint8_t pattern;                // the pattern selected after them
};

// Proposals for the plots of one command with a solid pen, the first with the
// largest pattern of the pen's cover only, each next with one more: the
// caller draws each and keeps what is smallest with its mends. Plots whose
// box comes within a column of the right edge (where ScummVM and Sierra's
// interpreter place a pattern differently, and AGI's box can pass the last
// column) get no pattern: the mends draw them. None for a textured pen.
// `selected`: the pattern the output has selected before them.
std::vector<plot_patterns> plot_proposals(std::span<const draw::agi_point> plots, std::uint8_t pen,
                                          std::uint8_t selected);

}  // namespace tessik::exact
