#include "streams/sci_view.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tessik::sci {

namespace {

// The column at which Sierra's interpreter would end a row early when a run ends there; -1 when none.
int early_row_end(int width) { return width > widest_byte_row ? width - (widest_byte_row + 1) : -1; }

std::uint8_t pixel_at(const view_cel& cel, int row, int column) {
    if (column < 0 || column >= cel.width) return cel.clear_key;
    return cel.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(cel.width) + static_cast<std::size_t>(column)];
}

void put_le16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void set_le16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// One row as runs of at most 15 pixels, the last ending at the row's end. A
// run that would end at the early row end of a wide cel is cut one pixel
// shorter, so that the next one crosses that column instead.
void put_row(std::vector<std::uint8_t>& out, const std::uint8_t* row, int width) {
    const int early_end = early_row_end(width);
    int at = 0;
    while (at < width) {
        int same = at + 1;
        while (same < width && row[same] == row[at]) ++same;
        if (same == early_end) throw std::logic_error("a colour changes where Sierra's interpreter ends the row");
        while (at < same) {
            int count = std::min(longest_run, same - at);
            if (at + count == early_end) --count;
            out.push_back(static_cast<std::uint8_t>(count << 4 | row[at]));
            at += count;
        }
    }
}

std::vector<std::uint8_t> cel_bytes(const view_cel& cel) {
    std::vector<std::uint8_t> out;
    put_le16(out, static_cast<std::size_t>(cel.width));
    put_le16(out, static_cast<std::size_t>(cel.height));
    out.push_back(static_cast<std::uint8_t>(cel.dx));
    out.push_back(static_cast<std::uint8_t>(cel.dy));
    out.push_back(cel.clear_key);
    out.push_back(0);  // anything else makes Sierra's interpreter flip the cel
    for (int row = 0; row < cel.height; ++row)
        put_row(out, cel.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(cel.width), cel.width);
    return out;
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
void unpack_rows(std::span<const std::uint8_t> view, std::size_t at, view_cel& cel) {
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
void unpack_flowing(std::span<const std::uint8_t> view, std::size_t at, view_cel& cel) {
    std::size_t filled = 0;
    while (filled < cel.pixels.size()) {
        if (at >= view.size()) fault(at, "the runs end before the cel is full");
        const std::size_t count = std::min<std::size_t>(view[at] >> 4, cel.pixels.size() - filled);
        std::fill_n(cel.pixels.begin() + static_cast<std::ptrdiff_t>(filled), count, static_cast<std::uint8_t>(view[at] & 0x0F));
        filled += count;
        ++at;
    }
}

read_cel read_one_cel(std::span<const std::uint8_t> view, std::size_t at, reading how) {
    const std::size_t header = how == reading::sierra ? cel_header_size : scummvm_cel_header_size;
    if (at + header > view.size()) fault(at, "a cel header reaches past the end");
    read_cel result;
    view_cel& cel = result.cel;
    cel.width = static_cast<int>(le16(view, at));
    cel.height = static_cast<int>(le16(view, at + 2));
    cel.dx = static_cast<std::int8_t>(view[at + 4]);
    cel.dy = view[at + 5];
    cel.clear_key = view[at + 6];
    cel.pixels.assign(static_cast<std::size_t>(cel.width) * static_cast<std::size_t>(cel.height), cel.clear_key);
    if (how == reading::sierra) {
        result.flipped = view[at + 7] != 0;
        unpack_rows(view, at + header, cel);
        if (result.flipped)
            for (int row = 0; row < cel.height; ++row) {
                auto first = cel.pixels.begin() + static_cast<std::ptrdiff_t>(row) * cel.width;
                std::reverse(first, first + cel.width);
            }
    } else {
        unpack_flowing(view, at + header, cel);
    }
    return result;
}

}  // namespace

int row_end_padding(const view_cel& cel) {
    for (int columns = 0;; ++columns) {
        const int early_end = early_row_end(cel.width + 2 * columns);
        if (early_end <= 0) return columns;
        const int column = early_end - columns;  // in the unpadded cel
        bool changes = false;
        for (int row = 0; row < cel.height && !changes; ++row)
            changes = pixel_at(cel, row, column - 1) != pixel_at(cel, row, column);
        if (!changes) return columns;
    }
}

view_cel padded(const view_cel& cel, int columns) {
    if (columns == 0) return cel;
    view_cel wider = cel;
    wider.width = cel.width + 2 * columns;
    wider.pixels.assign(static_cast<std::size_t>(wider.width) * static_cast<std::size_t>(cel.height), cel.clear_key);
    for (int row = 0; row < cel.height; ++row)
        std::copy_n(cel.pixels.begin() + static_cast<std::ptrdiff_t>(row) * cel.width, cel.width,
                    wider.pixels.begin() + static_cast<std::ptrdiff_t>(row) * wider.width + columns);
    return wider;
}

std::vector<std::uint8_t> write_view(const std::vector<std::vector<std::size_t>>& loops, const std::vector<view_cel>& cels) {
    std::vector<std::uint8_t> out{view_patch_type, 0};
    const std::size_t base = out.size();
    put_le16(out, loops.size());
    put_le16(out, 0);  // no loop mirrored: a mirrored SCI loop would move its cels
    put_le16(out, 0);  // version
    put_le16(out, 0);  // no palette
    const std::size_t loop_table = out.size();
    out.resize(out.size() + 2 * loops.size());
    std::vector<std::size_t> cel_table_entries;  // where each loop's cel offsets go, in order
    for (std::size_t loop = 0; loop < loops.size(); ++loop) {
        set_le16(out, loop_table + 2 * loop, out.size() - base);
        put_le16(out, loops[loop].size());
        put_le16(out, 0);
        for (std::size_t cel = 0; cel < loops[loop].size(); ++cel) {
            cel_table_entries.push_back(out.size());
            put_le16(out, 0);
        }
    }
    // Each distinct cel once, in the order of first use.
    std::vector<std::size_t> written(cels.size(), 0);
    std::unordered_map<std::string, std::size_t> offsets;
    std::size_t entry = 0;
    for (const auto& loop : loops)
        for (std::size_t index : loop) {
            if (written[index] == 0) {
                const std::vector<std::uint8_t> bytes = cel_bytes(cels[index]);
                const auto [found, fresh] = offsets.try_emplace(std::string(bytes.begin(), bytes.end()), out.size() - base);
                if (fresh) out.insert(out.end(), bytes.begin(), bytes.end());
                written[index] = found->second;
            }
            set_le16(out, cel_table_entries[entry++], written[index]);
        }
    return out;
}

std::vector<read_loop> read_view(std::span<const std::uint8_t> patch, reading how) {
    if (patch.size() < patch_header_size || patch[0] != view_patch_type) fault(0, "not a view patch file");
    if (patch_header_size + patch[1] > patch.size()) fault(1, "the patch header reaches past the end");
    const std::span<const std::uint8_t> view = patch.subspan(patch_header_size + patch[1]);
    if (view.size() < view_header_size) fault(0, "the view header reaches past the end");
    if (view[1] != 0) fault(1, "not an SCI0 view (loop count's high byte)");
    if (le16(view, 4) == 1) fault(4, "not an SCI0 view (version 1)");
    const std::size_t loops = view[0];
    const std::size_t mirrors = le16(view, 2);
    std::vector<read_loop> result(loops);
    for (std::size_t loop = 0; loop < loops; ++loop) {
        const std::size_t at = le16(view, view_header_size + 2 * loop);
        result[loop].mirrored = loop < 16 && (mirrors >> loop & 1) != 0;
        const std::size_t cels = le16(view, at);
        for (std::size_t cel = 0; cel < cels; ++cel)
            result[loop].cels.push_back(read_one_cel(view, le16(view, at + loop_header_size + 2 * cel), how));
    }
    return result;
}

}  // namespace tessik::sci
