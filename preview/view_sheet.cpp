/*
 * Turns decoded views into palette images and compares an AGI view with its SCI counterpart. Each
 * cel becomes a small image, cels are joined into a row per loop, and the rows are stacked into a
 * sheet. The comparison image puts two plain sheets and a difference sheet under headers, with a
 * line of figures below that comes from draw::compare_views, not from counting the red pixels.
 * Pixels hold palette indices, so the images built here are all given the same palette.
 */
#include "preview/view_sheet.h"

#include <algorithm>
#include <string>

#include "preview/labels.h"

namespace tessik::preview {

namespace {

constexpr std::uint8_t text_colour = 15;
constexpr int pad = 4;
constexpr int line_height = glyph_height + 3;

// The order of the two additions matters: checker_light and checker_dark are the indices just
// after comparison_background. The palette is replaced, not extended, so giving it to an image
// twice does no harm.
indexed_image with_sheet_palette(indexed_image image) {
    image.palette = comparison_palette();
    image.palette.push_back({0xE0, 0xE0, 0xE0});  // checker_light
    image.palette.push_back({0xC0, 0xC0, 0xC0});  // checker_dark
    return image;
}

// With squares of 4, x = 3, y = 0 is light, x = 4, y = 0 is dark, and x = 4, y = 4 is light again.
std::uint8_t checker(int x, int y) { return (x / checker_square + y / checker_square) % 2 != 0 ? checker_dark : checker_light; }

// Takes view coordinates, not cel ones. Outside the cel's box the answer is see_through, so a cel
// with a transparent margin matches one cropped without it.
std::uint8_t pixel(const draw::drawn_cel& cel, int x, int y) {
    if (x < cel.left || x >= cel.left + cel.width || y < cel.top || y >= cel.top + cel.height) return draw::see_through;
    return cel.pixels[static_cast<std::size_t>((y - cel.top) * cel.width + (x - cel.left))];
}

// The AGI cel against the SCI cel, in SCI columns.
indexed_image cel_difference(const draw::drawn_cel& agi, const draw::drawn_cel* sci) {
    // Left and right are doubled into SCI columns, right and bottom being exclusive: an AGI cel at
    // left -3, 7 wide, covers columns -6 to 7.
    int left = 2 * agi.left, top = agi.top, right = 2 * (agi.left + agi.width), bottom = agi.top + agi.height;
    if (sci != nullptr) {
        left = std::min(left, sci->left);
        top = std::min(top, sci->top);
        right = std::max(right, sci->left + sci->width);
        bottom = std::max(bottom, sci->top + sci->height);
    }
    // Every pixel starts as a difference and the loop only overwrites the matches, which is why a
    // null `sci` leaves the box wholly marked.
    indexed_image image = with_sheet_palette(blank_image(right - left, bottom - top, difference_marker));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            // The shift rounds down where a division would round towards zero: column -1 belongs
            // to AGI column -1, not 0.
            const std::uint8_t want = pixel(agi, x >> 1, y);
            std::uint8_t& shown = image.pixels[static_cast<std::size_t>((y - top) * image.width + (x - left))];
            if (sci != nullptr && want == pixel(*sci, x, y))
                shown = want == draw::see_through ? checker(x - left, y - top) : static_cast<std::uint8_t>(first_faded + want);
        }
    return image;
}

}  // namespace

indexed_image cel_image(const draw::drawn_cel& cel, int x_scale) {
    indexed_image image = with_sheet_palette(blank_image(cel.width * x_scale, cel.height, checker_light));
    for (int y = 0; y < cel.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // At scale 2, image columns 6 and 7 both read cel column 3. The checkerboard goes by
            // image pixels, so its squares keep their size at any scale.
            const std::uint8_t colour = cel.pixels[static_cast<std::size_t>(y * cel.width + x / x_scale)];
            image.pixels[static_cast<std::size_t>(y * image.width + x)] = colour != draw::see_through ? colour : checker(x, y);
        }
    return image;
}

namespace {

indexed_image sheet_of(const std::vector<std::vector<indexed_image>>& loops) {
    std::vector<indexed_image> rows;
    for (const std::vector<indexed_image>& cels : loops) rows.push_back(side_by_side(cels, sheet_gap, sheet_background));
    return with_sheet_palette(stacked(rows, sheet_gap, sheet_background));
}

}  // namespace

indexed_image view_sheet(const draw::drawn_view& view, int x_scale) {
    std::vector<std::vector<indexed_image>> loops;
    for (const draw::drawn_loop& loop : view) {
        std::vector<indexed_image>& cels = loops.emplace_back();
        for (const draw::drawn_cel& cel : loop) cels.push_back(cel_image(cel, x_scale));
    }
    return sheet_of(loops);
}

indexed_image view_difference_sheet(const draw::drawn_view& agi, const draw::drawn_view& sci) {
    std::vector<std::vector<indexed_image>> loops;
    // The AGI view sets the rows and cels; one that only the SCI view has gets no place here.
    for (std::size_t loop = 0; loop < agi.size(); ++loop) {
        std::vector<indexed_image>& cels = loops.emplace_back();
        for (std::size_t cel = 0; cel < agi[loop].size(); ++cel) {
            // The loop must be tested first, as it guards the sci[loop] that follows.
            const bool present = loop < sci.size() && cel < sci[loop].size();
            cels.push_back(cel_difference(agi[loop][cel], present ? &sci[loop][cel] : nullptr));
        }
    }
    return sheet_of(loops);
}

indexed_image view_comparison_image(const draw::drawn_view& agi, const draw::drawn_view& sci, const char* sci_label) {
    const indexed_image parts[] = {view_sheet(agi, 2), view_sheet(sci, 1), view_difference_sheet(agi, sci)};
    const char* const headers[] = {"AGI, WIDENED", sci_label, "DIFFERENCE"};
    std::vector<indexed_image> columns;
    for (int i = 0; i < 3; ++i) {
        const int width = std::max(parts[i].width, text_width(headers[i]));
        indexed_image column = with_sheet_palette(blank_image(width, line_height + parts[i].height, sheet_background));
        draw_text(column, 0, 0, headers[i], text_colour);
        paste(column, parts[i], 0, line_height);
        columns.push_back(std::move(column));
    }
    const indexed_image body = side_by_side(columns, 3 * sheet_gap, sheet_background);
    const draw::view_comparison compared = draw::compare_views(agi, sci);
    // Pixels are summed over the cels before dividing, so a large cel weighs more than a small
    // one. With nothing judged the share is given as 1.0, which avoids dividing by zero.
    std::size_t judged = 0, matching = 0;
    for (const draw::cel_comparison& cel : compared.each) {
        judged += cel.judged;
        matching += cel.matching;
    }
    const std::string figures = std::to_string(compared.cels) + " CELS, " + std::to_string(compared.differing) +
                                " DIFFER; " + percentage(judged == 0 ? 1.0 : static_cast<double>(matching) / judged) +
                                " OF PIXELS MATCH";
    // The three pads go above the body, between it and the figures, and below them: a body 100
    // high starts at 4 and the figures at 108.
    indexed_image whole = with_sheet_palette(blank_image(std::max(body.width, text_width(figures)) + 2 * pad,
                                                         body.height + line_height + 3 * pad, sheet_background));
    paste(whole, body, pad, pad);
    draw_text(whole, pad, pad + body.height + pad, figures, text_colour);
    return whole;
}

}  // namespace tessik::preview
