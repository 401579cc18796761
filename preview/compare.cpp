/*
 * Judges how faithfully a converted SCI picture shows its AGI original, and draws the result as a
 * labelled three-by-three image. Every verdict goes through sci_pixel_matches, which pairs an SCI
 * pixel with its AGI pixel and asks shows_mapped whether the value is the one the chosen mapping
 * makes. compare_screen turns these verdicts into counts, difference_map into marked pixels, so
 * the percentages and the maps cannot use different rules. comparison_image puts both together
 * with the two pictures; its pixels are indexes into comparison_palette, whose order the colour
 * constants rely on.
 */
#include "preview/compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "preview/labels.h"
#include "translate/value_mapping.h"

namespace tessik::preview {

using namespace draw;

namespace {

using agi_to_sci::sci_untouched;

// AGI white as the default conversion's colour byte, a dither of two EGA colours.
constexpr int sci_white_entry = agi_to_sci::sci_white % sci_palette_entries;

constexpr std::uint8_t background = comparison_background;
constexpr std::uint8_t text_colour = 15;
constexpr std::uint8_t quiet_colour = 7;

// The pointer leads into `sci`, row by row and sci_width values to a row, so it is good only while
// `sci` lives.
const std::uint8_t* sci_screen(screen_kind kind, const sci_screens& sci) {
    return kind == screen_kind::visual     ? sci.visual.data()
           : kind == screen_kind::priority ? sci.priority.data()
                                           : sci.control.data();
}

// Whether SCI value `shown` at (sci_x, y) is what `how` makes of the AGI pixel
// of colour `visual` and priority `priority` on screen `kind`.
bool shows_mapped(value_mapping how, screen_kind kind, std::uint8_t visual, std::uint8_t priority,
                  std::uint8_t shown, int sci_x, int y) {
    const bool exact = how == value_mapping::exact;
    const agi_to_sci::sci_values want =
        exact ? agi_to_sci::exact_values(visual, priority) : agi_to_sci::conversion_values(visual, priority);
    switch (kind) {
    case screen_kind::visual:
        // A dither depends on the position, which is why sci_x and y are passed down this far.
        // Under the default mapping white passes either as the plain mapped value or as the
        // dither's colour at this spot; the exact mapping accepts only the mapped value.
        return shown == want.visual || (!exact && visual == agi_to_sci::agi_white &&
                                        shown == dithered(default_sci_palette[sci_white_entry], sci_x, y));
    case screen_kind::priority:
        // The default conversion writes F2 1 for AGI's untouched priority 4; SCI's untouched 0 shows it as well.
        return shown == want.priority ||
               (!exact && priority == agi_to_sci::agi_untouched_priority && shown == sci_untouched);
    case screen_kind::control:
        return shown == want.control;
    }
    return false;
}

bool sci_pixel_matches(value_mapping how, screen_kind kind, const agi_screens& agi, const sci_screens& sci,
                       int sci_x, int y) {
    // Integer division folds two SCI columns onto one AGI pixel: columns 6 and 7 both give x = 3.
    // The row must be below agi_height, since the AGI screens have nothing for the SCI rows under
    // it.
    const int a = y * agi_width + sci_x / 2;
    return shows_mapped(how, kind, agi.visual[a], agi.priority[a], sci_screen(kind, sci)[y * sci_width + sci_x],
                        sci_x, y);
}

// Counts in AGI pixels, not SCI pixels: a pixel matches only when both of its columns do, so one
// wrong column costs the whole pixel.
screen_match compare_screen(screen_kind kind, const agi_screens& agi, const sci_screens& sci, value_mapping how) {
    screen_match match;
    for (int y = 0; y < agi_height; ++y)
        for (int x = 0; x < agi_width; ++x) {
            ++match.compared;
            match.matching += sci_pixel_matches(how, kind, agi, sci, 2 * x, y) &&
                              sci_pixel_matches(how, kind, agi, sci, 2 * x + 1, y);
        }
    return match;
}

// The layout of the labelled image, in pixels.
constexpr int pad = 4;
constexpr int gap = 4;
constexpr int line_height = glyph_height + 3;
constexpr int label_column = 56;
constexpr int header_height = glyph_height + 2 * pad;
constexpr int legend_height = 2 * line_height + 2 * pad;
// Each column is one SCI screen plus a gap further right: with 320-pixel screens the cells start
// at 56, 380 and 704. Passing 3, one past the last column, gives the right edge of the grid plus
// one gap, which the image size uses.
constexpr int cell_left(int column) { return label_column + column * (sci_width + gap); }
constexpr int cell_top(int row) { return header_height + row * (sci_height + gap); }

// Nothing is clipped here: the rectangle must lie wholly inside the image, or the fill writes
// outside its row or its pixels.
void fill_rectangle(indexed_image& image, int left, int top, int width, int height, std::uint8_t colour) {
    for (int y = top; y < top + height; ++y) std::fill_n(image.pixels.begin() + y * image.width + left, width, colour);
}

void centred_text(indexed_image& image, int left, int width, int top, std::string_view text, std::uint8_t colour) {
    draw_text(image, left + (width - text_width(text)) / 2, top, text, colour);
}

// The AGI side's control cell: an outline and why it is empty.
void empty_cell(indexed_image& image, int left, int top) {
    // The outline has the size of a widened AGI picture, so it is as high as the AGI cells of the
    // other rows and not as high as an SCI screen.
    fill_rectangle(image, left, top, 2 * agi_width, 1, quiet_colour);
    fill_rectangle(image, left, top + agi_height - 1, 2 * agi_width, 1, quiet_colour);
    fill_rectangle(image, left, top, 1, agi_height, quiet_colour);
    fill_rectangle(image, left + 2 * agi_width - 1, top, 1, agi_height, quiet_colour);
    centred_text(image, left, 2 * agi_width, top + agi_height / 2 - glyph_height, "NO CONTROL SCREEN:", quiet_colour);
    centred_text(image, left, 2 * agi_width, top + agi_height / 2 + 3, "AGI KEEPS CONTROL IN PRIORITY 0-3",
                 quiet_colour);
}

void legend(indexed_image& image, value_mapping how) {
    // cell_top(3) is where a fourth row would begin; without the gap it is the bottom edge of the
    // third.
    const int top = cell_top(3) - gap + pad;
    int x = label_column;
    // Each call moves x past its own square and text, so the order of the calls is the order from
    // left to right, and the mapping text lands after the last swatch.
    const auto swatch = [&](std::uint8_t colour, std::string_view text) {
        fill_rectangle(image, x, top, glyph_height, glyph_height, colour);
        draw_text(image, x + glyph_height + pad, top, text, text_colour);
        x += glyph_height + pad + text_width(text) + 4 * pad;
    };
    swatch(difference_marker, "DIFFERS FROM THE MAPPED AGI PIXEL");
    // Entry 7 stands in for all the faded colours, as a matching pixel keeps its own hue.
    swatch(first_faded + 7, "MATCHES (FADED)");
    draw_text(image, x, top,
              how == value_mapping::exact ? "VALUES MAPPED AS THE EXACT CONVERSION DOES"
                                          : "VALUES MAPPED AS THE DEFAULT CONVERSION MEANS",
              text_colour);
    draw_text(image, label_column, top + line_height,
              "AGI PIXEL X SHOWS AS SCI COLUMNS 2X AND 2X+1; SCI ROWS 168-189 ARE NOT JUDGED", quiet_colour);
}

}  // namespace

// Uses the same functions as the drawing, so a caller's idea of where a cell is follows any change
// of the layout.
image_cell comparison_cell(int row, int column) { return {cell_left(column), cell_top(row)}; }

const char* screen_name(screen_kind kind) {
    return kind == screen_kind::visual ? "visual" : kind == screen_kind::priority ? "priority" : "control";
}

const screen_match& picture_match::of(screen_kind kind) const {
    return kind == screen_kind::visual ? visual : kind == screen_kind::priority ? priority : control;
}

// Adds the counts instead of averaging shares, so larger comparisons weigh more: 50 of 100 and 300
// of 300 make 350 of 400, or 87.5%, not 75%.
picture_match& picture_match::operator+=(const picture_match& other) {
    const auto add = [](screen_match& total, const screen_match& one) {
        total.matching += one.matching;
        total.compared += one.compared;
    };
    add(visual, other.visual);
    add(priority, other.priority);
    add(control, other.control);
    return *this;
}

double picture_match::worst() const { return std::min({visual.share(), priority.share(), control.share()}); }

picture_match compare_pictures(const agi_screens& agi, const sci_screens& sci, value_mapping how) {
    return {compare_screen(screen_kind::visual, agi, sci, how), compare_screen(screen_kind::priority, agi, sci, how),
            compare_screen(screen_kind::control, agi, sci, how)};
}

// The order is fixed by the indexes in use: plain EGA colours, the same colours faded, then the
// two single entries. It must agree with first_faded, difference_marker and comparison_background.
std::vector<rgb> comparison_palette() {
    std::vector<rgb> palette(ega_colours.begin(), ega_colours.end());
    // Squeezes 0-255 into 170-255: 0 becomes 170, 85 becomes 198 and 255 becomes 255, so the sum
    // never overflows a byte.
    const auto faded = [](std::uint8_t c) { return static_cast<std::uint8_t>(c / 3 + 0xAA); };
    for (const rgb& c : ega_colours) palette.push_back({faded(c.red), faded(c.green), faded(c.blue)});
    palette.push_back({0xFF, 0x00, 0x00});
    palette.push_back({0x3C, 0x3C, 0x46});
    return palette;
}

// Rounds down so that a picture with any mismatch cannot read as perfect: 0.99996 gives 99.99%,
// where rounding to nearest would print 100.00%.
std::string percentage(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f%%", std::floor(share * 10000.0) / 100.0);
    return text;
}

indexed_image difference_map(screen_kind kind, const agi_screens& agi, const sci_screens& sci, value_mapping how) {
    indexed_image map = blank_image(sci_width, sci_height, 0);
    map.palette = comparison_palette();
    const std::uint8_t* shown = sci_screen(kind, sci);
    // The whole screen is faded first and mismatches are painted over it, so the rows below the
    // AGI picture stay faded, unjudged. The screen values must be 0-15 to stay within the faded
    // entries.
    for (int i = 0; i < sci_width * sci_height; ++i) map.pixels[i] = first_faded + shown[i];
    for (int y = 0; y < agi_height; ++y)
        for (int x = 0; x < sci_width; ++x)
            if (!sci_pixel_matches(how, kind, agi, sci, x, y)) map.pixels[y * sci_width + x] = difference_marker;
    return map;
}

// `rules` only chooses the heading of the middle column; `sci` must already have been drawn under
// those rules.
indexed_image comparison_image(const agi_screens& agi, const sci_screens& sci, value_mapping how,
                               sci_interpreter rules) {
    // The last column's gap is swapped for a margin of `pad`, and the last row's gap for the
    // legend.
    indexed_image whole = blank_image(cell_left(3) - gap + pad, cell_top(3) - gap + legend_height, background);
    whole.palette = comparison_palette();
    const std::array<std::string_view, 3> headers = {
        "AGI, WIDENED", rules == sci_interpreter::original ? "SCI (SIERRA'S INTERPRETER)" : "SCI (SCUMMVM)",
        "DIFFERENCE"};
    for (int column = 0; column < 3; ++column)
        centred_text(whole, cell_left(column), sci_width, pad, headers[column], text_colour);
    const picture_match match = compare_pictures(agi, sci, how);
    // The row number is the index into every_screen, so that order decides which screen a row of
    // comparison_cell means.
    for (int row = 0; row < 3; ++row) {
        const screen_kind kind = every_screen[row];
        draw_text(whole, pad, cell_top(row) + pad, screen_name(kind), text_colour);
        draw_text(whole, pad, cell_top(row) + pad + line_height, percentage(match.of(kind).share()), text_colour);
        draw_text(whole, pad, cell_top(row) + pad + 2 * line_height, "MATCH", quiet_colour);
        if (kind == screen_kind::control)
            empty_cell(whole, cell_left(0), cell_top(row));
        else
            paste(whole, agi_screen_image(kind == screen_kind::visual ? agi.visual : agi.priority), cell_left(0),
                  cell_top(row));
        // sci_screen gives a bare pointer, so the fixed size is stated again here; each SCI screen
        // must really hold that many values.
        paste(whole,
              sci_screen_image(std::span<const std::uint8_t, sci_width * sci_height>(sci_screen(kind, sci),
                                                                                      sci_width * sci_height)),
              cell_left(1), cell_top(row));
        paste(whole, difference_map(kind, agi, sci, how), cell_left(2), cell_top(row));
    }
    legend(whole, how);
    return whole;
}

}  // namespace tessik::preview
