/*
 * Reads a view by following its offsets: from the header to the loop table, from a loop header to
 * its cel table, from a cel header to its rows of runs. Headers and tables are checked against the
 * view's size before their bytes are used, and a bad one ends the reading with a view_stop. The
 * reader remembers the loop last opened, so open_loop() must come before cel(), whose result row()
 * then needs for the width, clear key and mirroring. read_view() takes these steps in order for
 * the whole view.
 */
#include "streams/agi_view.h"

#include <algorithm>

namespace tessik::agi {

namespace {

// Low byte first: 34 12 gives 0x1234. Nothing is checked here, so both bytes must already be known
// to lie within the view.
std::size_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
}

// Stops unless `size` bytes from `start` lie within the view.
void need(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t size) {
    if (start + size > bytes.size()) throw view_stop(view_fault::cut_short, start);
}

}  // namespace

const char* view_stop::what() const noexcept {
    switch (reason_) {
    case view_fault::cut_short: return "view data cut short";
    case view_fault::empty_cel: return "a cel 0 x 0";
    case view_fault::long_run: return "a run longer than its row";
    case view_fault::unended_row: return "a row without its end";
    case view_fault::colours_256: return "a 256-colour view";
    }
    return "view stop";
}

bool drawn_mirrored(std::uint8_t cel_byte, std::size_t loop) {
    // Cel byte 0x92 has the flag and stored loop 1: mirrored in loop 0, drawn as stored in loop 1.
    return (cel_byte & mirror_flag) != 0 && ((cel_byte >> stored_loop_shift) & stored_loop_mask) != loop;
}

view_reader::view_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    need(bytes, 0, view_header_size);
    if (bytes[0] == colours_256_mark[0] && bytes[1] == colours_256_mark[1])
        throw view_stop(view_fault::colours_256, 0);
    // loops() reads byte 2, so this check has to follow the header's.
    need(bytes, view_header_size, 2 * loops());
}

std::size_t view_reader::open_loop(std::size_t loop) {
    loop_ = loop;
    loop_offset_ = le16(bytes_, view_header_size + 2 * loop);
    need(bytes_, loop_offset_, 1);
    const std::size_t cels = bytes_[loop_offset_];
    need(bytes_, loop_offset_ + 1, 2 * cels);
    return cels;
}

// `cel` must be below the count open_loop() returned. With the loop header at 0x0200, a cel offset
// of 0xFF00 leads to 0x0100.
cel_header view_reader::cel(std::size_t cel) const {
    // Cel offsets count from the loop header, in 16 bits: a loop header
    // stored after its cels reaches back to them by wrapping around.
    const std::size_t offset = (loop_offset_ + le16(bytes_, loop_offset_ + 1 + 2 * cel)) & 0xFFFF;
    need(bytes_, offset, cel_header_size);
    cel_header header;
    header.offset = offset;
    header.width = bytes_[offset];
    header.height = bytes_[offset + 1];
    const std::uint8_t flags = bytes_[offset + 2];
    header.clear_key = flags & clear_key_mask;
    header.mirrored = drawn_mirrored(flags, loop_);
    // Only both sizes at zero are refused; one alone passes.
    if (header.width == 0 && header.height == 0) throw view_stop(view_fault::empty_cel, offset);
    // ScummVM refuses a cel header with nothing after it, even a cel of no rows.
    if (offset + cel_header_size == bytes_.size()) throw view_stop(view_fault::cut_short, bytes_.size());
    return header;
}

namespace {

// A row's stretches as runs.
struct run_list {
    pixel_run* runs;
    std::size_t made = 0;
    void start(unsigned colour, unsigned pixels) { runs[made++] = {static_cast<std::uint8_t>(colour), static_cast<int>(pixels)}; }
    // Needs a run already made: row() joins only to a colour it has started.
    void join(unsigned, unsigned pixels) { runs[made - 1].count += static_cast<int>(pixels); }
    void rest(unsigned colour, unsigned pixels) {
        if (pixels != 0) start(colour, pixels);
    }
};

}  // namespace

std::size_t view_reader::row(const cel_header& cel, std::size_t at, pixel_run* runs, std::size_t& count) const {
    run_list list{runs};
    at = row(cel, at, list);
    // The runs cover the full width, so reversing their order mirrors the row: 3 pixels then 5
    // become 5 then 3.
    if (cel.mirrored) std::reverse(runs, runs + list.made);
    count = list.made;
    return at;
}

std::string view_reader::description() const {
    const std::size_t offset = le16(bytes_, 3);
    if (offset == 0 || offset >= bytes_.size()) return {};
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::string(first, std::find(first, bytes_.end(), std::uint8_t{0}));
}

view read_view(std::span<const std::uint8_t> bytes) {
    view_reader reader(bytes);
    view result;
    result.loops.resize(reader.loops());
    pixel_run row[most_runs_in_a_row];
    for (std::size_t loop = 0; loop < reader.loops(); ++loop) {
        const std::size_t cels = reader.open_loop(loop);
        for (std::size_t cel = 0; cel < cels; ++cel) {
            view_cel& read = result.loops[loop].emplace_back();
            read.header = reader.cel(cel);
            std::size_t at = view_reader::first_row(read.header);
            for (int y = 0; y < read.header.height; ++y) {
                std::size_t count = 0;
                at = reader.row(read.header, at, row, count);
                // Rows follow each other without a mark; counts adding up to the width show where
                // one ends.
                read.runs.insert(read.runs.end(), row, row + count);
            }
        }
    }
    result.description = reader.description();
    return result;
}

}  // namespace tessik::agi
