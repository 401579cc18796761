// The exact conversion. Each AGI command is drawn on a model of the AGI
// screens to learn which pixels it changes; SCI commands are then proposed
// for those pixels, drawn on a model of the SCI screens, and kept only when
// the SCI screens then equal the mapped AGI screens. Line chains and pixel
// pairs through the changed pixels are exact by construction and always
// available; fills and solid pen plots are tried as the SCI interpreter's own
// fill and pattern, with the pixels they miss drawn after them.
#include "translate/exact.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "translate/convert_picture.h"
#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "streams/agi_commands.h"
#include "streams/bytes.h"
#include "streams/codes.h"
#include "streams/sci_commands.h"
#include "translate/exact_bounds.h"
#include "translate/exact_cells.h"
#include "translate/exact_chains.h"
#include "translate/exact_fills.h"
#include "translate/exact_lines.h"
#include "translate/exact_plots.h"
#include "translate/exact_verify.h"
#include "translate/kept_room.h"
#include "translate/pixel_set.h"
#include "translate/value_mapping.h"

namespace tessik {

namespace {

using bytes = std::vector<std::uint8_t>;
using agi_to_sci::exact_white;
using agi_to_sci::sci_values;
using draw::agi_command;
using draw::agi_drawing;
using draw::agi_state;
using draw::agi_width;
using draw::sci_drawing;
using exact::pixel_set;

void append(bytes& to, std::initializer_list<std::uint8_t> more) {
    for (const std::uint8_t b : more) to.push_back(b);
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
    // Chains that take no more than the least chains could take for the
    // changed pixels: a proposal of their size is taken over them.
    bool yields_ties = false;
    // Chains through just the changed pixels, in the colours selected: what
    // they draw is known without reading them back.
    bool draws_changed = false;

    std::size_t size() const { return found ? commands.size() : SIZE_MAX; }
    // The largest a proposal and its mends may take to replace this candidate.
    std::size_t largest_replacement() const { return yields_ties ? size() : size() - 1; }
};

// An output this large can no longer be brought under what Sierra's
// interpreter loads (outputs only grow): from there on, line proposals (whose search costs more than chains)
// are no longer tried, and chains run along rows only, so that the time stays
// bounded on any input. Fills and pen plots are still proposed: they cost what
// they draw, and save the most.
constexpr std::size_t beyond_loading = sci::largest_loadable_file;

// Chains of this many bytes or fewer (a command and a few steps) are left as
// they are: a line proposal seldom beats them, and each costs a trial.
constexpr std::size_t least_worth_following = 10;

class exact_converter {
public:
    exact_converter() { model_.draw_commands(sci::prologue); }

    void convert(const agi_command& command, const agi_drawing& agi) {
        if (!draws(command.code) || agi.changed().empty()) return;
        const pixel_set& changed = collect_changed(agi);
        const bytes colours = select_colours(agi.state());
        if (!colours.empty()) model_.draw_commands(colours);
        // A fill's proposals come first: when one is no larger than the least
        // the chains could take, the chains need not be encoded at all. Other
        // commands change few pixels: their chains come first, so that a
        // proposal no smaller is never drawn. Either way, of a proposal and
        // chains of the same size the chains are kept, unless that size is
        // the least the chains could take.
        const bool chains_first = command.code != agi::fill;
        candidate best{{}, selection_.pattern, false, false};
        if (chains_first) {
            const exact::least_sizes least = exact::least_sizes_of(changed);
            best = plain(changed, least, selection_.pattern, SIZE_MAX);
            best.yields_ties = best.size() <= least.smallest();
            best.draws_changed = best.found;
        }
        if (command.code == agi::fill) {
            try_proposal(best, exact::fill_proposal(command), changed, agi);
            if (!agi.state().visual_on && agi.state().priority_on && best.size() > exact::least_walled_fill_bytes(command))
                try_proposal(best, walled_fill(command, changed), changed, agi);
        }
        if (is_line(command.code) && command.points.size() >= 2 && !hopeless() && best.size() > least_worth_following)
            propose_lines(best, command, changed, agi);
        if (command.code == agi::pen_plot) propose_plots(best, command, changed, agi);
        if (!chains_first) take_chains_no_larger(best, changed);
        model_.stop_journal();
        if (!best.drawn) draw(best, agi);
        selection_.pattern = best.pattern;
        joiner_.append(out_, colours);
        joiner_.append(out_, best.commands);
    }

    const bytes& commands() const { return out_; }

private:
    // SCI lines through a line command's doubled pixels. With steep lines:
    // the others followed, the steep ones walked. (Left to the mends alone,
    // they seldom win now that the mends' chains take sloped lines, and the
    // trial costs a draw.) Not for corner runs, whose lines are all level or
    // upright: the follower keeps to an upright line's doubled pixels by itself.
    void propose_lines(candidate& best, const agi_command& command, const pixel_set& changed, const agi_drawing& agi) {
        const bool corners = command.code == agi::corner_run_x_first || command.code == agi::corner_run_y_first;
        const std::size_t steep = corners ? 0 : count_steep(command.points);
        bool walked = false;
        if (steep > 0) {
            // The walks first: without any, or with more bytes than could win,
            // the lines before them need not be followed.
            bytes walks;
            exact::append_steep_walks(walks, command.points);
            walked = !walks.empty();
            // (The proposals' scratch sets are the mends': they are made before any trial.)
            if (walked && walks.size() <= best.largest_replacement()) {
                bytes proposal = exact::line_proposal(command.points, rest_, missed_, true);
                proposal.insert(proposal.end(), walks.begin(), walks.end());
                try_proposal(best, std::move(proposal), changed, agi);
            }
        }
        // Every line followed, unless most are steep and walked: then
        // that seldom wins, for the cost of a trial.
        if (!walked || 2 * steep < command.points.size() - 1)
            try_proposal(best, exact::line_proposal(command.points, rest_, missed_), changed, agi);
    }

    // A solid pen's plots as SCI patterns, one more pattern of its cover at a time.
    void propose_plots(candidate& best, const agi_command& command, const pixel_set& changed, const agi_drawing& agi) {
        const std::uint8_t pen = agi.state().pen;
        for (const exact::plot_patterns& plots : exact::plot_proposals(command.points, pen, selection_.pattern))
            try_proposal(best, plots.commands, plots.pattern, changed, agi);
    }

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

    // The SCI pixels of the AGI pixels the last command changed, both of each,
    // taken a run along a row at a time (a fill changes whole runs).
    const pixel_set& collect_changed(const agi_drawing& agi) {
        changed_.clear();
        for_each_changed_run(agi, [&](int y, int left, int right) {
            if (right == left + 1) changed_.add_pair(left, y);  // as most of a line's are
            else changed_.add_run(y, left, right);
        });
        return changed_;
    }

    // Calls each(y, left, right) for the SCI pixels of each run of AGI pixels
    // the last command changed: both SCI pixels of each.
    template <typename each_run>
    static void for_each_changed_run(const agi_drawing& agi, each_run each) {
        for (const agi_drawing::pixel_run& run : agi.changed()) {
            const int x = run.first % agi_width, y = run.first / agi_width;
            each(y, 2 * x, 2 * (x + run.last - run.first) + 1);
        }
    }

    // Selects the SCI colours that draw what the AGI state draws.
    bytes select_colours(const agi_state& state) {
        bytes codes;
        const std::uint8_t colour =
            (state.visual_colour & 0x0F) == agi_to_sci::agi_white ? exact_white : state.visual_colour & 0x0F;
        if (state.visual_on != selection_.visual_on || (state.visual_on && colour != selection_.colour)) {
            if (state.visual_on) {
                append(codes, {sci::visual_colour, colour});
                selection_.colour = colour;
            } else {
                codes.push_back(sci::visual_off);
            }
            selection_.visual_on = state.visual_on;
        }
        const sci_values bands = agi_to_sci::exact_values(0, state.priority_colour & 0x0F);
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

    // The chains in place of `best` when no larger. Not encoded where `best`
    // takes no more than the least they could, nor their least sizes counted
    // where it takes no more than any set's chains could.
    void take_chains_no_larger(candidate& best, const pixel_set& changed) {
        if (best.size() <= exact::least_size_of_any) return;
        const exact::least_sizes least = exact::least_sizes_of(changed, best.size());
        if (best.size() <= least.smallest()) return;
        candidate chains = plain(changed, least, selection_.pattern, best.size());
        if (!chains.found) return;
        if (best.drawn) model_.undo();
        best = std::move(chains);
        best.draws_changed = true;
    }

    // Draws the candidate on the model. Chains through the changed pixels draw
    // them in the colours selected, and select the pattern they end with.
    void draw(const candidate& chosen, const agi_drawing& agi) {
        if (!chosen.draws_changed) {
            model_.draw_commands(chosen.commands);
            return;
        }
        if (chosen.pattern != selection_.pattern) model_.draw_commands(bytes{sci::pattern, chosen.pattern});
        for_each_changed_run(agi, [&](int y, int left, int right) { model_.draw_run(y, left, right); });
    }

    // Lines through the pixels, or their short row runs as 2x1 patterns and
    // lines for the rest, whichever is smaller (the lines on a tie), when it takes no more than
    // `budget` bytes; else none (not found). `least` is least_sizes_of(pixels),
    // with a cap or none: what cannot be within the budget, or smaller than
    // the lines, is not encoded.
    candidate plain(const pixel_set& pixels, const exact::least_sizes& least, std::uint8_t pattern,
                    std::size_t budget) {
        const bool quick = hopeless();
        candidate lines{{}, pattern, false};
        lines.found = exact::encode_as_lines(pixels, least, lines.commands, quick, budget);
        if (pixels.empty() || least.cells == SIZE_MAX) return lines;
        const std::size_t limit = lines.found ? lines.commands.size() - 1 : budget;
        const bool selects = pattern != exact::cell_pattern;  // the pattern selected first
        if (least.cells_and_rest + (selects ? 2 : 0) > limit) return lines;
        pixel_set& rest = rest_;
        rest.clear();
        const bytes cells = exact::encode_as_cells(pixels, rest, cells_, !quick);
        bytes mixed;
        if (selects) mixed = {sci::pattern, exact::cell_pattern};
        mixed.insert(mixed.end(), cells.begin(), cells.end());
        if (mixed.size() > limit) return lines;
        bytes& rest_lines = rest_lines_;
        const std::size_t rest_budget = limit - mixed.size();
        if (!exact::encode_as_lines(rest, exact::least_sizes_of(rest, rest_budget), rest_lines, quick, rest_budget))
            return lines;
        mixed.insert(mixed.end(), rest_lines.begin(), rest_lines.end());
        return {std::move(mixed), exact::cell_pattern, false};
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
    void try_proposal(candidate& best, bytes proposal, const pixel_set& changed, const agi_drawing& agi) {
        try_proposal(best, std::move(proposal), selection_.pattern, changed, agi);
    }

    // The same for a proposal that selects patterns: `pattern` is the one selected after it.
    void try_proposal(candidate& best, bytes proposal, std::uint8_t pattern, const pixel_set& changed,
                      const agi_drawing& agi) {
        if (proposal.empty() || proposal.size() > best.largest_replacement()) return;  // it cannot replace it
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
        exact::add_misses(model_.screens(), agi, missed);
        if (missed.empty()) {  // exact as it is, as most fills are
            best = {std::move(proposal), pattern, true};
            return;
        }
        const std::size_t repair_budget = best.largest_replacement() - proposal.size();
        candidate repair = plain(missed, exact::least_sizes_of(missed, repair_budget), pattern, repair_budget);
        if (!repair.found || model_.draw_commands(repair.commands)) {
            model_.undo();
            return;
        }
        proposal.insert(proposal.end(), repair.commands.begin(), repair.commands.end());
        best = {std::move(proposal), repair.pattern, true};
    }

    // Draws the commands on the model; false when they fail to draw, or write
    // a pixel outside `changed` with another value than it had.
    bool draws_only_changes(const bytes& commands, const pixel_set& changed) {
        return !model_.draw_commands(commands) && exact::journal_within(model_, changed);
    }

    // The walled fill (made for the first walled fill: few pictures have one).
    bytes walled_fill(const agi_command& command, const pixel_set& changed) {
        if (!wall_) wall_ = std::make_unique<pixel_set>();
        return exact::walled_fill_proposal(command, changed, model_.screens(), selection_.priority, selection_.control,
                                           *wall_);
    }

    sci_drawing model_;
    sci_selection selection_;
    bytes out_;
    sci::command_joiner joiner_;
    // Pixel sets reused from command to command. A line proposal takes
    // rest_ and missed_ as its scratch space: both are filled anew only after
    // the proposal is made, when it is tried.
    pixel_set changed_, rest_, cells_, missed_;
    std::unique_ptr<pixel_set> wall_;  // made for the first walled fill: few pictures have one
    bytes rest_lines_;
};

thread_local exact::kept_room<exact_converter> converter_room;
thread_local exact::kept_room<agi_drawing> agi_room;

}  // namespace

void convert_picture_exact(std::span<const std::uint8_t> picture, pic_writer& out) {
    // Stop where the default conversion stops, with the same stop.
    const std::optional<picture_stop> stop = agi::conversion_stop(picture);
    std::size_t limit = picture.size() + 1;
    if (stop) limit = stop->kind() == stop_kind::cut_short ? picture.size() : stop->offset() + 1;

    // Screens and pixel sets: too large for the stack.
    const auto converter = converter_room.make();
    const auto agi = agi_room.make(picture);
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
    return collect_in_memory([&](pic_writer& out) { convert_picture_exact(picture, out); });
}

}  // namespace tessik
