// The operands of SCI picture commands read back: an absolute point (three
// bytes), a short step (one) and a medium step (two). The SCI drawing reads
// them as the interpreter does; the exact conversion's writer reads back what
// it wrote, to join commands.
#pragma once

#include <cstdint>

namespace tessik::sci {

// P X Y: x's high nibble in P's high one, y's in its low one.
inline void read_absolute(std::uint8_t prefix, std::uint8_t low_x, std::uint8_t low_y, int& x, int& y) {
    x = ((prefix & 0xF0) << 4) | low_x;
    y = ((prefix & 0x0F) << 8) | low_y;
}

// Both distances sign and magnitude: bits 6..4 and 7 for x, bits 2..0 and 3 for y.
inline void add_short_step(std::uint8_t step, int& x, int& y) {
    x += (step & 0x80) ? -((step >> 4) & 7) : (step >> 4) & 7;
    y += (step & 0x08) ? -(step & 7) : step & 7;
}

// y sign and magnitude in the first byte, x two's complement in the second.
inline void add_medium_step(std::uint8_t first, std::uint8_t second, int& x, int& y) {
    y += (first & 0x80) ? -(first & 0x7F) : first;
    x += static_cast<std::int8_t>(second);
}

}  // namespace tessik::sci
