#include "streams/sci_view.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessik::sci {

namespace {

// The column at which Sierra's interpreter would end a row early when a run ends there; -1 when none.
int early_row_end(int width) { return width > widest_byte_row ? width - (widest_byte_row + 1) : -1; }

// Whether any row of `cel` changes colour at `column` (transparent on both sides outside the cel).
bool changes_at(const view_cel& cel, int column) {
    if (column < 0 || column > cel.width) return false;
    std::size_t next = 0;
    for (int row = 0; row < cel.height; ++row) {
        int covered = 0;
        const std::size_t first = next;
        while (covered < cel.width) {
            if (covered == column && next > first) return true;
            covered += cel.runs[next++].count;
        }
        if (column == 0 && cel.width > 0 && cel.runs[first].colour != cel.clear_key) return true;
        if (column == cel.width && cel.width > 0 && cel.runs[next - 1].colour != cel.clear_key) return true;
    }
    return false;
}

void put_le16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void set_le16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// One row as run bytes of at most 15 pixels, the last ending at the row's end,
// written at `out`. A byte that would end at the early row end of a wide cel
// is cut one pixel shorter, so that the next one crosses that column instead.
// Returns the index of the next row's first run; moves `out` past the bytes.
std::size_t put_row(std::uint8_t*& out, const view_cel& cel, std::size_t next) {
    const int early_end = early_row_end(cel.width);
    int at = 0;
    while (at < cel.width) {
        const std::uint8_t colour = cel.runs[next].colour;
        int same = at;
        while (same < cel.width && cel.runs[next].colour == colour) same += cel.runs[next++].count;
        if (early_end < 0) {
            // 16 times the count then the colour: whole bytes of 15, then the rest.
            const int length = same - at;
            for (int whole = length / longest_run; whole > 0; --whole)
                *out++ = static_cast<std::uint8_t>(longest_run << 4 | colour);
            if (length % longest_run != 0) *out++ = static_cast<std::uint8_t>((length % longest_run) << 4 | colour);
            at = same;
            continue;
        }
        if (same == early_end) throw std::logic_error("a colour changes where Sierra's interpreter ends the row");
        while (at < same) {
            int count = std::min(longest_run, same - at);
            if (at + count == early_end) --count;
            *out++ = static_cast<std::uint8_t>(count << 4 | colour);
            at += count;
        }
    }
    return next;
}

std::vector<std::uint8_t> cel_bytes(const view_cel& cel) {
    // At most one byte a run more than whole bytes of 15, and one more in a
    // row that has to avoid its early end.
    std::size_t most = cel_header_size + static_cast<std::size_t>(cel.height);
    for (const pixel_run& run : cel.runs) most += static_cast<std::size_t>(run.count / longest_run) + 1;
    std::vector<std::uint8_t> out;
    out.reserve(most);
    put_le16(out, static_cast<std::size_t>(cel.width));
    put_le16(out, static_cast<std::size_t>(cel.height));
    out.push_back(static_cast<std::uint8_t>(cel.dx));
    out.push_back(static_cast<std::uint8_t>(cel.dy));
    out.push_back(cel.clear_key);
    out.push_back(0);  // anything else makes Sierra's interpreter flip the cel
    out.resize(most);
    std::uint8_t* at = out.data() + cel_header_size;
    std::size_t next = 0;
    for (int row = 0; row < cel.height; ++row) next = put_row(at, cel, next);
    out.resize(static_cast<std::size_t>(at - out.data()));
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

read_cel read_one_cel(std::span<const std::uint8_t> view, std::size_t at, reading how) {
    const std::size_t header = how == reading::sierra ? cel_header_size : scummvm_cel_header_size;
    if (at + header > view.size()) fault(at, "a cel header reaches past the end");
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

int row_end_padding(const view_cel& cel) {
    for (int columns = 0;; ++columns) {
        const int early_end = early_row_end(cel.width + 2 * columns);
        if (early_end <= 0 || !changes_at(cel, early_end - columns)) return columns;
    }
}

view_cel padded(const view_cel& cel, int columns) {
    if (columns == 0) return cel;
    view_cel wider = cel;
    wider.width = cel.width + 2 * columns;
    wider.runs.clear();
    std::size_t next = 0;
    for (int row = 0; row < cel.height; ++row) {
        const std::size_t row_start = wider.runs.size();
        add_run(wider.runs, row_start, cel.clear_key, columns);
        for (int covered = 0; covered < cel.width; covered += cel.runs[next++].count)
            add_run(wider.runs, row_start, cel.runs[next].colour, cel.runs[next].count);
        add_run(wider.runs, row_start, cel.clear_key, columns);
    }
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
    // Each distinct cel once, in the order of first use: each cel's bytes are
    // made in a buffer of their own, which stays where it is for the table of
    // those already written to look them up.
    std::vector<std::vector<std::uint8_t>> made;
    made.reserve(cels.size());
    std::vector<std::size_t> written(cels.size(), 0);
    std::unordered_map<std::string_view, std::size_t> offsets;
    offsets.reserve(cels.size());
    std::size_t entry = 0;
    for (const auto& loop : loops)
        for (std::size_t index : loop) {
            if (written[index] == 0) {
                const std::vector<std::uint8_t>& bytes = made.emplace_back(cel_bytes(cels[index]));
                const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                const auto [found, fresh] = offsets.try_emplace(key, out.size() - base);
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
