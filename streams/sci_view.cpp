#include "streams/sci_view.h"

#include <algorithm>
#include <bit>
#include <string>
#include <cstring>

namespace tessik::sci {

namespace {

// The column at which Sierra's interpreter would end a row early when a run ends there; -1 when none.
int early_row_end(int width) { return width > widest_byte_row ? width - (widest_byte_row + 1) : -1; }

// A cel's bytes hashed eight at a time (the last eight overlapping the ones
// before): identical cels are then compared whole, so the hash needs only to
// tell most others apart, and quickly. Each word's product is added to the
// hash turned round, which keeps the words' order and leaves only a rotation
// and an addition between one word and the next.
std::size_t cel_hash(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = size;
    std::uint64_t word = 0;
    if (size < sizeof word) {
        std::memcpy(&word, bytes, size);
        hash = std::rotl(hash, 23) + word * multiplier;
    } else {
        for (std::size_t at = 0; at + sizeof word < size; at += sizeof word) {
            std::memcpy(&word, bytes + at, sizeof word);
            hash = std::rotl(hash, 23) + word * multiplier;
        }
        std::memcpy(&word, bytes + size - sizeof word, sizeof word);
        hash = std::rotl(hash, 23) + word * multiplier;
    }
    hash ^= hash >> 31;
    hash *= multiplier;
    hash ^= hash >> 29;
    return static_cast<std::size_t>(hash);
}

void put_le16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void set_le16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

[[noreturn]] void fault(std::size_t offset, const std::string& what) {
    throw std::runtime_error(what + " at byte " + std::to_string(offset) + " of the view");
}

std::size_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 2 > bytes.size()) fault(at, "the view ends inside a 16-bit number");
    return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
}

// Sierra's reading: each row takes runs until it is full; a run crossing the
// row's end would draw past the cel's right edge, and in a cel wider than 255
// a run ending at column width - 256 ends the row.
void unpack_rows(std::span<const std::uint8_t> view, std::size_t at, read_cel& cel) {
    const int early_end = early_row_end(cel.width);
    for (int row = 0; row < cel.height; ++row) {
        auto* pixel = cel.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(cel.width);
        int column = 0;
        while (column < cel.width) {
            if (at >= view.size()) fault(at, "the runs end before the cel is full");
            const int count = view[at] >> 4;
            const std::uint8_t colour = view[at] & 0x0F;
            if (column + count > cel.width) fault(at, "a run crosses the end of its row");
            ++at;
            std::fill_n(pixel + column, count, colour);
            column += count;
            if (count != 0 && column == early_end) break;
        }
    }
}

// ScummVM's reading: the runs fill the cel as one sequence of pixels.
void unpack_flowing(std::span<const std::uint8_t> view, std::size_t at, read_cel& cel) {
    std::size_t filled = 0;
    while (filled < cel.pixels.size()) {
        if (at >= view.size()) fault(at, "the runs end before the cel is full");
        const std::size_t count = std::min<std::size_t>(view[at] >> 4, cel.pixels.size() - filled);
        std::fill_n(cel.pixels.begin() + static_cast<std::ptrdiff_t>(filled), count, static_cast<std::uint8_t>(view[at] & 0x0F));
        filled += count;
        ++at;
    }
}

// The size of a cel's header as `how` reads it, once it is known to lie within the view.
std::size_t cel_header_at(std::span<const std::uint8_t> view, std::size_t at, reading how) {
    const std::size_t header = how == reading::sierra ? cel_header_size : scummvm_cel_header_size;
    if (at + header > view.size()) fault(at, "a cel header reaches past the end");
    return header;
}

read_cel read_one_cel(std::span<const std::uint8_t> view, std::size_t at, reading how) {
    const std::size_t header = cel_header_at(view, at, how);
    read_cel cel;
    cel.width = static_cast<int>(le16(view, at));
    cel.height = static_cast<int>(le16(view, at + 2));
    cel.dx = static_cast<std::int8_t>(view[at + 4]);
    cel.dy = view[at + 5];
    cel.clear_key = view[at + 6];
    cel.pixels.assign(static_cast<std::size_t>(cel.width) * static_cast<std::size_t>(cel.height), cel.clear_key);
    if (how == reading::sierra) {
        cel.flipped = view[at + 7] != 0;
        unpack_rows(view, at + header, cel);
        if (cel.flipped)
            for (int row = 0; row < cel.height; ++row) {
                auto first = cel.pixels.begin() + static_cast<std::ptrdiff_t>(row) * cel.width;
                std::reverse(first, first + cel.width);
            }
    } else {
        unpack_flowing(view, at + header, cel);
    }
    return cel;
}

}  // namespace

void colour_changes::add_row(const pixel_run* runs, std::size_t count, std::uint8_t clear_key, int start, int scale) {
    int column = start;
    std::uint8_t colour = clear_key;
    for (std::size_t i = 0; i < count; ++i) {
        if (runs[i].colour != colour) add(column);
        colour = runs[i].colour;
        column += scale * runs[i].count;
    }
    if (colour != clear_key) add(column);
}

colour_changes changes_of(const view_cel& cel) {
    colour_changes changes(cel.width);
    std::size_t next = 0;
    for (int row = 0; row < cel.height; ++row) {
        const std::size_t first = next;
        for (int covered = 0; covered < cel.width; covered += cel.runs[next++].count) {}
        changes.add_row(cel.runs.data() + first, next - first, cel.clear_key);
    }
    return changes;
}

side_columns row_end_padding(const colour_changes& changes) {
    const int width = changes.width();
    const int early_end = early_row_end(width);
    if (early_end <= 0 || !changes.at(early_end)) return {};
    if (width % 2 == 0 && !changes.at(early_end + 1)) return {0, 1};
    for (int columns = 1;; ++columns) {
        const int moved = early_row_end(width + 2 * columns) - columns;  // in the cel as it is
        if (!changes.at(moved)) return {columns, columns};
    }
}

view_writer::view_writer(const std::vector<std::size_t>& cels_per_loop, std::size_t expected_size) {
    std::size_t cels = 0;
    for (const std::size_t count : cels_per_loop) cels += count;
    out_.reserve(std::max<std::size_t>(expected_size, 64));
    out_ = {view_patch_type, 0};
    put_le16(out_, cels_per_loop.size());
    put_le16(out_, 0);  // no loop mirrored: a mirrored SCI loop would move its cels
    put_le16(out_, 0);  // version
    put_le16(out_, 0);  // no palette
    const std::size_t loop_table = out_.size();
    out_.resize(out_.size() + 2 * cels_per_loop.size());
    cel_entries_.reserve(cels);
    for (std::size_t loop = 0; loop < cels_per_loop.size(); ++loop) {
        set_le16(out_, loop_table + 2 * loop, out_.size() - patch_header_size);
        put_le16(out_, cels_per_loop[loop]);
        put_le16(out_, 0);
        for (std::size_t cel = 0; cel < cels_per_loop[loop]; ++cel) {
            cel_entries_.push_back(out_.size());
            put_le16(out_, 0);
        }
    }
    used_ = out_.size();
    // The cels are written into room made ahead (see room): all that was reserved.
    out_.resize(std::max(out_.capacity(), used_));
    // One table for the cels' hashes, made once for the view.
    written_.reserve(cels);
    std::size_t slots = 16;
    while (slots < 2 * cels) slots *= 2;
    slots_.assign(slots, 0);
}

std::vector<std::uint8_t> view_writer::finish() {
    out_.resize(used_);
    return std::move(out_);
}

void view_writer::grow(std::size_t size) { out_.resize(std::max(2 * out_.size(), used_ + size)); }

void view_writer::begin_cel(int width, int height, int dx, int dy, std::uint8_t clear_key) {
    cel_start_ = used_;
    width_ = width;
    clear_key_ = clear_key;
    early_end_ = early_row_end(width);
    std::uint8_t* header = room(cel_header_size);
    header[0] = static_cast<std::uint8_t>(width & 0xFF);
    header[1] = static_cast<std::uint8_t>(width >> 8);
    header[2] = static_cast<std::uint8_t>(height & 0xFF);
    header[3] = static_cast<std::uint8_t>(height >> 8);
    header[4] = static_cast<std::uint8_t>(dx);
    header[5] = static_cast<std::uint8_t>(dy);
    header[6] = clear_key;
    header[7] = 0;  // anything else makes Sierra's interpreter flip the cel
    used_ += cel_header_size;
    // A row takes a byte for each 15 pixels of a stretch and one more, at
    // most, and one more where it avoids an early row end: room made for the
    // widest row before each row (not for all the cel's rows at once, which
    // would grow the buffer far past what the cel takes), so that its runs
    // need no check of their own; and a stretch's block beyond the last.
    row_room_ = static_cast<std::size_t>(width + width / longest_run + 2) + stretch_block;
}

// In a cel wider than 255, a byte that would end at the early row end is cut
// one pixel shorter, so that the next one crosses that column instead; a
// colour cannot change there (see row_end_padding).
void view_writer::put_wide_run(row_place& row, std::uint8_t colour, int pixels) const {
    const int end = row.column + pixels;
    if (end == early_end_) throw std::logic_error("a colour changes where Sierra's interpreter ends the row");
    while (row.column < end) {
        int count = std::min(longest_run, end - row.column);
        if (row.column + count == early_end_) --count;
        *row.at++ = static_cast<std::uint8_t>(count << 4 | colour);
        row.column += count;
    }
}

void view_writer::row_not_covered() const { throw std::logic_error("a row's runs do not cover its width"); }

void view_writer::put_row(const pixel_run* runs, std::size_t count, side_columns extra) {
    row_place row = begin_row();
    // The extra columns join the row's first and last runs when those are transparent.
    std::uint8_t colour = clear_key_;
    int pixels = extra.left;
    for (std::size_t i = 0; i < count; ++i) {
        if (runs[i].colour == colour) {
            pixels += runs[i].count;
            continue;
        }
        if (pixels != 0) put_run(row, colour, pixels);
        colour = runs[i].colour;
        pixels = runs[i].count;
    }
    if (colour != clear_key_) {
        put_run(row, colour, pixels);
        colour = clear_key_;
        pixels = 0;
    }
    pixels += extra.right;
    if (pixels != 0) put_run(row, colour, pixels);
    end_row(row);
}

std::size_t view_writer::earlier_copy(std::size_t hash) const {
    const std::size_t size = used_ - cel_start_;
    const std::uint8_t* const bytes = out_.data() + cel_start_;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const written_cel& earlier = written_[slots_[slot] - 1];
        if (earlier.hash == hash && earlier.size == size && std::equal(bytes, bytes + size, out_.data() + earlier.offset))
            return earlier.offset;
    }
    return 0;
}

void view_writer::remember(std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    written_.push_back({hash, cel_start_, used_ - cel_start_});
    slots_[slot] = static_cast<std::uint32_t>(written_.size());
}

std::size_t view_writer::end_cel() {
    const std::size_t size = used_ - cel_start_;
    const std::size_t hash = cel_hash(out_.data() + cel_start_, size);
    std::size_t offset = earlier_copy(hash);  // never 0: the headers come first
    if (offset == 0) {
        offset = cel_start_;
        remember(hash);
    } else {
        used_ = cel_start_;  // the same bytes are there already
    }
    put_cel_again(offset);
    return offset;
}

void view_writer::put_cel_again(std::size_t data) {
    set_le16(out_, cel_entries_.at(next_entry_++), data - patch_header_size);
}

std::size_t view_writer::put_cel(const view_cel& cel, side_columns extra) {
    begin_cel(cel.width + extra.left + extra.right, cel.height, cel.dx, cel.dy, cel.clear_key);
    std::size_t next = 0;
    for (int row = 0; row < cel.height; ++row) {
        const std::size_t first = next;
        for (int covered = 0; covered < cel.width; covered += cel.runs[next++].count) {}
        put_row(cel.runs.data() + first, next - first, extra);
    }
    return end_cel();
}

std::vector<read_loop> read_view(std::span<const std::uint8_t> patch, reading how, const view_limits& most) {
    if (patch.size() < patch_header_size || patch[0] != view_patch_type) fault(0, "not a view patch file");
    if (patch_header_size + patch[1] > patch.size()) fault(1, "the patch header reaches past the end");
    const std::span<const std::uint8_t> view = patch.subspan(patch_header_size + patch[1]);
    if (view.size() < view_header_size) fault(0, "the view header reaches past the end");
    if (view[1] != 0) fault(1, "not an SCI0 view (loop count's high byte)");
    if (le16(view, 4) == 1) fault(4, "not an SCI0 view (version 1)");
    const std::size_t loops = view[0];
    const std::size_t mirrors = le16(view, 2);
    // The cels' places and sizes first: cels may share their data, so a view of
    // a few bytes can name many large ones.
    std::vector<std::vector<std::size_t>> cels_at(loops);
    std::size_t pixels = 0, all_cels = 0;
    for (std::size_t loop = 0; loop < loops; ++loop) {
        const std::size_t at = le16(view, view_header_size + 2 * loop);
        const std::size_t cels = le16(view, at);
        if ((all_cels += cels) > most.cels) throw std::runtime_error(too_many_cels(most));
        for (std::size_t cel = 0; cel < cels; ++cel) {
            const std::size_t cel_at = le16(view, at + loop_header_size + 2 * cel);
            cel_header_at(view, cel_at, how);
            pixels += le16(view, cel_at) * le16(view, cel_at + 2);
            cels_at[loop].push_back(cel_at);
        }
    }
    if (pixels > most.pixels) throw std::runtime_error(too_many_pixels(pixels, most));
    std::vector<read_loop> result(loops);
    for (std::size_t loop = 0; loop < loops; ++loop) {
        result[loop].mirrored = loop < 16 && (mirrors >> loop & 1) != 0;
        for (const std::size_t cel_at : cels_at[loop]) result[loop].cels.push_back(read_one_cel(view, cel_at, how));
    }
    return result;
}

}  // namespace tessik::sci
