// Reading an AGI view resource (v2 layout; a v3 view once unpacked): its loops,
// each loop's cels and each cel's rows, with the checks ScummVM's AGI engine
// makes when it loads a view. A view it refuses stops the game that loads it,
// so it is refused here too, with the offset and the reason.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "streams/view_runs.h"

namespace tessik::agi {

inline constexpr std::size_t view_header_size = 5;  // two old bytes, loop count, description offset
inline constexpr std::size_t cel_header_size = 3;   // width, height, clear key and mirror byte
// The first two bytes of a 256-colour view of the AGI256-2 extension.
inline constexpr std::uint8_t colours_256_mark[] = {0x0F, 0xF0};
// Cel byte 2: the clear key, the loop the rows are stored for, the mirror flag.
inline constexpr std::uint8_t clear_key_mask = 0x0F;
inline constexpr std::uint8_t mirror_flag = 0x80;
inline constexpr int stored_loop_shift = 4;
inline constexpr std::uint8_t stored_loop_mask = 0x07;
// A run byte: the colour in the high nibble, the count in the low one; 00 ends a row.
inline constexpr std::uint8_t row_end = 0x00;
// A row holds at most one run a pixel, and a cel is at most 255 pixels wide.
inline constexpr std::size_t most_runs_in_a_row = 255;

// What makes a view unreadable, each at an offset.
enum class view_fault {
    cut_short,    // a header, loop table, loop header, cel table or cel header reaches past the end (where it was due)
    empty_cel,    // a cel 0 pixels wide and 0 high (its header)
    long_run,     // a run longer than what is left of its row (the run byte)
    unended_row,  // the data ends before a row's end byte (the end of the data)
    colours_256,  // a 256-colour view of the AGI256-2 extension (0)
};

class view_stop : public std::exception {
public:
    view_stop(view_fault reason, std::uint64_t offset) : reason_(reason), offset_(offset) {}
    view_fault reason() const { return reason_; }
    std::uint64_t offset() const { return offset_; }
    const char* what() const noexcept override;

private:
    view_fault reason_;
    std::uint64_t offset_;
};

struct cel_header {
    std::size_t offset = 0;  // of the cel header in the resource
    int width = 0;
    int height = 0;
    std::uint8_t clear_key = 0;
    bool mirrored = false;  // drawn left-right mirrored in the loop it was read for
};

// The view's parts, read in the order ScummVM's AGI engine reads them: the
// header and loop table when made, each loop's header and cel table, each
// cel's header, then the cel's rows one after the other. Each throws view_stop
// for what that engine refuses.
class view_reader {
public:
    explicit view_reader(std::span<const std::uint8_t> bytes);
    std::size_t loops() const { return bytes_[2]; }
    // Reads loop `loop`'s header and cel table; returns its cel count.
    std::size_t open_loop(std::size_t loop);
    // The header of the cel `cel` of the loop last opened.
    cel_header cel(std::size_t cel) const;
    // The offset of the cel's first row.
    static std::size_t first_row(const cel_header& cel) { return cel.offset + cel_header_size; }
    // Reads the row at `at`, handing `sink` each stretch of one colour from
    // the left as the interpreter draws it: sink.start(colour, pixels) for
    // each, sink.join(colour, pixels) for more pixels of the last one's
    // colour, and once at the row's end sink.rest(clear key, pixels) for the
    // rest of the row, transparent (pixels may be 0; joined to the last
    // stretch instead when that is transparent too). The cel's mirroring is
    // left to the caller. Returns the offset after the row.
    template <typename stretch_sink>
    std::size_t row(const cel_header& cel, std::size_t at, stretch_sink& sink) const;
    // The same into `runs` (room for most_runs_in_a_row), turned round when
    // the cel is mirrored; `count` gets the number of runs.
    std::size_t row(const cel_header& cel, std::size_t at, pixel_run* runs, std::size_t& count) const;
    // The inventory text: up to its 00 or the end of the view; empty when none.
    std::string description() const;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t loop_ = 0;         // the loop last opened
    std::size_t loop_offset_ = 0;  // its header
};

// Runs fill the row from the left, the rest of the row after its 00 is
// transparent, and no run may reach past the row's end. A run of no pixels
// changes nothing, not even the colour the next run joins. Stretches are
// handed on as they start and grown when joined, rather than held back until
// their colour changes: the loop over a row's runs then has one exit, the row's
// end, and joins (about one run in 25) take the rare path.
template <typename stretch_sink>
std::size_t view_reader::row(const cel_header& cel, std::size_t at, stretch_sink& sink) const {
    const std::uint8_t* const bytes = bytes_.data();
    const std::size_t size = bytes_.size();
    constexpr unsigned no_colour = 16;  // the colour before a row's first run
    auto left = static_cast<unsigned>(cel.width);
    unsigned previous = no_colour;
    for (;;) {
        if (at >= size) [[unlikely]]
            throw view_stop(view_fault::unended_row, size);
        const unsigned run = bytes[at++];
        if (run == row_end) break;
        const unsigned pixels = run & 0x0F;
        if (pixels > left) [[unlikely]]
            throw view_stop(view_fault::long_run, at - 1);
        left -= pixels;
        const unsigned colour = run >> 4;
        if (colour == previous || pixels == 0) [[unlikely]] {
            if (pixels != 0) sink.join(colour, pixels);
            continue;
        }
        sink.start(colour, pixels);
        previous = colour;
    }
    if (previous == cel.clear_key && left != 0) [[unlikely]]
        sink.join(previous, left);
    else
        sink.rest(cel.clear_key, left);
    return at;
}

struct view_cel {
    cel_header header;
    cel_runs runs;  // each row's runs as drawn
};

struct view {
    std::vector<std::vector<view_cel>> loops;
    std::string description;
};

// Reads a whole view; throws view_stop for anything ScummVM's AGI engine refuses.
view read_view(std::span<const std::uint8_t> bytes);

// Whether the cel whose byte 2 is `cel_byte` is drawn mirrored in loop `loop`.
bool drawn_mirrored(std::uint8_t cel_byte, std::size_t loop);

}  // namespace tessik::agi
