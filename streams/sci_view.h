// The SCI0 view resource: writing a view patch file in the layout Sierra's own
// SCI0 interpreter reads (8-byte cel headers, every run ended at its row's end,
// identical cels stored once), and reading one back as that interpreter or as
// ScummVM reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "streams/view_runs.h"

namespace tessik::sci {

inline constexpr std::uint8_t view_patch_type = 0x80;  // resource type 0 (view), with the bit Sierra's interpreter needs
inline constexpr std::size_t patch_header_size = 2;     // the type, then the count of bytes to skip (0)
inline constexpr std::size_t view_header_size = 8;      // loop count, mirror mask, version, palette offset
inline constexpr std::size_t loop_header_size = 4;      // cel count, two unused bytes
inline constexpr std::size_t cel_header_size = 8;       // width, height, dx, dy, clear key, and a 0 byte
inline constexpr std::size_t scummvm_cel_header_size = 7;  // ScummVM reads runs from the eighth byte on
inline constexpr int longest_run = 15;                  // count in the high nibble, colour in the low one
inline constexpr std::size_t largest_offset = 0xFFFF;   // offsets are 16-bit
// Sierra's interpreter counts a row of a cel wider than this in a byte: a run
// ending at column width - 256 ends the row there.
inline constexpr int widest_byte_row = 255;

struct view_cel {
    int width = 0;
    int height = 0;
    int dx = 0;  // a signed byte
    int dy = 0;  // read unsigned by ScummVM, signed by editors: 0..127 reads alike
    std::uint8_t clear_key = 0;
    cel_runs runs;  // each row's runs, covering it exactly
};

// The transparent columns to add on each side of `cel` so that no run need end
// at column width - 256 (0 for cels up to 255 wide, and for most wider ones).
int row_end_padding(const view_cel& cel);
// `cel` with `columns` transparent columns on each side; it draws the same pixels in the same place.
view_cel padded(const view_cel& cel, int columns);

// A patch file holding `loops`, each a list of indices into `cels`; identical
// cels share one copy of their data. Each cel's width must leave no run ending
// at column width - 256 (see row_end_padding). A file larger than 16-bit
// offsets reach holds wrong offsets: its size is all the caller may use.
std::vector<std::uint8_t> write_view(const std::vector<std::vector<std::size_t>>& loops, const std::vector<view_cel>& cels);

// How the cel data is read back.
enum class reading {
    sierra,   // Sierra's SCIV 0.000.685: 8-byte cel headers, rows ended by their own runs
    scummvm,  // ScummVM: 7-byte cel headers, runs flow across rows
};

struct read_cel {
    int width = 0;
    int height = 0;
    int dx = 0;
    int dy = 0;
    std::uint8_t clear_key = 0;
    bool flipped = false;  // Sierra's interpreter: a non-zero eighth header byte flips the cel in its box
    std::vector<std::uint8_t> pixels;  // width x height, row after row, flipped already
};
struct read_loop {
    bool mirrored = false;  // the view header's mirror mask has the loop's bit
    std::vector<read_cel> cels;
};

// Reads a view patch file; throws std::runtime_error naming the offset and the fault.
std::vector<read_loop> read_view(std::span<const std::uint8_t> patch, reading how);

}  // namespace tessik::sci
