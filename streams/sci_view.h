// The SCI0 view resource: writing a view patch file in the layout Sierra's own
// SCI0 interpreter reads (8-byte cel headers, every run ended at its row's end,
// identical cels stored once), and reading one back as that interpreter or as
// ScummVM reads it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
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

// A stretch of one colour written without a loop: its full run bytes (15
// pixels each) as one 16-byte block, then its last byte put in place; or, up
// to 30 pixels, its two bytes from a table.
inline constexpr std::size_t stretch_block = 16;
inline constexpr unsigned longest_stretch = 255;
inline constexpr unsigned longest_short_stretch = 2 * longest_run;
// The bytes from where a stretch starts that writing it may change.
inline constexpr std::size_t stretch_reach = stretch_block + 1;
static_assert((longest_stretch + longest_run - 1) / longest_run <= stretch_reach);

namespace stretch_tables {
using block = std::array<std::uint8_t, stretch_block>;
inline constexpr std::array<block, 16> full_runs = [] {
    std::array<block, 16> blocks{};
    for (std::size_t colour = 0; colour < blocks.size(); ++colour)
        blocks[colour].fill(static_cast<std::uint8_t>(longest_run << 4 | colour));
    return blocks;
}();
// By length: the bytes it takes (the low byte), where the last one is (the
// next; 0 when there are none) and the count that one holds (the high nibble
// of the third).
inline constexpr std::array<std::uint32_t, longest_stretch + 1> ends = [] {
    std::array<std::uint32_t, longest_stretch + 1> table{};
    for (unsigned pixels = 1; pixels <= longest_stretch; ++pixels) {
        const unsigned bytes = (pixels + longest_run - 1) / longest_run;
        table[pixels] = bytes | (bytes - 1) << 8 | (pixels - longest_run * (bytes - 1)) << 20;
    }
    return table;
}();
// By colour and length (colour << 5 | pixels): the two bytes (the low two)
// and how many of them count (the third).
inline constexpr unsigned short_shift = 5;
static_assert(longest_short_stretch < 1u << short_shift);
inline constexpr std::array<std::uint32_t, 16u << short_shift> shorts = [] {
    std::array<std::uint32_t, 16u << short_shift> table{};
    for (unsigned colour = 0; colour < 16; ++colour)
        for (unsigned pixels = 1; pixels <= longest_short_stretch; ++pixels) {
            const unsigned first = std::min(pixels, static_cast<unsigned>(longest_run));
            const unsigned second = pixels - first;
            table[colour << short_shift | pixels] =
                (first << 4 | colour) | (second << 4 | colour) << 8 | (second != 0 ? 2u : 1u) << 16;
        }
    return table;
}();
}  // namespace stretch_tables

// Writes `pixels` (0 to 255) of `colour` at `at` as run bytes, 15 pixels each
// and then the rest; returns their end. Up to stretch_reach bytes from `at`
// change.
inline std::uint8_t* put_stretch(std::uint8_t* at, unsigned colour, unsigned pixels) {
    std::memcpy(at, stretch_tables::full_runs[colour].data(), stretch_block);
    const std::uint32_t end = stretch_tables::ends[pixels];
    at[(end >> 8) & 0xFF] = static_cast<std::uint8_t>(end >> 16 | colour);
    return at + (end & 0xFF);
}
// The same for 1 to 30 pixels; two bytes from `at` change.
inline std::uint8_t* put_short_stretch(std::uint8_t* at, unsigned colour, unsigned pixels) {
    const std::uint32_t code = stretch_tables::shorts[colour << stretch_tables::short_shift | pixels];
    std::memcpy(at, &code, 2);
    return at + (code >> 16);
}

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
// The columns of a cel at which some row changes colour: between two runs,
// and at 0 or the width when a row starts or ends in a colour other than the
// clear key (the cel is transparent on both sides).
class colour_changes {
public:
    explicit colour_changes(int width) : width_(width), columns_(static_cast<std::size_t>(width) + 1) {}
    int width() const { return width_; }
    void add(int column) { columns_[static_cast<std::size_t>(column)] = true; }
    bool at(int column) const { return column >= 0 && column <= width_ && columns_[static_cast<std::size_t>(column)]; }
    // Adds a row's: its runs, neighbours differing in colour, from column
    // `start` on (transparent before it) with their counts `scale` times,
    // covering the rest of the row.
    void add_row(const pixel_run* runs, std::size_t count, std::uint8_t clear_key, int start = 0, int scale = 1);

private:
    int width_;
    std::vector<bool> columns_;
};
colour_changes changes_of(const view_cel& cel);
// The columns to add to a cel so that no run need end at column width - 256
// (none for cels up to 255 wide, and for most wider ones): one on the right
// of an even width when that moves the column to where no colour changes,
// else as many on each side as it takes.
side_columns row_end_padding(const colour_changes& changes);
inline side_columns row_end_padding(const view_cel& cel) { return row_end_padding(changes_of(cel)); }

// Writes a view patch file: the header and loop tables first, then each cel
// in loop order, as a header and its rows; a cel identical to one written
// before shares that one's data. Each cel's width must leave no run ending at
// column width - 256 (see row_end_padding). A file larger than 16-bit offsets
// reach holds wrong offsets: its size is all the caller may use.
class view_writer {
public:
    // `expected_size`: room made at first, so that a view of about that size
    // is written without growing the buffer.
    explicit view_writer(const std::vector<std::size_t>& cels_per_loop, std::size_t expected_size = 0);
    void begin_cel(int width, int height, int dx, int dy, std::uint8_t clear_key);
    // The cel's rows at once, written by the caller (put_stretch): room for
    // `size` bytes, then where they end. For cels up to 255 wide.
    std::uint8_t* begin_rows(std::size_t size) { return room(size); }
    void end_rows(const std::uint8_t* end) { used_ = static_cast<std::size_t>(end - out_.data()); }
    // One row of runs, neighbours differing in colour, with `extra`
    // transparent columns on its sides: together they cover the width. The
    // cel draws the same pixels in the same place when the extra columns leave
    // floor(width / 2) - left as it was (see row_end_padding).
    void put_row(const pixel_run* runs, std::size_t count, side_columns extra = {});
    // Ends the cel; returns where its data stands (an earlier cel's, when the same).
    std::size_t end_cel();
    // A whole cel, each row with `extra` columns: begin_cel, its rows, end_cel.
    std::size_t put_cel(const view_cel& cel, side_columns extra = {});
    // The next cel is one written before, its data where end_cel said.
    void put_cel_again(std::size_t data);
    std::vector<std::uint8_t> finish();

private:
    // One row, as stretches of one colour from the left: begin_row, put_run
    // for each (a neighbour's colour differing), end_row once they cover the
    // width. The row's place is held by put_row, in a register then: held by
    // the writer, it would be stored and loaded again with every byte written
    // (a byte written might be one of the writer's own).
    struct row_place {
        std::uint8_t* at;  // where the row's next byte goes
        int column;        // the row's pixels written
    };
    row_place begin_row();
    void put_run(row_place& row, std::uint8_t colour, int pixels) const;
    void end_row(const row_place& row);
    std::uint8_t* room(std::size_t size);  // at least `size` bytes after the used ones
    void grow(std::size_t size);
    void put_wide_run(row_place& row, std::uint8_t colour, int pixels) const;
    // Where an earlier cel's bytes equal the ones from cel_start_ to used_; 0 when none.
    std::size_t earlier_copy(std::size_t hash) const;
    void remember(std::size_t hash);
    struct written_cel {
        std::size_t hash;
        std::size_t offset;
        std::size_t size;
    };
    [[noreturn]] void row_not_covered() const;
    std::vector<std::uint8_t> out_;  // the bytes written are its first used_; rows are written into room made ahead
    std::size_t used_ = 0;
    std::vector<std::size_t> cel_entries_;  // where each cel's offset goes, in the order of the cels
    std::size_t next_entry_ = 0;
    std::size_t cel_start_ = 0;
    int width_ = 0;
    std::uint8_t clear_key_ = 0;
    std::size_t row_room_ = 0;  // bytes the widest row of the cel may take
    int early_end_ = -1;
    // The cels written, found by their hash in an open-addressed table of
    // indexes + 1 (0: a free slot; the slots at least twice the cels, so that
    // a search ends soon): one allocation for the whole view, not one a cel.
    std::vector<written_cel> written_;
    std::vector<std::uint32_t> slots_;
};

inline std::uint8_t* view_writer::room(std::size_t size) {
    if (out_.size() < used_ + size) grow(size);
    return out_.data() + used_;
}

inline view_writer::row_place view_writer::begin_row() { return {room(row_room_), 0}; }

inline void view_writer::end_row(const row_place& row) {
    if (row.column != width_) row_not_covered();
    used_ = static_cast<std::size_t>(row.at - out_.data());
}

inline void view_writer::put_run(row_place& row, std::uint8_t colour, int pixels) const {
    if (early_end_ >= 0) {
        put_wide_run(row, colour, pixels);
        return;
    }
    // Run bytes of 15 pixels, then the rest.
    row.column += pixels;
    for (; pixels > static_cast<int>(longest_stretch); pixels -= longest_run)
        *row.at++ = static_cast<std::uint8_t>(longest_run << 4 | colour);
    row.at = put_stretch(row.at, colour, static_cast<unsigned>(pixels));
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

// Reads a view patch file; throws std::runtime_error naming the offset and the
// fault, or, before any cel is read, when it goes past `most`.
std::vector<read_loop> read_view(std::span<const std::uint8_t> patch, reading how, const view_limits& most);

}  // namespace tessik::sci
