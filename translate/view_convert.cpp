// The view front door: an AGI view read with ScummVM's checks, each cel turned
// into the SCI cel drawing it, and the SCI0 view written in Sierra's layout.
#include "translate/view_convert.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tessik/convert.h"
#include "tessik/view.h"

namespace tessik {

namespace {

// The SCI view is mostly a little smaller than the AGI one: room for the widest row beyond it.
constexpr std::size_t view_room_margin = 1024;

view_stop_reason reason_of(agi::view_fault fault) {
    switch (fault) {
    case agi::view_fault::cut_short: return view_stop_reason::cut_short;
    case agi::view_fault::empty_cel: return view_stop_reason::empty_cel;
    case agi::view_fault::long_run: return view_stop_reason::long_run;
    case agi::view_fault::unended_row: return view_stop_reason::unended_row;
    case agi::view_fault::colours_256: return view_stop_reason::colours_256;
    }
    return view_stop_reason::none;
}

std::string cel_name(std::size_t loop, std::size_t cel) {
    return "loop " + std::to_string(loop) + " cel " + std::to_string(cel);
}

// A cel wider than an x displacement holds, as a whole: dx = 127 and
// transparent columns on its left so that its own pixels start where the AGI
// cel's do, then what Sierra's row ends need (one more column on the right:
// its width is even, and one more moves the column where it ends a row into
// the middle of an AGI pixel's two). Its rows are read twice: for the columns
// where their colour changes, which decide that, then to be written.
std::size_t convert_wide_cel(const agi::view_reader& reader, const agi::cel_header& header, int dy,
                             sci::view_writer& writer, std::string& note) {
    const int left_padding = 2 * (header.width - widest_placed_cel);
    const int width = 2 * header.width + left_padding;
    pixel_run row[agi::most_runs_in_a_row];
    sci::colour_changes changes(width);
    std::size_t at = agi::view_reader::first_row(header);
    for (int y = 0; y < header.height; ++y) {
        std::size_t count = 0;
        at = reader.row(header, at, row, count);
        changes.add_row(row, count, header.clear_key, left_padding, 2);
    }
    const sci::side_columns more = sci::row_end_padding(changes);
    writer.begin_cel(width + more.left + more.right, header.height, widest_placed_cel, dy, header.clear_key);
    at = agi::view_reader::first_row(header);
    for (int y = 0; y < header.height; ++y) {
        std::size_t count = 0;
        at = reader.row(header, at, row, count);
        for (std::size_t i = 0; i < count; ++i) row[i].count *= 2;
        writer.put_row(row, count, {left_padding + more.left, more.right});
    }
    note = std::to_string(header.width) + " pixels wide: x displacement 127 and " + std::to_string(left_padding) +
           " transparent columns on its left";
    if (more.left == 0 && more.right != 0)
        note += ", " + std::to_string(more.right) + " more on its right for Sierra's row ends";
    else if (more.left != 0)
        note += ", " + std::to_string(more.left) + " more on its left and " + std::to_string(more.right) +
                " on its right for Sierra's row ends";
    return writer.end_cel();
}

// The cels converted so far, by the AGI cel they came from: a loop's cel table
// may name one cel many times (a hostile view of a kilobyte names one 255 x 255
// cel 65,025 times), and the same AGI bytes, mirrored alike, make the same SCI
// cel. An open-addressed table of indexes + 1, at least twice the view's cels.
// A view of few cels is converted cel by cel: the table would cost it more
// than converting a cel again does (real views hold 13 cels on average).
constexpr std::size_t cels_worth_remembering = 64;
class converted_cels {
public:
    explicit converted_cels(std::size_t cels) {
        if (cels == 0) return;  // nothing will be remembered: no room taken
        std::size_t slots = 16;
        while (slots < 2 * cels) slots *= 2;
        slots_.assign(slots, 0);
        cels_.reserve(cels);
    }
    // The earlier conversion of `header`'s cel, or nothing.
    const std::pair<std::size_t, std::string>* find(const agi::cel_header& header) const {
        for (std::size_t slot = first_slot(header); slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1))
            if (cels_[slots_[slot] - 1].first == key(header)) return &cels_[slots_[slot] - 1].second;
        return nullptr;
    }
    void add(const agi::cel_header& header, std::size_t data, const std::string& note) {
        std::size_t slot = first_slot(header);
        while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
        cels_.push_back({key(header), {data, note}});
        slots_[slot] = static_cast<std::uint32_t>(cels_.size());
    }

private:
    static std::size_t key(const agi::cel_header& header) { return 2 * header.offset + (header.mirrored ? 1 : 0); }
    std::size_t first_slot(const agi::cel_header& header) const {
        return (key(header) * 0x9E3779B97F4A7C15u >> 20) & (slots_.size() - 1);
    }
    std::vector<std::pair<std::size_t, std::pair<std::size_t, std::string>>> cels_;
    std::vector<std::uint32_t> slots_;
};

// A row's stretches written as SCI run bytes as they come, each AGI pixel
// two: a stretch joined is written again, longer, where it started.
struct sci_stretches {
    std::uint8_t* out;
    std::uint8_t* last = nullptr;  // where the last stretch starts
    unsigned last_pixels = 0;      // and its SCI pixels
    void start(unsigned colour, unsigned pixels) {
        last = out;
        last_pixels = 2 * pixels;
        out = sci::put_short_stretch(out, colour, last_pixels);
    }
    void join(unsigned colour, unsigned pixels) {
        last_pixels += 2 * pixels;
        out = sci::put_stretch(last, colour, last_pixels);
    }
    void rest(unsigned colour, unsigned pixels) { out = sci::put_stretch(out, colour, 2 * pixels); }
};

// The most SCI bytes the rows of a cel up to 127 AGI pixels wide take, and
// room for the last stretch's block: a row's stretches of p1, p2, ... SCI
// pixels (2 or more each) take (p + 14) / 15 bytes each, no more than 16 for
// each 15 AGI pixels.
std::size_t most_row_bytes(const agi::cel_header& cel) {
    const auto width = static_cast<std::size_t>(cel.width);
    return static_cast<std::size_t>(cel.height) * (width + width / sci::longest_run + 1) + sci::stretch_reach;
}

}  // namespace

std::size_t convert_cel(const agi::view_reader& reader, const agi::cel_header& header, bool early,
                        sci::view_writer& writer, std::string& note) {
    const int dy = early ? 1 : 0;
    if (header.width == 0 || header.height == 0) {
        // Nothing to draw; SCI editors refuse such a cel, so it becomes one transparent pixel.
        note = std::to_string(header.width) + " x " + std::to_string(header.height) + ", written as one transparent pixel";
        std::size_t at = agi::view_reader::first_row(header);
        pixel_run row[agi::most_runs_in_a_row];
        for (int y = 0; y < header.height; ++y) {  // read, for the checks
            std::size_t count = 0;
            at = reader.row(header, at, row, count);
        }
        return writer.put_cel({1, 1, 0, dy, header.clear_key, {{header.clear_key, 1}}});
    }
    if (header.width > widest_placed_cel) return convert_wide_cel(reader, header, dy, writer, note);
    writer.begin_cel(2 * header.width, header.height, header.width, dy, header.clear_key);
    std::size_t at = agi::view_reader::first_row(header);
    std::uint8_t* out = writer.begin_rows(most_row_bytes(header));
    if (header.mirrored) {
        pixel_run row[agi::most_runs_in_a_row];
        for (int y = 0; y < header.height; ++y) {
            std::size_t count = 0;
            at = reader.row(header, at, row, count);
            for (std::size_t i = 0; i < count; ++i)
                out = sci::put_stretch(out, row[i].colour, 2 * static_cast<unsigned>(row[i].count));
        }
    } else {
        sci_stretches sink{out};
        for (int y = 0; y < header.height; ++y) at = reader.row(header, at, sink);
        out = sink.out;
    }
    writer.end_rows(out);
    return writer.end_cel();
}

view_conversion convert_view(std::span<const std::uint8_t> agi_view, const view_options& options) {
    view_conversion conversion;
    try {
        agi::view_reader reader(agi_view);
        // The loop tables come first in the SCI view: the cel counts are read
        // once before, and again, checked in order, as each loop is converted.
        std::vector<std::size_t> cels_per_loop;
        for (std::size_t loop = 0; loop < reader.loops(); ++loop) cels_per_loop.push_back(reader.open_loop(loop));
        // About as many bytes as the AGI view's, and room for a row more.
        sci::view_writer writer(cels_per_loop, agi_view.size() + view_room_margin);
        std::size_t all_cels = 0;
        for (const std::size_t cels : cels_per_loop) all_cels += cels;
        converted_cels converted(all_cels <= cels_worth_remembering ? 0 : all_cels);
        for (std::size_t loop = 0; loop < reader.loops(); ++loop) {
            const std::size_t cels = reader.open_loop(loop);
            for (std::size_t cel = 0; cel < cels; ++cel) {
                const agi::cel_header header = reader.cel(cel);
                std::string note;
                if (all_cels <= cels_worth_remembering) {
                    convert_cel(reader, header, options.early, writer, note);
                } else if (const auto* earlier = converted.find(header)) {
                    writer.put_cel_again(earlier->first);
                    note = earlier->second;
                } else {
                    converted.add(header, convert_cel(reader, header, options.early, writer, note), note);
                }
                if (!note.empty()) conversion.notes.push_back(cel_name(loop, cel) + ": " + note);
            }
        }
        conversion.description = reader.description();
        conversion.sci = writer.finish();
    } catch (const agi::view_stop& stop) {
        conversion = {};
        conversion.end = view_ending::stopped;
        conversion.reason = reason_of(stop.reason());
        conversion.offset = stop.offset();
        return conversion;
    }
    conversion.size = conversion.sci.size();
    if (conversion.size > largest_loadable_file) {
        conversion.end = view_ending::too_large;
        conversion.sci.clear();
    }
    return conversion;
}

std::string describe(const view_conversion& conversion) {
    char line[200];
    const auto offset = static_cast<unsigned long long>(conversion.offset);
    switch (conversion.end) {
    case view_ending::completed:
        return {};
    case view_ending::too_large:
        std::snprintf(line, sizeof line, "the SCI view is %zu bytes, over the %zu an SCI interpreter loads",
                      conversion.size, largest_loadable_file);
        return line;
    case view_ending::stopped:
        break;
    }
    switch (conversion.reason) {
    case view_stop_reason::none:
        return {};
    case view_stop_reason::cut_short:
        std::snprintf(line, sizeof line, "bad view: a header or table due at byte %llu lies past the end of the view", offset);
        break;
    case view_stop_reason::empty_cel:
        std::snprintf(line, sizeof line, "bad view: the cel at byte %llu is 0 x 0", offset);
        break;
    case view_stop_reason::long_run:
        std::snprintf(line, sizeof line, "bad view: the run at byte %llu is longer than what is left of its row", offset);
        break;
    case view_stop_reason::unended_row:
        std::snprintf(line, sizeof line, "bad view: it ends at byte %llu, inside a cel's rows (a row without its end)", offset);
        break;
    case view_stop_reason::colours_256:
        std::snprintf(line, sizeof line, "a 256-colour view (AGI256-2): SCI0 views have 16 colours");
        break;
    }
    return line;
}

}  // namespace tessik
