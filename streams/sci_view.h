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
#include <unordered_map>
#include <utility>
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

// Transparent columns added to a cel's sides; they move none of its pixels
// when floor(width / 2) grows by as many as are added on the left.
struct side_columns {
    int left = 0;
    int right = 0;
};
// The columns to add to `cel` so that no run need end at column width - 256
// (none for cels up to 255 wide, and for most wider ones): one on the right
// of an even width when that moves the column to where no colour changes,
// else as many on each side as it takes.
side_columns row_end_padding(const view_cel& cel);
// `cel` with transparent columns added; it draws the same pixels in the same
// place when `columns` leaves floor(width / 2) - left as it was.
view_cel padded(const view_cel& cel, side_columns columns);

// Writes a view patch file: the header and loop tables first, then each cel
// in loop order, as a header and its rows; a cel identical to one written
// before shares that one's data. Each cel's width must leave no run ending at
// column width - 256 (see row_end_padding). A file larger than 16-bit offsets
// reach holds wrong offsets: its size is all the caller may use.
class view_writer {
public:
    explicit view_writer(const std::vector<std::size_t>& cels_per_loop);
    void begin_cel(int width, int height, int dx, int dy, std::uint8_t clear_key);
    // One row, as stretches of one colour from the left: begin_row, put_run
    // for each (a neighbour's colour differing), end_row once they cover the width.
    void begin_row();
    void put_run(std::uint8_t colour, int pixels);
    void end_row();
    // One row of runs covering the width, neighbours differing in colour.
    void put_row(const pixel_run* runs, std::size_t count);
    void end_cel();
    // A whole cel: begin_cel, its rows, end_cel.
    void put_cel(const view_cel& cel);
    std::vector<std::uint8_t> finish();

private:
    std::uint8_t* room(std::size_t size);  // at least `size` bytes after the used ones
    void put_wide_run(std::uint8_t colour, int pixels);
    [[noreturn]] void row_not_covered() const;
    std::uint8_t* row_at_ = nullptr;  // where the row's next byte goes
    int column_ = 0;                  // the row's pixels written
    std::vector<std::uint8_t> out_;  // the bytes written are its first used_; rows are written into room made ahead
    std::size_t used_ = 0;
    std::vector<std::size_t> cel_entries_;  // where each cel's offset goes, in the order of the cels
    std::size_t next_entry_ = 0;
    std::size_t cel_start_ = 0;
    int width_ = 0;
    int early_end_ = -1;
    std::unordered_multimap<std::size_t, std::pair<std::size_t, std::size_t>> written_;  // hash -> offset, size
};

inline void view_writer::begin_row() { column_ = 0; }

inline void view_writer::end_row() {
    if (column_ != width_) row_not_covered();
    used_ = static_cast<std::size_t>(row_at_ - out_.data());
}

inline void view_writer::put_run(std::uint8_t colour, int pixels) {
    if (early_end_ >= 0) {
        put_wide_run(colour, pixels);
        return;
    }
    // Run bytes of 15 pixels, then the rest.
    column_ += pixels;
    for (; pixels > longest_run; pixels -= longest_run) *row_at_++ = static_cast<std::uint8_t>(longest_run << 4 | colour);
    *row_at_++ = static_cast<std::uint8_t>(pixels << 4 | colour);
}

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
