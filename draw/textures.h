// The tables both formats plot pens and patterns with: the texture bit sequence,
// where each texture starts in it, and the circle shapes.
#pragma once

#include <cstdint>

namespace tessik::draw {

// The texture sequence repeats every 255 bits.
inline constexpr int texture_period = 255;

// Bit i (0..254) of the texture sequence.
bool texture_bit(int i);
// Where SCI texture n (0..127) starts in the sequence.
int texture_start(int n);

// One step of the AGI texture generator on its 8-bit state; true when the cell is drawn.
bool agi_texture_step(std::uint8_t& state);

// Whether cell `column` of row `row` of the AGI circle of size s (s + 1 columns, 2s + 1 rows) is drawn.
bool agi_circle_cell(int size, int row, int column);
// Whether cell k of the SCI circle of size s (its 2s + 2 by 2s + 1 box read row by row) is drawn.
bool sci_circle_cell(int size, int k);

}  // namespace tessik::draw
