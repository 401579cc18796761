// The code bytes of both picture formats, each named once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessik {

// Every byte of 0xF0 or more at a tested position is a code; below it, an operand.
inline constexpr int first_code = 0xF0;

namespace agi {
inline constexpr std::uint8_t visual_colour = 0xF0;
inline constexpr std::uint8_t visual_off = 0xF1;
inline constexpr std::uint8_t priority_colour = 0xF2;
inline constexpr std::uint8_t priority_off = 0xF3;
inline constexpr std::uint8_t corner_run_y_first = 0xF4;
inline constexpr std::uint8_t corner_run_x_first = 0xF5;
inline constexpr std::uint8_t absolute_line_run = 0xF6;
inline constexpr std::uint8_t relative_line_run = 0xF7;
inline constexpr std::uint8_t fill = 0xF8;
inline constexpr std::uint8_t pen = 0xF9;
inline constexpr std::uint8_t pen_plot = 0xFA;
inline constexpr std::uint8_t end = 0xFF;

// Pen byte: bits 2..0 the size, bit 4 a rectangle (else a circle), bit 5 a texture.
inline constexpr std::uint8_t pen_size_mask = 0x07;
inline constexpr std::uint8_t pen_rectangle = 0x10;
inline constexpr std::uint8_t pen_textured = 0x20;
}  // namespace agi

namespace sci {
inline constexpr std::uint8_t visual_colour = 0xF0;
inline constexpr std::uint8_t visual_off = 0xF1;
inline constexpr std::uint8_t priority_colour = 0xF2;
inline constexpr std::uint8_t priority_off = 0xF3;
inline constexpr std::uint8_t short_patterns = 0xF4;
inline constexpr std::uint8_t medium_lines = 0xF5;
inline constexpr std::uint8_t long_lines = 0xF6;
inline constexpr std::uint8_t short_lines = 0xF7;
inline constexpr std::uint8_t fill = 0xF8;
inline constexpr std::uint8_t pattern = 0xF9;
inline constexpr std::uint8_t absolute_patterns = 0xFA;
inline constexpr std::uint8_t control_colour = 0xFB;
inline constexpr std::uint8_t control_off = 0xFC;
inline constexpr std::uint8_t medium_patterns = 0xFD;
inline constexpr std::uint8_t extended = 0xFE;
inline constexpr std::uint8_t end = 0xFF;

// Pattern byte: the same layout as the AGI pen byte.
inline constexpr std::uint8_t pattern_size_mask = 0x07;
inline constexpr std::uint8_t pattern_rectangle = 0x10;
inline constexpr std::uint8_t pattern_textured = 0x20;

// The largest picture file, header included, that Sierra's SCI0 interpreter
// loads (it hangs on a larger one); an SCI resource holds at most 65,535 bytes.
inline constexpr std::size_t largest_loadable_file = 65520;

// The file header that precedes the command stream.
inline constexpr std::uint8_t header[] = {0x81, 0x00};

// Every picture starts by blacking out the rows below the 168 AGI rows: visual
// colour 0, a long line across row 168 (columns 0 to 319), a fill at (0, 169).
inline constexpr std::uint8_t prologue[] = {0xF0, 0x00, 0xF6, 0x00, 0x00, 0xA8, 0x10,
                                            0x3F, 0xA8, 0xF8, 0x00, 0x00, 0xA9};
}  // namespace sci

}  // namespace tessik
