/*
 * Draws an AGI picture and an SCI picture into memory and compares them pixel by pixel on the
 * visual, priority and control screens. The SCI picture is drawn first by ScummVM's rules;
 * Sierra's are tried only after a comparison with no difference. The result carries a count and a
 * text about the first mismatch or the failure to draw.
 */
#include "tests/support/exact_check.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <span>

#include "draw/agi_picture.h"
#include "streams/codes.h"

namespace tessik::test {

namespace {

using namespace draw;

// What an SCI pixel must show for an AGI pixel.
struct expected_pixel {
    int visual, priority, control;
};

// Priority 5 wants SCI priority 2, priority 4 wants 0 on both bands, and 3 down to 0 want control
// 12 to 15.
expected_pixel expected(int visual, int priority) {
    if (priority >= 5) return {visual, priority - 3, 0};
    if (priority == 4) return {visual, 0, 0};
    return {visual, 0, 15 - priority};
}

std::optional<draw_error> draw_commands_of(const std::vector<std::uint8_t>& file, sci_screens& screens,
                                           sci_interpreter rules) {
    // A longer file is drawn from its commands, past the two header bytes, so a missing end code
    // has to be turned into an error here.
    if (file.size() <= sci::largest_loadable_file) return draw_sci_picture(file, screens, rules);
    const auto drawing = std::make_unique<sci_drawing>(rules);
    auto error = drawing->draw_commands(std::span(file).subspan(2));
    screens = drawing->screens();
    if (!error && !drawing->ended()) error = draw_error{"picture data ends before the end code", file.size()};
    return error;
}

const char* name_of(sci_interpreter rules) { return rules == sci_interpreter::scummvm ? "ScummVM" : "Sierra's"; }

}  // namespace

comparison compare_exact_by(const std::vector<std::uint8_t>& agi_picture, const std::vector<std::uint8_t>& sci_picture,
                            sci_interpreter rules) {
    comparison result;
    const auto agi = std::make_unique<agi_screens>();
    draw_agi_picture(agi_picture, *agi);
    const auto sci = std::make_unique<sci_screens>();
    if (const auto error = draw_commands_of(sci_picture, *sci, rules)) {
        // Minus one is not zero, so compare_exact also stops at a failed drawing.
        result.differing = -1;
        result.first = std::string(name_of(rules)) + " SCI drawing failed: " + error->message;
        return result;
    }
    for (int y = 0; y < sci_height; ++y) {
        for (int x = 0; x < sci_width; ++x) {
            // SCI columns 6 and 7 both read AGI column 3. Rows from agi_height down do not use
            // this index.
            const int a = y * agi_width + x / 2;
            const expected_pixel want = y < agi_height ? expected(agi->visual[a], agi->priority[a]) : expected_pixel{0, 0, 0};
            const int i = y * sci_width + x;
            if (sci->visual[i] == want.visual && sci->priority[i] == want.priority && sci->control[i] == want.control)
                continue;
            // The count goes on, but only the first difference is described.
            if (result.differing++ == 0) {
                char where[128];
                std::snprintf(where, sizeof where, "by %s rules (%d, %d) shows %d/%d/%d, wants %d/%d/%d",
                              name_of(rules), x, y, sci->visual[i], sci->priority[i], sci->control[i], want.visual,
                              want.priority, want.control);
                result.first = where;
            }
        }
    }
    return result;
}

comparison compare_exact(const std::vector<std::uint8_t>& agi_picture, const std::vector<std::uint8_t>& sci_picture) {
    const comparison by_scummvm = compare_exact_by(agi_picture, sci_picture, sci_interpreter::scummvm);
    if (by_scummvm.differing != 0) return by_scummvm;
    return compare_exact_by(agi_picture, sci_picture, sci_interpreter::original);
}

}  // namespace tessik::test
