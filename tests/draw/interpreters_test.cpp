// tessik's default conversions in both SCI interpreters: ScummVM's and Sierra's
// own SCI0 interpreter. Both read every output alike; they draw it alike except
// where the conversion places patterns at the right edge, draws lines off the
// screen or fills with the priority or control band on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "translate/convert_picture.h"
#include "draw/sci_picture.h"
#include "streams/codes.h"
#include "streams/sci_operands.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/sci_grammar.h"

namespace tessik::test {
namespace {

using namespace draw;

struct both_drawings {
    std::unique_ptr<sci_screens> scummvm = std::make_unique<sci_screens>();
    std::unique_ptr<sci_screens> original = std::make_unique<sci_screens>();
    std::optional<draw_error> scummvm_error, original_error;
};

both_drawings draw_both(std::span<const std::uint8_t> picture) {
    both_drawings drawn;
    drawn.scummvm_error = draw_sci_picture(picture, *drawn.scummvm, sci_interpreter::scummvm);
    drawn.original_error = draw_sci_picture(picture, *drawn.original, sci_interpreter::original);
    return drawn;
}

bool same_screens(const sci_screens& a, const sci_screens& b) {
    return a.visual == b.visual && a.priority == b.priority && a.control == b.control;
}

// A real picture whose pen is textured and of size 0 (pen bytes 20, its plots
// texture, x, y). Its conversion once carried a texture byte before each SCI
// plot, which Sierra's interpreter does not read: it read the list out of step.
TEST(BothInterpreters, TexturedSize0PenPictureReadsAlike) {
    const bytes picture = read_file(example_picture("textured-dots.agp"));
    ASSERT_EQ(picture.size(), 165u);
    const conversion_result converted = convert_in_memory(picture);
    ASSERT_FALSE(converted.stop);
    EXPECT_EQ(sci_grammar_error(converted.output), "");

    // Each of its 16 plots is two plain SCI points, after a solid pen byte.
    const std::string output = to_hex(converted.output);
    EXPECT_EQ(output.find("F9 20"), std::string::npos) << output;
    EXPECT_NE(output.find("F0 0A F9 00 FA 00 AC 92 00 AD 92 00 AE 93 00 AF 93 "), std::string::npos) << output;

    const both_drawings drawn = draw_both(converted.output);
    EXPECT_FALSE(drawn.scummvm_error);
    EXPECT_FALSE(drawn.original_error) << drawn.original_error->message;
    EXPECT_TRUE(same_screens(*drawn.scummvm, *drawn.original));
    // The plots show: the first one, (86, 146) in AGI, is SCI (172, 146) and (173, 146).
    EXPECT_EQ(drawn.scummvm->visual[146 * sci_width + 172], 10);
    EXPECT_EQ(drawn.scummvm->visual[146 * sci_width + 173], 10);
}

// AGI priority bytes 0x10 to 0x12 (priorities of 0 to 2 in their low nibble,
// but not control lines by the conversion's rule) once became F2 FD, FE and FF:
// Sierra's interpreter draws FD as 0, hangs on FE and ends the picture at FF.
TEST(BothInterpreters, HighPriorityBytesReadAlike) {
    const conversion_result converted =
        convert_in_memory(from_hex("F2 10 F6 00 00 10 00 F2 11 F6 00 01 10 01 F2 12 F6 00 02 10 02 FF"));
    ASSERT_FALSE(converted.stop);
    const both_drawings drawn = draw_both(converted.output);
    EXPECT_FALSE(drawn.scummvm_error);
    EXPECT_FALSE(drawn.original_error) << drawn.original_error->message;
    EXPECT_TRUE(same_screens(*drawn.scummvm, *drawn.original));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(drawn.original->priority[row * sci_width + 4], 13 + row) << row;
}

// Where the interpreters may draw an SCI picture otherwise, read from its
// commands as ScummVM reads them, and drawn by its rules command by command
// (a fill seed by seed) to see what each fill seed holds.
struct possible_differences {
    bool right_edge_pattern = false;  // a pattern box reaching column 320
    bool line_off_screen = false;     // a line with an end off the picture
    bool fill_over_band_value = false;  // a fill seed already holding the priority or control value it fills with
    bool any() const { return right_edge_pattern || line_off_screen || fill_over_band_value; }
};

possible_differences scan_commands(std::span<const std::uint8_t> picture) {
    possible_differences found;
    sci_drawing drawing(sci_interpreter::scummvm);
    std::size_t at = 2;
    int x = 0, y = 0;
    std::uint8_t code = 0, pattern_code = 0;
    bool visual_on = true, priority_on = false, control_on = false;
    std::uint8_t priority = 0, control = 0;
    const auto byte = [&] { return at < picture.size() ? picture[at++] : 0; };
    const auto more = [&] { return at < picture.size() && picture[at] < first_code; };
    const auto absolute = [&] {
        const std::uint8_t prefix = byte(), low_x = byte(), low_y = byte();
        sci::read_absolute(prefix, low_x, low_y, x, y);
    };
    const auto medium = [&] {
        const std::uint8_t first = byte(), second = byte();
        sci::add_medium_step(first, second, x, y);
    };
    const auto short_step = [&] { sci::add_short_step(byte(), x, y); };
    const auto pattern = [&] {
        const int size = pattern_code & sci::pattern_size_mask;
        if (std::max(x - size, 0) + 2 * size + 2 >= sci_width) found.right_edge_pattern = true;
    };
    const auto texture = [&] {
        if (pattern_code & sci::pattern_textured) byte();
    };
    const auto on_screen = [&] { return x >= 0 && x < sci_width && y >= 0 && y < sci_height; };
    // Whether the fill at (x, y) goes ahead (tessik writes no white colour
    // entry) and ScummVM leaves out a band there that Sierra's interpreter writes.
    const auto fills_over_band_value = [&] {
        if (x < 0 || x >= sci_width || y < 0 || y >= sci_height) return false;
        const int i = y * sci_width + x;
        const std::uint8_t p0 = drawing.screens().priority[i], c0 = drawing.screens().control[i];
        const bool goes_ahead = visual_on     ? drawing.screens().visual[i] == 15
                                : priority_on ? priority != 0 && p0 == 0
                                              : control_on && control != 0 && c0 == 0;
        return goes_ahead && ((priority_on && p0 == priority) || (control_on && c0 == control));
    };
    while (at < picture.size() && (code = byte()) != sci::end) {
        const std::size_t start = at - 1;
        switch (code) {
        case sci::visual_colour: byte(); visual_on = true; break;
        case sci::visual_off: visual_on = false; break;
        case sci::priority_colour: priority = byte() & 0x0F; priority_on = true; break;
        case sci::control_colour: control = byte() & 0x0F; control_on = true; break;
        case sci::priority_off: priority_on = false; break;
        case sci::control_off: control_on = false; break;
        case sci::pattern: pattern_code = byte(); break;
        case sci::short_patterns:
        case sci::medium_patterns:
            texture();
            absolute();
            pattern();
            while (more()) {
                texture();
                code == sci::short_patterns ? short_step() : medium();
                pattern();
            }
            break;
        case sci::absolute_patterns:
            while (more()) {
                texture();
                absolute();
                pattern();
            }
            break;
        case sci::long_lines:
        case sci::medium_lines:
        case sci::short_lines:
            absolute();
            while (more()) {
                if (!on_screen()) found.line_off_screen = true;
                code == sci::long_lines ? absolute() : code == sci::medium_lines ? medium() : short_step();
                if (!on_screen()) found.line_off_screen = true;
            }
            break;
        case sci::fill:
            while (more()) {
                const std::uint8_t seed[] = {sci::fill, picture[at], picture[at + 1], picture[at + 2]};
                absolute();
                if (fills_over_band_value()) found.fill_over_band_value = true;
                drawing.draw_commands(seed);
            }
            continue;
        default: break;  // tessik writes no other codes
        }
        drawing.draw_commands(picture.subspan(start, at - start));
    }
    return found;
}

// Every default conversion of a real picture reads alike in both interpreters,
// draws to its end in both (but for the outputs Sierra's cannot load), and
// draws the same in both unless it holds one of the possible differences.
TEST(BothInterpreters, EveryConversionDrawsAlikeButWhereTheyDiffer) {
    const auto pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    int drawn_otherwise = 0, unloadable = 0;
    for (const std::string& path : pictures) {
        const conversion_result converted = convert_in_memory(read_file(path));
        if (converted.stop) continue;
        ASSERT_EQ(sci_grammar_error(converted.output), "") << path;
        const both_drawings drawn = draw_both(converted.output);
        ASSERT_FALSE(drawn.scummvm_error) << path;
        if (converted.output.size() > sci::largest_loadable_file) {
            ASSERT_TRUE(drawn.original_error) << path;
            ++unloadable;
            continue;
        }
        ASSERT_FALSE(drawn.original_error) << path << ": " << drawn.original_error->message;
        if (same_screens(*drawn.scummvm, *drawn.original)) continue;
        ++drawn_otherwise;
        EXPECT_TRUE(scan_commands(converted.output).any()) << path << " is drawn otherwise by Sierra's rules";
    }
    // Measured over the 3,368 pictures that convert: 543 drawn otherwise, 9 too large.
    std::printf("%d of %zu conversions drawn otherwise by Sierra's rules, %d too large for it\n", drawn_otherwise,
                pictures.size(), unloadable);
}

}  // namespace
}  // namespace tessik::test
