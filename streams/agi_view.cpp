#include "streams/agi_view.h"

#include <algorithm>

namespace tessik::agi {

namespace {

std::size_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
}

// Stops unless `size` bytes from `start` lie within the view.
void need(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t size) {
    if (start + size > bytes.size()) throw view_stop(view_stop_reason::cut_short, start);
}

// Reads the cel's rows from just after its header: runs fill each row from the
// left, the rest of a row after its 00 is transparent, and no run may reach
// past the row's end. A mirrored cel's rows are turned round as they are read.
void read_rows(std::span<const std::uint8_t> bytes, view_cel& cel) {
    std::size_t at = cel.offset + cel_header_size;
    if (at == bytes.size()) throw view_stop(view_stop_reason::cut_short, at);
    cel.runs.reserve(2 * static_cast<std::size_t>(cel.height));
    for (int row = 0; row < cel.height; ++row) {
        const std::size_t row_start = cel.runs.size();
        int left = cel.width;
        for (;;) {
            if (at >= bytes.size()) throw view_stop(view_stop_reason::unended_row, bytes.size());
            const std::uint8_t run = bytes[at++];
            if (run == row_end) break;
            const int count = run & 0x0F;
            if (count > left) throw view_stop(view_stop_reason::long_run, at - 1);
            add_run(cel.runs, row_start, static_cast<std::uint8_t>(run >> 4), count);
            left -= count;
        }
        add_run(cel.runs, row_start, cel.clear_key, left);
        if (cel.mirrored) std::reverse(cel.runs.begin() + static_cast<std::ptrdiff_t>(row_start), cel.runs.end());
    }
}

view_cel read_cel(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t loop) {
    need(bytes, offset, cel_header_size);
    view_cel cel;
    cel.offset = offset;
    cel.width = bytes[offset];
    cel.height = bytes[offset + 1];
    const std::uint8_t flags = bytes[offset + 2];
    cel.clear_key = flags & clear_key_mask;
    cel.mirrored = drawn_mirrored(flags, loop);
    if (cel.width == 0 && cel.height == 0) throw view_stop(view_stop_reason::empty_cel, offset);
    read_rows(bytes, cel);
    return cel;
}

view_loop read_loop(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t loop) {
    need(bytes, offset, 1);
    const std::size_t cels = bytes[offset];
    need(bytes, offset + 1, 2 * cels);
    view_loop result;
    result.offset = offset;
    result.cels.reserve(cels);
    for (std::size_t cel = 0; cel < cels; ++cel) {
        // Cel offsets count from the loop header, in 16 bits: a loop header
        // stored after its cels reaches back to them by wrapping around.
        const std::size_t at = (offset + le16(bytes, offset + 1 + 2 * cel)) & 0xFFFF;
        result.cels.push_back(read_cel(bytes, at, loop));
    }
    return result;
}

// The text at `offset` up to its 00 or the end of the view; none when it lies past the end.
std::string read_description(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset == 0 || offset >= bytes.size()) return {};
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::string(first, std::find(first, bytes.end(), std::uint8_t{0}));
}

}  // namespace

const char* view_stop::what() const noexcept {
    switch (reason_) {
    case view_stop_reason::none: break;
    case view_stop_reason::cut_short: return "view data cut short";
    case view_stop_reason::empty_cel: return "a cel 0 x 0";
    case view_stop_reason::long_run: return "a run longer than its row";
    case view_stop_reason::unended_row: return "a row without its end";
    case view_stop_reason::colours_256: return "a 256-colour view";
    }
    return "view stop";
}

bool drawn_mirrored(std::uint8_t cel_byte, std::size_t loop) {
    return (cel_byte & mirror_flag) != 0 && ((cel_byte >> stored_loop_shift) & stored_loop_mask) != loop;
}

view read_view(std::span<const std::uint8_t> bytes) {
    need(bytes, 0, view_header_size);
    if (bytes[0] == colours_256_mark[0] && bytes[1] == colours_256_mark[1])
        throw view_stop(view_stop_reason::colours_256, 0);
    const std::size_t loops = bytes[2];
    need(bytes, view_header_size, 2 * loops);
    view result;
    result.loops.reserve(loops);
    for (std::size_t loop = 0; loop < loops; ++loop)
        result.loops.push_back(read_loop(bytes, le16(bytes, view_header_size + 2 * loop), loop));
    result.description = read_description(bytes, le16(bytes, 3));
    return result;
}

}  // namespace tessik::agi
