/*
 * Draws an AGI resource and the SCI one made from it, then counts how well they match. For a
 * picture the AGI stream is drawn once and the SCI file twice, by two interpreters' rules, and
 * each result goes to compare_pictures; worst_of and report_order turn those figures into a rank.
 * Views take a shorter path through draw_views. No state is shared between calls.
 */
#include "preview/figures.h"

#include <exception>
#include <utility>

namespace tessik::preview {

using namespace draw;

namespace {

std::string draw_problem(const std::optional<draw_error>& error) {
    return error ? error->message + " (byte offset " + std::to_string(error->offset) + ")" : "";
}

}  // namespace

std::unique_ptr<drawn_picture> draw_picture(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci,
                                            bool exact) {
    auto drawn = std::make_unique<drawn_picture>();
    picture_figures& f = drawn->figures;
    if (agi.empty()) return drawn;
    const auto agi_error = draw_agi_picture(agi, drawn->agi);
    f.agi_drawn = !agi_error;
    f.agi_problem = draw_problem(agi_error);
    // The AGI screens and any drawing problem are already kept, so a caller can show them without
    // a comparison.
    if (sci.empty()) return drawn;
    f.compared = true;
    const value_mapping how = exact ? value_mapping::exact : value_mapping::conversion;
    // A drawing error does not stop the comparison: whatever reached the screens before it is
    // still judged, and the problem text is kept beside the figures.
    const auto judge = [&](sci_interpreter rules, sci_screens& screens, interpreter_figures& figures) {
        const auto error = draw_sci_picture(sci, screens, rules);
        figures.drawn = !error;
        figures.problem = draw_problem(error);
        figures.match = compare_pictures(drawn->agi, screens, how);
    };
    judge(sci_interpreter::scummvm, drawn->scummvm, f.scummvm);
    judge(sci_interpreter::original, drawn->original, f.original);
    return drawn;
}

bool same_screens(const sci_screens& a, const sci_screens& b) {
    return a.visual == b.visual && a.priority == b.priority && a.control == b.control;
}

const std::array<std::uint8_t, sci_width * sci_height>& sci_screen(const sci_screens& sci, screen_kind kind) {
    return kind == screen_kind::visual ? sci.visual : kind == screen_kind::priority ? sci.priority : sci.control;
}

worst_figure worst_of(const picture_figures& figures) {
    worst_figure worst;
    // ScummVM goes first and only a strictly lower share replaces the worst, so 0.98 under both
    // rules keeps ScummVM's.
    for (const auto& [sierra, by] : {std::pair{false, &figures.scummvm}, std::pair{true, &figures.original}})
        for (const screen_kind kind : every_screen)
            if (by->match.of(kind).share() < worst.share) worst = {by->match.of(kind).share(), kind, sierra};
    return worst;
}

double report_order(bool converted, const picture_figures& figures) {
    // -1 and 2 lie outside the range of a share, 0 to 1, which puts these pictures before and
    // after the compared ones.
    if (!converted) return -1.0;
    return figures.compared ? worst_of(figures).share : 2.0;
}

picture_figures measure_picture(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool exact) {
    return draw_picture(agi, sci, exact)->figures;
}

drawn_views draw_views(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool early) {
    drawn_views drawn;
    view_figures& f = drawn.figures;
    // The AGI view is stored before the SCI one is tried, so a failure in the second still leaves
    // the first to show.
    try {
        if (!agi.empty()) drawn.agi = draw_agi_view(agi);
        if (!sci.empty()) drawn.sci = draw_sci_view(sci, sci::reading::sierra, early);
    } catch (const std::exception& problem) {
        f.problem = problem.what();
    }
    if (!drawn.agi || !drawn.sci) return drawn;
    const view_comparison compared = compare_views(*drawn.agi, *drawn.sci);
    f.compared = true;
    f.cels = compared.cels;
    f.differing = compared.differing;
    f.grown = compared.grown;
    for (const cel_comparison& cel : compared.each) {
        f.judged += cel.judged;
        f.matching += cel.matching;
    }
    return drawn;
}

}  // namespace tessik::preview
