// The view front door: an AGI view read with ScummVM's checks, each cel turned
// into the SCI cel drawing it, and the SCI0 view written in Sierra's layout.
#include "translate/view_convert.h"

#include <cstdio>

#include "tessik/convert.h"
#include "tessik/view.h"

namespace tessik {

namespace {

// A 0-wide or 0-high cel draws nothing; SCI editors refuse such cels, so it
// becomes one transparent pixel.
sci::view_cel empty_cel(const agi::view_cel& cel, int dy) { return {1, 1, 0, dy, cel.clear_key, {{cel.clear_key, 1}}}; }

std::string cel_name(std::size_t loop, std::size_t cel) {
    return "loop " + std::to_string(loop) + " cel " + std::to_string(cel);
}

}  // namespace

sci::view_cel sci_cel(const agi::view_cel& cel, bool early, std::string& note) {
    const int dy = early ? 1 : 0;
    if (cel.width == 0 || cel.height == 0) {
        note = std::to_string(cel.width) + " x " + std::to_string(cel.height) + ", written as one transparent pixel";
        return empty_cel(cel, dy);
    }
    // A cel too wide for dx = its width keeps dx = 127 and gets transparent
    // columns on its left, so that its own pixels start where the AGI cel's do.
    const int left_padding = cel.width > widest_placed_cel ? 2 * (cel.width - widest_placed_cel) : 0;
    sci::view_cel out;
    out.width = 2 * cel.width + left_padding;
    out.height = cel.height;
    out.dx = cel.width - left_padding / 2;
    out.dy = dy;
    out.clear_key = cel.clear_key;
    out.runs.reserve(cel.runs.size() + (left_padding > 0 ? static_cast<std::size_t>(cel.height) : 0));
    std::size_t next = 0;
    for (int row = 0; row < cel.height; ++row) {
        const std::size_t row_start = out.runs.size();
        add_run(out.runs, row_start, cel.clear_key, left_padding);
        for (int covered = 0; covered < cel.width; covered += cel.runs[next++].count)
            add_run(out.runs, row_start, cel.runs[next].colour, 2 * cel.runs[next].count);
    }
    const int both_sides = sci::row_end_padding(out);
    if (left_padding > 0)
        note = std::to_string(cel.width) + " pixels wide: x displacement 127 and " + std::to_string(left_padding) +
               " transparent columns on its left" +
               (both_sides > 0 ? ", " + std::to_string(both_sides) + " more on each side for Sierra's row ends" : "");
    if (both_sides > 0) return sci::padded(out, both_sides);
    return out;
}

view_conversion convert_view(std::span<const std::uint8_t> agi_view, const view_options& options) {
    view_conversion conversion;
    agi::view view;
    try {
        view = agi::read_view(agi_view);
    } catch (const agi::view_stop& stop) {
        conversion.end = view_ending::stopped;
        conversion.reason = stop.reason();
        conversion.offset = stop.offset();
        return conversion;
    }
    conversion.description = std::move(view.description);
    std::vector<sci::view_cel> cels;
    std::vector<std::vector<std::size_t>> loops(view.loops.size());
    for (std::size_t loop = 0; loop < view.loops.size(); ++loop)
        for (std::size_t cel = 0; cel < view.loops[loop].cels.size(); ++cel) {
            std::string note;
            loops[loop].push_back(cels.size());
            cels.push_back(sci_cel(view.loops[loop].cels[cel], options.early, note));
            if (!note.empty()) conversion.notes.push_back(cel_name(loop, cel) + ": " + note);
        }
    conversion.sci = sci::write_view(loops, cels);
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
