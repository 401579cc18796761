/*
 * Turns the cels of AGI and SCI views into pixel rectangles around a common origin, then compares
 * them cel by cel. Both drawing paths replace a cel's own clear key with see_through, so later
 * steps need not know which key a cel used. The comparison doubles AGI columns, since one AGI
 * pixel covers two SCI columns, and leaves rows as they are. Results carry counts along with the
 * text of the first difference met, so the order of the checks decides which one is reported.
 */
#include "draw/view.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "streams/agi_view.h"

namespace tessik::draw {

namespace {

std::uint8_t shown(std::uint8_t colour, std::uint8_t clear_key) { return colour == clear_key ? see_through : colour; }

// Row 0 is the cel's bottom row: a height of 5 gives top -4 and rows -4 to 0. The left edge is
// always column 0.
drawn_cel agi_cel(const agi::view_cel& cel) {
    const agi::cel_header& header = cel.header;
    drawn_cel drawn{0, 1 - header.height, header.width, header.height, {}};
    drawn.pixels = pixels_of(cel.runs, header.width, header.height);
    for (std::uint8_t& colour : drawn.pixels) colour = shown(colour, header.clear_key);
    return drawn;
}

// With dy 0, height 5 and `early` false, bottom is 1 and top -4, the rows an AGI cel of that
// height takes; `early` moves the cel up one row. Width 7 with dx 5 covers columns 2 to 8, and
// mirrored, with dx negated, -8 to -2.
drawn_cel sci_cel(const sci::read_cel& cel, bool mirrored, bool early) {
    const int dx = mirrored ? -cel.dx : cel.dx;
    const int bottom = cel.dy + (early ? 0 : 1);  // exclusive
    drawn_cel drawn{dx - cel.width / 2, bottom - cel.height, cel.width, cel.height, {}};
    drawn.pixels.reserve(cel.pixels.size());
    for (std::uint8_t colour : cel.pixels) drawn.pixels.push_back(shown(colour, cel.clear_key));
    if (mirrored)
        for (int row = 0; row < drawn.height; ++row) {
            // Each row is reversed on its own, which relies on the cel holding width * height
            // pixels row by row.
            auto first = drawn.pixels.begin() + static_cast<std::ptrdiff_t>(row) * drawn.width;
            std::reverse(first, first + drawn.width);
        }
    return drawn;
}

// Coordinates outside the rectangle read as see_through, so callers can ask for any position, and
// a missing pixel equals a transparent one.
std::uint8_t pixel(const drawn_cel& cel, int x, int y) {
    if (x < cel.left || x >= cel.left + cel.width || y < cel.top || y >= cel.top + cel.height) return see_through;
    return cel.pixels[static_cast<std::size_t>(y - cel.top) * static_cast<std::size_t>(cel.width) +
                      static_cast<std::size_t>(x - cel.left)];
}

std::string colour_name(std::uint8_t colour) {
    return colour == see_through ? std::string("nothing") : "colour " + std::to_string(colour);
}

// Right and bottom are exclusive, hence the closing parenthesis. Four ints of at most 11
// characters, 8 of punctuation and the terminator make 53, which fits the buffer.
std::string rectangle(int left, int top, int width, int height) {
    char text[64];
    std::snprintf(text, sizeof text, "[%d, %d, %d, %d)", left, top, left + width, top + height);
    return text;
}

std::string pixel_difference(int x, int y, std::uint8_t sci, std::uint8_t agi) {
    char text[32];
    std::snprintf(text, sizeof text, "at (%d, %d) SCI draws ", x, y);
    std::string line = text;
    line += colour_name(sci);
    line += ", AGI ";
    line += colour_name(agi);
    return line;
}

}  // namespace

drawn_view draw_agi_view(std::span<const std::uint8_t> view) {
    const agi::view read = agi::read_view(view);
    std::size_t pixels = 0;
    for (const std::vector<agi::view_cel>& loop : read.loops)
        for (const agi::view_cel& cel : loop) pixels += static_cast<std::size_t>(cel.header.width) * static_cast<std::size_t>(cel.header.height);
    // The sum covers the whole view and is checked before the first cel is drawn, so a view over
    // the limit throws instead of returning some of its loops.
    if (pixels > most_pixels_drawn) throw std::runtime_error(too_many_pixels(pixels, most_drawn));
    drawn_view drawn;
    for (const std::vector<agi::view_cel>& loop : read.loops) {
        drawn_loop& cels = drawn.emplace_back();
        for (const agi::view_cel& cel : loop) cels.push_back(agi_cel(cel));
    }
    return drawn;
}

drawn_view draw_sci_view(std::span<const std::uint8_t> patch, sci::reading how, bool early) {
    drawn_view drawn;
    for (const sci::read_loop& loop : sci::read_view(patch, how, most_drawn)) {
        drawn_loop& cels = drawn.emplace_back();
        for (const sci::read_cel& cel : loop.cels) cels.push_back(sci_cel(cel, loop.mirrored, early));
    }
    return drawn;
}

cel_comparison compare_cels(const drawn_cel& agi, const drawn_cel& sci) {
    cel_comparison result;
    const int agi_left = 2 * agi.left;
    const int agi_width = 2 * agi.width;
    // Every pixel of the AGI rectangle, then what the SCI cel draws outside it.
    for (int y = agi.top; y < agi.top + agi.height; ++y)
        for (int x = agi_left; x < agi_left + agi_width; ++x) {
            // The shift undoes the doubling: an AGI cel 3 wide at left 0 has x from 0 to 5, which
            // reads columns 0, 0, 1, 1, 2, 2.
            const std::uint8_t want = pixel(agi, x >> 1, y);
            const std::uint8_t got = pixel(sci, x, y);
            ++result.judged;
            if (want == got) {
                ++result.matching;
            } else if (result.difference.empty()) {
                result.difference = pixel_difference(x, y, got, want);
            }
        }
    for (int y = sci.top; y < sci.top + sci.height; ++y)
        for (int x = sci.left; x < sci.left + sci.width; ++x) {
            const bool inside = x >= agi_left && x < agi_left + agi_width && y >= agi.top && y < agi.top + agi.height;
            const std::uint8_t got = pixel(sci, x, y);
            // Pixels inside the AGI rectangle were judged above; outside it only visible ones
            // count, so transparent margins of a larger SCI cel are no stray pixels.
            if (inside || got == see_through) continue;
            ++result.stray;
            if (result.difference.empty()) result.difference = pixel_difference(x, y, got, see_through);
        }
    result.same_place = sci.left == agi_left && sci.width == agi_width && sci.top == agi.top && sci.height == agi.height;
    // An AGI cel without area is held by any SCI rectangle.
    result.holds = agi.width == 0 || agi.height == 0 ||
                   (sci.left <= agi_left && sci.left + sci.width >= agi_left + agi_width && sci.top <= agi.top &&
                    sci.top + sci.height >= agi.top + agi.height);
    // Reached when every pixel matches but the SCI rectangle is too small, as when the AGI cel's
    // uncovered edge is transparent.
    if (result.difference.empty() && !result.holds)
        result.difference = "the SCI rectangle " + rectangle(sci.left, sci.top, sci.width, sci.height) +
                            " does not hold the AGI one " + rectangle(agi_left, agi.top, agi_width, agi.height);
    return result;
}

view_comparison compare_views(const drawn_view& agi, const drawn_view& sci) {
    view_comparison result;
    // Keeps the first text only; later calls change nothing.
    const auto note = [&](const std::string& text) {
        if (result.first_difference.empty()) result.first_difference = text;
    };
    if (agi.size() != sci.size()) {
        ++result.differing;
        note(std::to_string(agi.size()) + " AGI loops, " + std::to_string(sci.size()) + " SCI loops");
    }
    for (std::size_t loop = 0; loop < agi.size(); ++loop) {
        const std::string where = "loop " + std::to_string(loop);
        // A loop the SCI view lacks counts as having 0 cels, so each of its AGI cels still gets an
        // entry, marked as not present.
        const std::size_t sci_cels = loop < sci.size() ? sci[loop].size() : 0;
        if (sci_cels != agi[loop].size())
            note(where + ": " + std::to_string(agi[loop].size()) + " AGI cels, " + std::to_string(sci_cels) + " SCI cels");
        for (std::size_t cel = 0; cel < agi[loop].size(); ++cel) {
            ++result.cels;
            cel_comparison compared;
            if (cel < sci_cels) {
                compared = compare_cels(agi[loop][cel], sci[loop][cel]);
            } else {
                compared.present = false;
                compared.difference = "no SCI cel";
            }
            compared.loop = loop;
            compared.cel = cel;
            if (!compared.alike()) {
                ++result.differing;
                note(where + " cel " + std::to_string(cel) + ": " + compared.difference);
            } else if (!compared.same_place) {
                // Counts cels that pass as alike though their rectangles are not identical.
                ++result.grown;
            }
            result.each.push_back(std::move(compared));
        }
    }
    return result;
}

}  // namespace tessik::draw
