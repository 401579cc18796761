// The exact conversion. Each AGI command is drawn on a model of the AGI
// screens to learn which pixels it changes; SCI commands are then proposed
// for those pixels, drawn on a model of the SCI screens, and kept only when
// the SCI screens then equal the mapped AGI screens. Line chains and pixel
// pairs through the changed pixels are exact by construction and always
// available; fills and solid pen plots are tried as the SCI interpreter's own
// fill and pattern, with the pixels they miss drawn after them.
#include "translate/exact.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/convert_picture.h"
#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "streams/bytes.h"
#include "streams/codes.h"
#include "translate/colour_codes.h"
#include "translate/exact_encode.h"
#include "translate/exact_lines.h"

namespace tessik {

namespace {

using bytes = std::vector<std::uint8_t>;
using draw::agi_command;
using draw::agi_drawing;
using draw::agi_screens;
using draw::agi_state;
using draw::sci_drawing;
using draw::sci_screens;
using exact::pixel_set;

void append(bytes& to, std::initializer_list<std::uint8_t> more) {
    for (const std::uint8_t b : more) to.push_back(b);
}

constexpr int agi_width = draw::agi_width;
constexpr int agi_height = draw::agi_height;
constexpr int sci_width = draw::sci_width;

// AGI white as an SCI colour byte: palette 0, entry 31, solid white.
constexpr std::uint8_t sci_white = 0x1F;
using colour_codes::agi_white;
using colour_codes::first_priority_band;
constexpr std::uint8_t agi_untouched_priority = 4;

// What the SCI screens show for one AGI pixel.
struct sci_values {
    std::uint8_t visual, priority, control;
};

// Priorities 5 to 15 are SCI priorities 2 to 12; 4, AGI's untouched value,
// is SCI's untouched state; 0 to 3 are the control values 15 to 12.
sci_values mapped(std::uint8_t visual, std::uint8_t priority) {
    if (priority > agi_untouched_priority) return {visual, static_cast<std::uint8_t>(priority - first_priority_band), 0};
    if (priority == agi_untouched_priority) return {visual, 0, 0};
    return {visual, 0, static_cast<std::uint8_t>(15 - priority)};
}

// The colours and the pattern the output has selected so far.
struct sci_selection {
    bool visual_on = true;  // the prologue leaves visual colour 0 on
    std::uint8_t colour = 0;
    bool bands_on = false;  // priority and control switch together
    std::uint8_t priority = 0, control = 0;
    std::uint8_t pattern = 0;
};

struct candidate {
    bytes commands;
    std::uint8_t pattern;  // the pattern selected after them
    bool drawn = false;    // whether the model holds them, drawn under its journal
    bool found = true;     // false: no candidate yet

    std::size_t size() const { return found ? commands.size() : SIZE_MAX; }
};

// An output this large can no longer be brought under what Sierra's
// interpreter loads (outputs only grow): from there on, line proposals (whose search costs more than chains)
// are no longer tried, and chains run along rows only, so that the time stays
// bounded on any input. Fills and pen plots are still proposed: they cost what
// they draw, and save the most.
constexpr std::size_t beyond_loading = sci::largest_loadable_file;

class exact_converter {
public:
    exact_converter() { model_.draw_commands(sci::prologue); }

    void convert(const agi_command& command, const agi_drawing& agi) {
        if (!draws(command.code) || agi.changed().empty()) return;
        changed_.clear();
        for (const int i : agi.changed()) {
            const int x = i % agi_width, y = i / agi_width;
            changed_.add_pair(2 * x, y);
        }
        const pixel_set& changed = changed_;
        const bytes colours = select_colours(agi.state());
        if (!colours.empty()) model_.draw_commands(colours);
        // The proposals first: when one is no larger than the least the
        // chains could take, the chains need not be encoded at all.
        candidate best{{}, selection_.pattern, false, false};
        if (command.code == agi::fill) {
            try_proposal(best, fill_proposal(command), changed, agi);
            if (!agi.state().visual_on && agi.state().priority_on)
                try_proposal(best, walled_fill_proposal(command, changed), changed, agi);
        }
        if (is_line(command.code) && command.points.size() >= 2 && !hopeless()) {
            // With steep lines: the others followed, the steep ones walked.
            // (Left to the mends alone, they seldom win now that the mends'
            // chains take sloped lines, and the trial costs a draw.)
            // Not for corner runs, whose lines are all level or upright: the
            // follower keeps to an upright line's doubled pixels by itself.
            const bool corners = command.code == agi::corner_run_x_first || command.code == agi::corner_run_y_first;
            const std::size_t steep = corners ? 0 : count_steep(command.points);
            bool walked = false;
            if (steep > 0) {
                bytes proposal = exact::line_proposal(command.points, allowed_, covered_, true);
                const std::size_t left = proposal.size();
                exact::append_steep_walks(proposal, command.points);
                walked = proposal.size() > left;
                if (walked) try_proposal(best, proposal, changed, agi);
            }
            // Every line followed, unless most are steep and walked: then
            // that seldom wins, for the cost of a trial.
            if (!walked || 2 * steep < command.points.size() - 1)
                try_proposal(best, exact::line_proposal(command.points, allowed_, covered_), changed, agi);
        }
        if (command.code == agi::pen_plot) {
            if (const auto plots = plot_proposal(command, agi.state().pen))
                try_proposal(best, *plots, changed, agi);
        }
        if (best.size() > exact::least_chain_bytes(changed)) {
            candidate chains = plain(changed, selection_.pattern);
            if (chains.size() <= best.size()) {
                if (best.drawn) model_.undo();
                best = std::move(chains);
            }
        }
        model_.stop_journal();
        if (!best.drawn) model_.draw_commands(best.commands);
        selection_.pattern = best.pattern;
        out_.insert(out_.end(), colours.begin(), colours.end());
        out_.insert(out_.end(), best.commands.begin(), best.commands.end());
    }

    const bytes& commands() const { return out_; }

private:
    // Colour, priority and pen codes change no pixel; their state is selected
    // when a command draws with it.
    static bool draws(std::uint8_t code) {
        return code != agi::visual_colour && code != agi::visual_off && code != agi::priority_colour &&
               code != agi::priority_off && code != agi::pen;
    }

    bool hopeless() const { return out_.size() > beyond_loading; }

    static bool is_line(std::uint8_t code) {
        return code == agi::corner_run_y_first || code == agi::corner_run_x_first || code == agi::absolute_line_run ||
               code == agi::relative_line_run;
    }

    // How many of the lines through the points are steep.
    static std::size_t count_steep(const std::vector<draw::agi_point>& points) {
        std::size_t steep = 0;
        for (std::size_t i = 1; i < points.size(); ++i) steep += exact::is_steep(points[i - 1], points[i]);
        return steep;
    }

    // Selects the SCI colours that draw what the AGI state draws.
    bytes select_colours(const agi_state& state) {
        bytes codes;
        const std::uint8_t colour = (state.visual_colour & 0x0F) == agi_white ? sci_white : state.visual_colour & 0x0F;
        if (state.visual_on != selection_.visual_on || (state.visual_on && colour != selection_.colour)) {
            if (state.visual_on) {
                append(codes, {sci::visual_colour, colour});
                selection_.colour = colour;
            } else {
                codes.push_back(sci::visual_off);
            }
            selection_.visual_on = state.visual_on;
        }
        const sci_values bands = mapped(0, state.priority_colour & 0x0F);
        if (state.priority_on) {
            if (!selection_.bands_on || bands.priority != selection_.priority)
                append(codes, {sci::priority_colour, bands.priority});
            if (!selection_.bands_on || bands.control != selection_.control)
                append(codes, {sci::control_colour, bands.control});
            selection_.priority = bands.priority;
            selection_.control = bands.control;
        } else if (selection_.bands_on) {
            append(codes, {sci::priority_off, sci::control_off});
        }
        selection_.bands_on = state.priority_on;
        return codes;
    }

    // Lines through the pixels, or pixel pairs as patterns and lines for the rest,
    // whichever is smaller.
    candidate plain(const pixel_set& pixels, std::uint8_t pattern) {
        const bool quick = hopeless();
        candidate lines{exact::encode_as_lines(pixels, quick), pattern, false};
        pixel_set& rest = rest_;
        rest.clear();
        bytes cells = exact::encode_as_cells(pixels, rest, cells_);
        if (cells.empty()) return lines;
        bytes mixed;
        if (pattern != exact::cell_pattern) mixed = {sci::pattern, exact::cell_pattern};
        mixed.insert(mixed.end(), cells.begin(), cells.end());
        const bytes rest_lines = exact::encode_as_lines(rest, quick);
        mixed.insert(mixed.end(), rest_lines.begin(), rest_lines.end());
        if (mixed.size() < lines.commands.size()) return {std::move(mixed), exact::cell_pattern, false};
        return lines;
    }

    static bytes fill_proposal(const agi_command& command) {
        bytes fill{sci::fill};
        for (const draw::agi_point& seed : command.points) exact::append_point(fill, 2 * seed.x, seed.y);
        return fill;
    }

    // A fill with visual drawing off, walled in. SCI keys such a fill on
    // priority 0 (or, for a control value, on control 0), which AGI's
    // untouched priority shares with the pixels of the control bands (or of
    // the priority bands), so the fill leaks through them. Their pixels next to
    // the area get a band value first and it is taken back after the fill:
    // the wall drawn, the fill, the wall undrawn, the colours selected again
    // for the mends. Empty where nothing would leak.
    bytes walled_fill_proposal(const agi_command& command, const pixel_set& changed) {
        const bool by_priority = selection_.priority != 0;  // else the fill follows the control screen
        const sci_screens& screens = model_.screens();
        const auto& key = by_priority ? screens.priority : screens.control;
        pixel_set& wall = wall_;
        wall.clear();
        for (const int i : changed.list) {
            const int x = i % sci_width, y = i / sci_width;
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || nx >= sci_width || ny < 0 || ny >= draw::sci_height || changed.has(nx, ny)) continue;
                if (key[ny * sci_width + nx] == 0) wall.add(nx, ny);
            }
        }
        if (wall.empty()) return {};
        const bytes wall_lines = exact::encode_as_lines(wall);
        constexpr std::uint8_t wall_value = 1;
        const std::uint8_t band = by_priority ? sci::priority_colour : sci::control_colour;
        const std::uint8_t other_band_off = by_priority ? sci::control_off : sci::priority_off;
        bytes out{band, wall_value, other_band_off};
        out.insert(out.end(), wall_lines.begin(), wall_lines.end());
        if (by_priority)
            append(out, {sci::priority_colour, selection_.priority, sci::control_colour, selection_.control});
        else
            append(out, {sci::control_colour, selection_.control});
        const bytes fill = fill_proposal(command);
        out.insert(out.end(), fill.begin(), fill.end());
        append(out, {band, 0, other_band_off});
        out.insert(out.end(), wall_lines.begin(), wall_lines.end());
        append(out, {sci::priority_colour, selection_.priority, sci::control_colour, selection_.control});
        return out;
    }

    // A solid pen's plots as SCI patterns of the same size and shape, placed so
    // that the SCI box starts at the doubled AGI box. None at the right edge,
    // where the two interpreters place the box differently (ScummVM moves it
    // left as soon as it touches column 320): such plots are left to the
    // chains, which both draw alike. Size-0 textured patterns, which Sierra's
    // interpreter reads otherwise, are never proposed: textured pens are not.
    std::optional<bytes> plot_proposal(const agi_command& command, std::uint8_t pen) const {
        if ((pen & agi::pen_textured) != 0) return std::nullopt;
        const int size = pen & agi::pen_size_mask;
        const std::uint8_t pattern = pen & (agi::pen_size_mask | agi::pen_rectangle);
        bytes plots;
        if (pattern != selection_.pattern) plots = {sci::pattern, pattern};
        plots.push_back(sci::absolute_patterns);
        for (const draw::agi_point& plot : command.points) {
            // The AGI box: its left edge on the doubled grid, kept inside the screen.
            const int left = std::clamp(2 * plot.x - size, 0, sci_width - 2 * size) / 2;
            const int top = std::clamp(plot.y - size, 0, std::max(0, agi_height - 1 - 2 * size));
            if (2 * left + 2 * size + 2 >= sci_width) return std::nullopt;
            exact::append_point(plots, 2 * left + size, top + size);
        }
        return plots;
    }

    // Draws the proposal on the model under its journal; where it changed
    // nothing it should not have, the changed pixels it missed or got wrong
    // are drawn after it, and the whole replaces `best` when smaller. The
    // journal holds the pixels it wrote, so the check costs what it drew.
    //
    // Every output must draw alike by ScummVM's and Sierra's rules, and the
    // check by ScummVM's rules is enough for every proposal made here:
    // - chains and line proposals draw lines within the screen and 2x1
    //   patterns away from the right edge, which both draw alike;
    // - solid pen plots are proposed only away from the right edge, never
    //   textured (so never a textured size-0 pattern);
    // - a fill differs only where ScummVM leaves out a band whose value the
    //   seed already holds, and Sierra's interpreter writes it over the whole
    //   area. The area is the same by both (keyed by the visual screen, or by
    //   the priority screen, which a priority-only fill always writes), every
    //   pixel of it changes, and every changed pixel must show the selected
    //   band values (the selection is what the AGI command draws with). So
    //   where the fill and its mends are exact by ScummVM's rules, Sierra's
    //   band writes are what the mends wrote there anyway.
    // The tests draw every output by both rules.
    void try_proposal(candidate& best, const bytes& proposal, const pixel_set& changed, const agi_drawing& agi) {
        if (proposal.empty() || proposal.size() >= best.size()) return;  // it cannot be smaller
        if (best.drawn) {  // the model must be as before the command again
            model_.undo();
            best.drawn = false;
        }
        model_.start_journal();
        if (!draws_only_changes(proposal, changed)) {
            model_.undo();
            return;
        }
        pixel_set& missed = missed_;
        missed.clear();
        misses(agi, missed);
        candidate repair = plain(missed, pattern_of(proposal));
        if (proposal.size() + repair.commands.size() >= best.size() ||
            (!missed.empty() && model_.draw_commands(repair.commands))) {
            model_.undo();
            return;
        }
        bytes whole = proposal;
        whole.insert(whole.end(), repair.commands.begin(), repair.commands.end());
        best = {std::move(whole), repair.pattern, true};
    }

    // Adds to `missed` every changed pixel where the model differs from the AGI screens.
    // The changed pixels are those of the AGI pixels the command changed, by pairs.
    void misses(const agi_drawing& agi, pixel_set& missed) const {
        const sci_screens& now = model_.screens();
        const agi_screens& want_screens = agi.screens();
        for (const int a : agi.changed()) {
            const sci_values want = mapped(want_screens.visual[a], want_screens.priority[a]);
            const int first = (a / agi_width) * sci_width + 2 * (a % agi_width);
            for (const int i : {first, first + 1})
                if (now.visual[i] != want.visual || now.priority[i] != want.priority || now.control[i] != want.control)
                    missed.add_index(i);
        }
    }

    // Draws the commands on the model; false when they fail to draw, or write
    // a pixel outside `changed` with another value than it had.
    bool draws_only_changes(const bytes& commands, const pixel_set& changed) {
        if (model_.draw_commands(commands)) return false;
        const sci_screens& now = model_.screens();
        for (const sci_drawing::journal_entry& e : model_.journal()) {
            if (changed.has_index(e.index)) continue;
            if (now.visual[e.index] != e.visual || now.priority[e.index] != e.priority ||
                now.control[e.index] != e.control)
                return false;
        }
        return true;
    }

    std::uint8_t pattern_of(const bytes& proposal) const {
        return proposal.size() >= 2 && proposal[0] == sci::pattern ? proposal[1] : selection_.pattern;
    }

    sci_drawing model_;
    sci_selection selection_;
    bytes out_;
    // Pixel sets reused from command to command.
    pixel_set changed_, rest_, cells_, missed_, allowed_, covered_, wall_;
};

}  // namespace

void convert_picture_exact(std::span<const std::uint8_t> picture, pic_writer& out) {
    // Stop where the default conversion stops, with the same stop. Any buffer
    // size gives the same conversion; small ones spare touching 128 KiB.
    constexpr std::size_t stop_buffer_size = 4096;
    const std::optional<picture_stop> stop = convert_in_memory(picture, stop_buffer_size).stop;
    std::size_t limit = picture.size() + 1;
    if (stop) limit = stop->kind() == stop_kind::cut_short ? picture.size() : stop->offset() + 1;

    // Screens and pixel sets: too large for the stack.
    const auto converter = std::make_unique<exact_converter>();
    const auto agi = std::make_unique<agi_drawing>(picture);
    while (const agi_command* command = agi->draw_next()) {
        if (command->end >= limit) break;
        converter->convert(*command, *agi);
    }
    out.put_start();
    out.put_block(converter->commands());
    if (stop) throw *stop;
    out.put_byte(sci::end);
}

conversion_result convert_exact_in_memory(std::span<const std::uint8_t> picture) {
    memory_sink sink;
    conversion_result result;
    {
        pic_writer out(sink);
        try {
            convert_picture_exact(picture, out);
        } catch (const picture_stop& stop) {
            result.stop = stop;
        }
        out.flush();
    }
    result.output = sink.bytes();
    return result;
}

}  // namespace tessik
