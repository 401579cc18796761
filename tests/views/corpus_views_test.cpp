// Every real view through the conversion, drawn back by the AGI model and by
// the SCI model reading as Sierra's interpreter and as ScummVM, compared cel by
// cel with their places; the bad views of g001 and the 256-colour ones of g006
// refused with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "draw/view.h"
#include "tessik/view.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

std::string game_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t before = path.rfind('/', slash - 1);
    return path.substr(before + 1, slash - before - 1);
}

std::string reason_name(view_stop_reason reason) {
    switch (reason) {
    case view_stop_reason::none: break;
    case view_stop_reason::cut_short: return "cut short";
    case view_stop_reason::empty_cel: return "0 x 0 cel";
    case view_stop_reason::long_run: return "run longer than its row";
    case view_stop_reason::unended_row: return "row without its end";
    case view_stop_reason::colours_256: return "256 colours";
    }
    return "none";
}

// The AGI cels the SCI rectangle may exceed: wider than an x displacement
// holds, or with nothing to draw.
std::size_t cels_needing_room(const draw::drawn_view& agi) {
    std::size_t count = 0;
    for (const draw::drawn_loop& loop : agi)
        for (const draw::drawn_cel& cel : loop) count += cel.width > 127 || cel.width == 0 || cel.height == 0;
    return count;
}

TEST(RealViews, DrawTheSamePixelsInTheSamePlaceInBothSciReadings) {
    const std::vector<std::string> views = corpus_views();
    TESSIK_NEED_VIEWS(views);
    std::size_t converted = 0, cels = 0, wide = 0, too_large = 0, descriptions = 0;
    int widest = 0;  // SCI cel
    std::map<std::string, std::size_t> stops;  // "g001 a run longer than its row" -> views
    for (const std::string& path : views) {
        const bytes agi_bytes = read_file(path);
        const view_conversion late = convert_view(agi_bytes);
        if (late.end == view_ending::stopped) {
            ++stops[game_of(path) + " " + reason_name(late.reason)];
            continue;
        }
        if (late.end == view_ending::too_large) {
            ++too_large;
            continue;
        }
        ++converted;
        descriptions += !late.description.empty();
        const draw::drawn_view agi = draw::draw_agi_view(agi_bytes);
        const std::size_t roomy = cels_needing_room(agi);
        for (const sci::reading how : {sci::reading::sierra, sci::reading::scummvm}) {
            const draw::drawn_view sci = draw::draw_sci_view(late.sci, how, false);
            for (const draw::drawn_loop& loop : sci)
                for (const draw::drawn_cel& cel : loop) widest = std::max(widest, cel.width);
            const draw::view_comparison same = draw::compare_views(agi, sci);
            ASSERT_EQ(same.differing, 0u) << path << ": " << same.first_difference;
            EXPECT_EQ(same.grown, roomy) << path;
            if (how == sci::reading::sierra) cels += same.cels;
        }
        const view_conversion early = convert_view(agi_bytes, view_options{.early = true});
        const draw::view_comparison same = draw::compare_views(agi, draw::draw_sci_view(early.sci, sci::reading::sierra, true));
        ASSERT_EQ(same.differing, 0u) << path << " (early): " << same.first_difference;
        wide += roomy;
        EXPECT_EQ(late.notes.size(), roomy) << path;
    }
    std::size_t g001 = 0;
    for (const auto& [what, count] : stops) {
        std::cout << "stopped: " << what << ": " << count << " views\n";
        if (what.starts_with("g001 ") && what != "g001 256 colours") g001 += count;
        else EXPECT_EQ(what, "g006 256 colours") << count << " views";
    }
    std::cout << converted << " views converted (" << cels << " cels, " << wide << " wide or empty, " << descriptions
              << " with a description), " << too_large << " too large\n";
    EXPECT_EQ(g001 + stops["g006 256 colours"] + converted + too_large,
              views.size());
    EXPECT_LE(too_large, 1u);
    // A 160-wide AGI cel: 386 columns, one more where Sierra's row end needs it.
    EXPECT_LE(widest, 387);
    std::cout << "widest SCI cel: " << widest << "\n";
    EXPECT_GT(g001, 0u);
}

}  // namespace
}  // namespace tessik::test
