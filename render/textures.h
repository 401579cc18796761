// The pen and pattern tables both formats draw with: the texture bit sequence,
// where each texture starts in it, and the circle shapes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessik::render {

// The texture sequence repeats every 255 bits.
inline constexpr int texture_period = 255;

// Bit i of the texture sequence (i in 0..254), read from bit 7 of byte 0 onwards.
bool texture_bit(int i);
// Where texture n (0..127) starts in the sequence; 120..127 are reachable only
// through an untested texture byte, and start at 0.
int texture_start(int n);

// The AGI texture generator: one step on an 8-bit state, true when the cell is drawn.
bool agi_texture_step(std::uint8_t& state);

// The AGI circle of size s (0..7): 2s + 1 rows of s + 1 cells, '#' where the pen draws.
std::string_view agi_circle_row(int size, int row);
// The SCI circle of size s: cell k of its 2s + 2 by 2s + 1 box, row by row.
bool sci_circle_cell(int size, int k);

}  // namespace tessik::render
