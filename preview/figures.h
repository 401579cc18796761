// A picture drawn in both formats and judged: its AGI screens, its SCI file by
// both interpreters' rules, and how well each matches the AGI picture. The
// report, tessik-game's table and the browser page all take their figures here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "draw/view.h"
#include "preview/compare.h"

namespace tessik::preview {

// How one interpreter draws a picture's SCI file, against its AGI picture.
struct interpreter_figures {
    bool drawn = false;                // the SCI file drew to its end code
    std::string problem;               // why it did not, with the byte offset
    picture_match match;               // every pixel of every screen, under the conversion's mapping
};

// A picture's comparison under both interpreters' rules. Nothing is compared
// when either file is empty.
struct picture_figures {
    bool compared = false;
    bool agi_drawn = false;
    std::string agi_problem;
    interpreter_figures scummvm, original;
};

// The figures of one picture (its AGI stream and the SCI file written of it), as
// the report shows them and as a table of the game's pictures prints them.
picture_figures measure_picture(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool exact);

// A picture drawn in both formats, and its SCI file by both interpreters' rules.
struct drawn_picture {
    draw::agi_screens agi;
    draw::sci_screens scummvm, original;
    picture_figures figures;
};

// Draws and judges one picture; on the heap, the screens being large.
std::unique_ptr<drawn_picture> draw_picture(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci,
                                            bool exact);

// The lowest share of any screen by either interpreter's rules (ScummVM's first where they tie).
struct worst_figure {
    double share = 1.0;
    screen_kind screen = screen_kind::visual;
    bool sierra = false;
};
worst_figure worst_of(const picture_figures& figures);

// Where a picture stands in the report, lowest first: pictures that did not
// convert, then by their worst share, then those not compared.
double report_order(bool converted, const picture_figures& figures);

// Both interpreters drew the SCI file alike on every screen.
bool same_screens(const draw::sci_screens& a, const draw::sci_screens& b);

// A view's figures: its AGI cels against the SCI cels as Sierra's interpreter
// places them, every pixel of every cel judged, transparent ones too.
struct view_figures {
    bool compared = false;      // both were drawn
    std::string problem;        // why one of them could not be drawn
    std::size_t cels = 0;       // AGI cels compared
    std::size_t judged = 0;     // SCI pixels judged
    std::size_t matching = 0;   // of those, the ones that match
    std::size_t differing = 0;  // cels that differ
    std::size_t grown = 0;      // cels alike in larger rectangles
};

// A view drawn in both formats (the SCI one by Sierra's interpreter's reading,
// placed as a late SCI0 interpreter places it, or an early one, a row higher:
// as the view was converted) and judged. Either is absent when its bytes are
// empty or it could not be drawn.
struct drawn_views {
    std::optional<draw::drawn_view> agi, sci;
    view_figures figures;
};
drawn_views draw_views(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool early);

const std::array<std::uint8_t, draw::sci_width * draw::sci_height>& sci_screen(const draw::sci_screens& sci,
                                                                                screen_kind kind);

}  // namespace tessik::preview
