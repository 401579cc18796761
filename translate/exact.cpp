// The exact conversion. Each AGI command is drawn on a model of the AGI
// screens to learn which pixels it changes; SCI commands are then proposed
// for those pixels, drawn on a model of the SCI screens, and kept only when
// the SCI screens then equal the mapped AGI screens. Line chains and pixel
// pairs through the changed pixels are exact by construction and always
// available; fills and solid pen plots are tried as the SCI interpreter's own
// fill and pattern, with the pixels they miss drawn after them.
#include "translate/exact.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "translate/convert_picture.h"
#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "streams/bytes.h"
#include "streams/codes.h"
#include "translate/colour_codes.h"
#include "translate/exact_encode.h"
#include "translate/exact_lines.h"
#include "translate/exact_plots.h"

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
constexpr sci_values mapped(std::uint8_t visual, std::uint8_t priority) {
    if (priority > agi_untouched_priority) return {visual, static_cast<std::uint8_t>(priority - first_priority_band), 0};
    if (priority == agi_untouched_priority) return {visual, 0, 0};
    return {visual, 0, static_cast<std::uint8_t>(15 - priority)};
}

// Four bytes of a word, each doubled: b0 b0 b1 b1 b2 b2 b3 b3, as four AGI
// pixels are eight SCI pixels. Whatever the byte order, a word read from four
// bytes and doubled is the word read from the eight bytes they double to.
constexpr std::uint64_t doubled(std::uint32_t four) {
    std::uint64_t x = four;
    x = (x | x << 16) & 0x0000FFFF0000FFFFu;
    x = (x | x << 8) & 0x00FF00FF00FF00FFu;
    return x | x << 8;
}

// mapped() of eight AGI priorities at once, a byte each (as those of four AGI
// pixels doubled): the SCI priorities and the control values.
struct eight_bands {
    std::uint64_t priority, control;
};
constexpr eight_bands mapped_eight(std::uint64_t priorities) {
    constexpr std::uint64_t ones = 0x0101010101010101u, high_bits = 0x80 * ones;
    // 0xFF in each byte whose priority is above 4, and in each below 4 (priorities are 0 to 15, so
    // adding 0x7B or 0x7C carries into a byte's high bit alone).
    const std::uint64_t above = (((priorities + (0x7F - agi_untouched_priority) * ones) & high_bits) >> 7) * 0xFF;
    const std::uint64_t below = (((~(priorities + (0x80 - agi_untouched_priority) * ones)) & high_bits) >> 7) * 0xFF;
    return {(priorities & above) - (first_priority_band * ones & above), (15 * ones - priorities) & below};
}
static_assert([] {
    for (std::uint64_t p = 0; p < 16; ++p) {
        const eight_bands eight = mapped_eight(p * 0x0101010101010101u);
        const sci_values one = mapped(0, static_cast<std::uint8_t>(p));
        if (eight.priority != one.priority * 0x0101010101010101u || eight.control != one.control * 0x0101010101010101u)
            return false;
    }
    return true;
}());

// Two, four and eight bytes of a screen as a word.
std::uint16_t two_at(const std::uint8_t* bytes) {
    std::uint16_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
std::uint32_t four_at(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
std::uint64_t eight_at(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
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
            try_proposal(best, fill_proposal(command), changed, agi);
            if (!agi.state().visual_on && agi.state().priority_on && best.size() > least_walled_fill_bytes(command))
                try_proposal(best, walled_fill_proposal(command, changed), changed, agi);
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

    // The fill at the doubled seeds whose AGI fill changed a pixel: at the
    // others the AGI fill found its seed closed (often filled by a seed before
    // it), and an SCI fill there would at best do nothing too.
    static bytes fill_proposal(const agi_command& command) {
        bytes fill{sci::fill};
        for (const draw::agi_point& seed : command.filling_seeds) exact::append_point(fill, 2 * seed.x, seed.y);
        return fill;
    }

    // No fewer bytes than walled_fill_proposal takes when not empty: the fill,
    // the band codes around it, and the wall drawn twice, each time at least
    // one chain (a code, a point, a step).
    static std::size_t least_walled_fill_bytes(const agi_command& command) {
        constexpr std::size_t least_wall = 1 + pic_writer::point_size + 1;
        constexpr std::size_t band_codes = 3 + 2 + 3 + 4;  // the wall's, the fill's, the undrawing's, the mends'
        return fill_proposal(command).size() + band_codes + 2 * least_wall;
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
        if (!wall_) wall_ = std::make_unique<pixel_set>();
        pixel_set& wall = *wall_;
        wall.clear();
        changed.for_each_pixel([&](int x, int y) {
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || nx >= sci_width || ny < 0 || ny >= draw::sci_height || changed.has(nx, ny)) continue;
                if (key[ny * sci_width + nx] == 0) wall.add(nx, ny);
            }
        });
        if (wall.empty()) return {};
        bytes wall_lines;
        exact::encode_as_lines(wall, exact::least_sizes_of(wall), wall_lines);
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
        misses(agi, missed);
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

    // Adds to `missed` every changed pixel where the model differs from the AGI screens.
    // The changed pixels are those of the AGI pixels the command changed, by pairs.
    void misses(const agi_drawing& agi, pixel_set& missed) const {
        const sci_screens& now = model_.screens();
        const agi_screens& want_screens = agi.screens();
        // The SCI screens are twice as wide: AGI pixel a is SCI pixels 2a and 2a + 1.
        static_assert(sci_width == 2 * agi_width);
        const auto check_pair = [&](int a) {
            const sci_values want = mapped(want_screens.visual[a], want_screens.priority[a]);
            if (two_at(&now.visual[2 * a]) == want.visual * 0x0101u &&
                two_at(&now.priority[2 * a]) == want.priority * 0x0101u &&
                two_at(&now.control[2 * a]) == want.control * 0x0101u)
                return;
            for (const int i : {2 * a, 2 * a + 1})
                if (now.visual[i] != want.visual || now.priority[i] != want.priority || now.control[i] != want.control)
                    missed.add(i % sci_width, i / sci_width);
        };
        // Four AGI pixels along a run are eight SCI pixels along the row: checked a word
        // at a time, and a pixel at a time only where they differ. On a screen the
        // command drew on, every pixel it changed holds the value it drew with.
        const agi_state& state = agi.state();
        const sci_values drawn = mapped(state.visual_colour, state.priority_colour);
        constexpr std::uint64_t each_byte = 0x0101010101010101u;
        // The bands of the last four priorities read, mapped again only where
        // they differ (along a run they seldom do).
        std::uint32_t last_priorities = 0;
        eight_bands last_bands = mapped_eight(0);
        const auto four_match = [&](int a) {
            const std::uint64_t visual = state.visual_on ? drawn.visual * each_byte : doubled(four_at(&want_screens.visual[a]));
            if (eight_at(&now.visual[2 * a]) != visual) return false;
            if (state.priority_on)
                return eight_at(&now.priority[2 * a]) == drawn.priority * each_byte &&
                       eight_at(&now.control[2 * a]) == drawn.control * each_byte;
            if (const std::uint32_t priorities = four_at(&want_screens.priority[a]); priorities != last_priorities) {
                last_priorities = priorities;
                last_bands = mapped_eight(doubled(priorities));
            }
            return eight_at(&now.priority[2 * a]) == last_bands.priority &&
                   eight_at(&now.control[2 * a]) == last_bands.control;
        };
        for (const agi_drawing::pixel_run& run : agi.changed()) {
            int a = run.first;
            for (; a + 3 <= run.last; a += 4)
                if (!four_match(a))
                    for (int b = a; b < a + 4; ++b) check_pair(b);
            for (; a <= run.last; ++a) check_pair(a);
        }
    }

    // Draws the commands on the model; false when they fail to draw, or write
    // a pixel outside `changed` with another value than it had.
    bool draws_only_changes(const bytes& commands, const pixel_set& changed) {
        if (model_.draw_commands(commands)) return false;
        const sci_screens& now = model_.screens();
        const sci_drawing::journal_screens earlier = model_.journal_earlier();
        for (const sci_drawing::journal_run& run : model_.journal()) {
            // A line's runs are mostly of one pixel, a fill's of many.
            if (run.count == 1 ? changed.has_index(run.first) : changed.has_run(run.first, run.count)) continue;
            for (int k = 0; k < run.count; ++k) {
                const int i = run.first + k;
                const std::size_t e = run.earlier + static_cast<std::size_t>(k);
                if (changed.has_index(i)) continue;
                if (now.visual[i] != earlier.visual[e] || now.priority[i] != earlier.priority[e] ||
                    now.control[i] != earlier.control[e])
                    return false;
            }
        }
        return true;
    }

    sci_drawing model_;
    sci_selection selection_;
    bytes out_;
    exact::command_joiner joiner_;
    // Pixel sets reused from command to command. A line proposal takes
    // rest_ and missed_ as its scratch space: both are filled anew only after
    // the proposal is made, when it is tried.
    pixel_set changed_, rest_, cells_, missed_;
    std::unique_ptr<pixel_set> wall_;  // made for the first walled fill: few pictures have one
    bytes rest_lines_;
};

// Asks the kernel for the memory's whole pages at once, ready to be written:
// one call costs less than a page fault at the first write to each. A hint
// only: where it fails, the pages come as they are first written.
void prefault(void* memory, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + page - 1) / page * page, end = (start + size) / page * page;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)size;
#endif
}

// Memory for one T at a time on each thread, kept from one exact conversion
// to the next: the C library may give an allocation this large back to the
// system when it is freed (it always does the first, a mapping of its own),
// and the next one would take a page fault at the first write to each of its
// pages again. The first time, its pages are taken at once, as its
// constructor writes them all (screens filled, pixel sets cleared).
template <typename T>
class kept_room {
public:
    struct end {
        void operator()(T* object) const { object->~T(); }
    };
    using object = std::unique_ptr<T, end>;

    // A new T in the room; the one made before must have ended.
    template <typename... Args>
    object make(Args&&... args) {
        if (!memory_) {
            memory_.reset(::operator new(sizeof(T)));
            prefault(memory_.get(), sizeof(T));
        }
        return object(new (memory_.get()) T(std::forward<Args>(args)...));
    }

private:
    struct release {
        void operator()(void* memory) const { ::operator delete(memory); }
    };
    std::unique_ptr<void, release> memory_;
};

thread_local kept_room<exact_converter> converter_room;
thread_local kept_room<agi_drawing> agi_room;

}  // namespace

void convert_picture_exact(std::span<const std::uint8_t> picture, pic_writer& out) {
    // Stop where the default conversion stops, with the same stop. Any buffer
    // size gives the same conversion; small ones spare touching 128 KiB.
    constexpr std::size_t stop_buffer_size = 4096;
    const std::optional<picture_stop> stop = convert_in_memory(picture, stop_buffer_size).stop;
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
