// View sheets: loops as rows, cels side by side, the undrawn pixels a
// checkerboard; an AGI view's sheet at twice its width is its SCI view's.
#include <gtest/gtest.h>

#include <algorithm>

#include "draw/view.h"
#include "preview/view_sheet.h"
#include "tessik/view.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

const char* const a3 = "01 01 02 00 00 09 00 09 00 01 03 00 03 01 80 11 21 00 00";

std::string rows_of(const preview::indexed_image& image) {
    std::string text;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t p = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            text += p == preview::checker_light ? '.' : p == preview::checker_dark ? ':' : p == preview::sheet_background ? ' '
                                                                                                                      : "0123456789ABCDEF"[p];
        }
        text += '\n';
    }
    return text;
}

TEST(ViewSheet, LoopsAsRowsCelsSideBySideAndACheckerboard) {
    // Two loops of one 3 x 1 cel, the second mirrored, with a 4-row gap between the rows.
    const preview::indexed_image sheet = preview::view_sheet(draw::draw_agi_view(from_hex(a3)), 2);
    EXPECT_EQ(rows_of(sheet), "1122::\n      \n      \n      \n      \n..2211\n");
    const preview::indexed_image sci = preview::view_sheet(
        draw::draw_sci_view(convert_view(from_hex(a3)).sci, sci::reading::sierra, false), 1);
    EXPECT_EQ(sci.pixels, sheet.pixels);
    // A cel 9 wide, 5 high of nothing: squares of 4, alternating.
    const draw::drawn_cel empty{0, 0, 9, 5, bytes(45, draw::see_through)};
    EXPECT_EQ(rows_of(preview::cel_image(empty, 1)), "....::::.\n....::::.\n....::::.\n....::::.\n::::....:\n");
}

TEST(ViewComparisonImage, MarksInRedOnlyWhatDiffers) {
    const bytes agi = from_hex(a3);
    const draw::drawn_view drawn = draw::draw_agi_view(agi);
    const auto red = [](const preview::indexed_image& image) {
        return std::count(image.pixels.begin(), image.pixels.end(), preview::difference_marker);
    };
    const draw::drawn_view converted = draw::draw_sci_view(convert_view(agi).sci, sci::reading::sierra, false);
    EXPECT_EQ(red(preview::view_difference_sheet(drawn, converted)), 0);
    // The SCI mirror moves loop 1's cel six columns left: its box spans 12 columns, 4 of them
    // where AGI draws and SCI does not, 4 where SCI draws and AGI does not.
    const bytes a3m = from_hex("80 00 02 00 02 00 00 00 00 00 0C 00 0C 00 01 00 00 00 12 00 "
                               "06 00 01 00 03 00 00 00 21 22 20");
    const preview::indexed_image moved = preview::view_difference_sheet(drawn, draw::draw_sci_view(a3m, sci::reading::sierra, false));
    EXPECT_EQ(moved.width, 12);
    EXPECT_EQ(red(moved), 8);
    EXPECT_EQ(red(preview::view_comparison_image(drawn, converted, "SCI")), 0);
}

TEST(ViewSheet, RealViewsShowAlikeInBothFormats) {
    const std::vector<std::string> views = corpus_views();
    TESSIK_NEED_VIEWS(views);
    std::size_t compared = 0;
    // About sixty views spread over the corpus.
    const std::size_t step = std::max<std::size_t>(1, views.size() / 60);
    for (std::size_t i = 0; i < views.size(); i += step) {
        const bytes agi = read_file(views[i]);
        const view_conversion sci = convert_view(agi);
        if (sci.end != view_ending::completed || !sci.notes.empty()) continue;  // wide cels show wider in SCI
        EXPECT_EQ(preview::view_sheet(draw::draw_agi_view(agi), 2).pixels,
                  preview::view_sheet(draw::draw_sci_view(sci.sci, sci::reading::sierra, false), 1).pixels)
            << views[i];
        ++compared;
    }
    EXPECT_GT(compared, 40u) << "of " << views.size() << " views, every " << step << "th";
}

}  // namespace
}  // namespace tessik::test
