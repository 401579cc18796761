// The SCI drawing rules as tables of pictures and the pixels they change.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "draw/sci_picture.h"
#include "streams/codes.h"
#include "tests/draw/screen_cases.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

using draw::sci_height;
using draw::sci_interpreter;
using draw::sci_width;
// These short names keep the tables readable. A paint names the screen it belongs to, so one list
// can describe changes on the visual, priority and control screens together, and expected_screens
// sorts them out by handing the same list to apply once per screen.
constexpr screen V = screen::visual;
constexpr screen P = screen::priority;
constexpr screen C = screen::control;
// For tests whose expected pixels are the same under both rule sets, or differ by one value picked
// inside the loop. Tables with differing pixels go through picture_case instead.
constexpr sci_interpreter both_rules[] = {sci_interpreter::scummvm, sci_interpreter::original};

// A picture drawn by both interpreters' rules: they change the same pixels
// unless the case says what Sierra's interpreter changes.
struct picture_case {
    // Ends up in the failure text, with a suffix added when the original rules were the ones
    // drawing.
    const char* name;
    // Hex text for from_hex, header 81 00 included, because these cases go through
    // draw_sci_picture, which refuses a picture without it.
    std::string bytes;
    // As the tables use them, the helpers take the screen, then the value, then positions: at(V,
    // 1, 4, 0) is x 4, y 0; row(V, 0, 5, 0, 2) is y 5, x 0 to 2; column(V, 0, 0, 0, 189) is x 0, y
    // 0 to 189; box(V, 1, 0, 319, 0, 189) gives left, right, top, bottom.
    std::vector<paint> changed;  // from the blank screens
    // Left as nullopt, the original rules must change the same pixels as the scummvm rules. An
    // empty vector means something else: those rules must draw nothing at all, as in case S16.
    std::optional<std::vector<paint>> changed_by_original = std::nullopt;
    // When true, the original rules are not run and changed_by_original is not looked at. The two
    // cases that set it, priority byte 2D and pattern code F0, appear again with the same bytes in
    // the stop tables further down.
    bool scummvm_only = false;  // Sierra's interpreter stops on it: see the tables of its rules below
};

// Builds the complete screens a case should end with, not just the touched pixels, so a comparison
// also catches pixels changed by mistake. They live on the heap because three screens of 320 by
// 190 pixels are large for a test's stack frame.
std::unique_ptr<draw::sci_screens> expected_screens(const std::vector<paint>& changed) {
    auto screens = std::make_unique<draw::sci_screens>();
    // The blank values must match what drawing starts from: visual 15, which is white, and 0 on
    // the other two. Fills also look for these values to decide where they may spread, so a wrong
    // blank here would make nearly every case fail.
    screens->visual.fill(15);
    screens->priority.fill(0);
    screens->control.fill(0);
    // Order within a list counts where paints overlap. With row(P, 7, 0, 0, 3) followed by row(P,
    // 5, 0, 0, 1), columns 0 and 1 are expected to hold 5, and columns 2 and 3 to hold 7.
    apply(screens->visual, sci_width, V, changed);
    apply(screens->priority, sci_width, P, changed);
    apply(screens->control, sci_width, C, changed);
    return screens;
}

// Compares the three screens separately and without stopping, so one wrong case reports each
// screen that differs. Callers pass the list of changes from blank, and an empty list asks for
// untouched screens.
void expect_screens(const draw::sci_screens& got, const std::vector<paint>& changed, const std::string& name) {
    const auto expected = expected_screens(changed);
    EXPECT_TRUE(same_pixels(got.visual, expected->visual, sci_width)) << name << " (visual)";
    EXPECT_TRUE(same_pixels(got.priority, expected->priority, sci_width)) << name << " (priority)";
    EXPECT_TRUE(same_pixels(got.control, expected->control, sci_width)) << name << " (control)";
}

// The single-rule-set form, for bytes that one interpreter reads and the other does not. The
// picture_case overload below calls it once or twice.
void expect_drawn(const std::string& bytes, sci_interpreter rules, const std::vector<paint>& changed,
                  const std::string& name) {
    auto got = std::make_unique<draw::sci_screens>();
    const auto error = draw::draw_sci_picture(from_hex(bytes), *got, rules);
    // A reported error does not end the check: the pixels are still compared, which shows how far
    // the drawing got. The message is read only when the expectation fails, so the empty optional
    // of a good run is not dereferenced.
    EXPECT_FALSE(error) << name << ": " << error->message;
    expect_screens(*got, changed, name);
}

// Runs a case by the scummvm rules first, then by the original rules unless the case excludes
// them. Each run draws into its own fresh screens, so nothing carries over between them.
void expect_drawn(const picture_case& c) {
    expect_drawn(c.bytes, sci_interpreter::scummvm, c.changed, c.name);
    // value_or falls back to the scummvm pixels when a case names no difference, so a row without
    // a second list claims that both rule sets agree.
    if (!c.scummvm_only)
        expect_drawn(c.bytes, sci_interpreter::original, c.changed_by_original.value_or(c.changed),
                 std::string(c.name) + ", by Sierra's rules");
}

// Worked operands: in S4 the short step 3A is x +3 and y -2, the 8 in its low nibble being the
// sign, so (10, 10) goes to (13, 8). In S5 the medium step 85 FB has y first: -5, then x as a
// signed byte, -5, giving (5, 5); 03 14 then adds 3 and 20 for (25, 8). In S6 the prefix 10 adds
// 256 to 2C, making x 300.
TEST(SciDrawing, StateLinesAndEncodings) {
    const picture_case cases[] = {
        {"S1 visual starts on, black", "81 00 F6 00 00 00 00 04 01 FF",
         {at(V, 0, 0, 0), at(V, 0, 1, 0), at(V, 0, 2, 1), at(V, 0, 3, 1), at(V, 0, 4, 1)}},
        {"direction matters as in AGI", "81 00 F6 00 04 01 00 00 00 FF",
         {at(V, 0, 4, 1), at(V, 0, 3, 1), at(V, 0, 2, 0), at(V, 0, 1, 0), at(V, 0, 0, 0)}},
        {"S2 a lone point draws no line", "81 00 F0 01 F6 00 05 05 FF", {}},
        {"S3 dither: even x + y takes the low nibble", "81 00 F0 20 F6 00 00 00 00 03 00 FF",
         {at(V, 8, 0, 0), at(V, 0, 1, 0), at(V, 8, 2, 0), at(V, 0, 3, 0)}},
        {"S4 short step +3, -2", "81 00 F7 00 0A 0A 3A FF",
         {at(V, 0, 10, 10), at(V, 0, 11, 9), at(V, 0, 12, 9), at(V, 0, 13, 8)}},
        {"S5 medium steps", "81 00 F5 00 0A 0A 85 FB 03 14 FF",
         {at(V, 0, 10, 10), at(V, 0, 9, 9), at(V, 0, 8, 8), at(V, 0, 7, 7), at(V, 0, 6, 6), row(V, 0, 5, 5, 8),
          row(V, 0, 6, 9, 14), row(V, 0, 7, 15, 21), row(V, 0, 8, 22, 25)}},
        {"S6 high nibble of x", "81 00 F6 10 2C 05 00 05 05 FF", {row(V, 0, 5, 5, 300)}},
        {"S6b high nibble of y, clipped at the bottom", "81 00 F6 00 00 00 01 00 00 FF", {column(V, 0, 0, 0, 189)}},
        {"S6c y clipped to -10, rows above the picture dropped", "81 00 F5 00 00 05 8F 14 FF",
         {at(V, 0, 0, 5), at(V, 0, 1, 4), at(V, 0, 2, 3), at(V, 0, 3, 3), at(V, 0, 4, 2), at(V, 0, 5, 1), at(V, 0, 6, 0),
          at(V, 0, 7, 0)}},
        {"a step past the left border is clipped to column 0", "81 00 F7 00 02 05 C0 FF", {row(V, 0, 5, 0, 2)},
         // Sierra's interpreter: columns -1 and -2 are the end of the row above
         std::vector{row(V, 0, 5, 0, 2), row(V, 0, 4, 318, 319)}},
        {"x past the right border is clipped to 319", "81 00 F6 00 00 05 10 90 05 FF", {row(V, 0, 5, 0, 319)},
         // Sierra's interpreter: columns 320 to 400 run on into the next row
         std::vector{row(V, 0, 5, 0, 319), row(V, 0, 6, 0, 80)}},
        {"the current point stays unclipped, back on the picture", "81 00 F7 00 02 05 C0 70 70 FF",
         {row(V, 0, 5, 0, 12)}, std::vector{row(V, 0, 5, 0, 12), row(V, 0, 4, 318, 319)}},
        {"S11 control band, value AND 0x0F", "81 00 F1 FB 23 F6 00 00 00 00 09 00 FF", {row(C, 3, 0, 0, 9)},
         // Sierra's interpreter draws control byte 23 as 0 and 6
         std::vector{at(C, 6, 1, 0), at(C, 6, 3, 0), at(C, 6, 5, 0), at(C, 6, 7, 0), at(C, 6, 9, 0)}},
        {"priority value AND 0x0F, all three screens", "81 00 F2 2D FB 02 F6 00 00 00 00 02 00 FF",
         {row(V, 0, 0, 0, 2), row(P, 13, 0, 0, 2), row(C, 2, 0, 0, 2)}, std::nullopt, true},
        {"priority and control off again", "81 00 F2 05 FB 02 F3 FC F6 00 00 00 00 02 00 FF", {row(V, 0, 0, 0, 2)}},
        {"a code byte ends a list, the next code reads on", "81 00 F6 00 00 00 00 02 00 F0 01 F6 00 00 01 00 02 01 FF",
         {row(V, 0, 0, 0, 2), row(V, 1, 1, 0, 2)}},
        {"only the first byte of an element is tested", "81 00 F6 00 00 00 00 F0 00 FF", {row(V, 0, 0, 0, 240)}},
    };
    // The border cases separate clipping a line from moving the current point. From x 2, step C0
    // leads to -2, and two steps of +7 then reach 12; had the clipped 0 been kept, the row would
    // end at 14. By the original rules x -2 in row 5 is pixel 5 * 320 - 2 = 1598, which is column
    // 318 of row 4.
    for (const picture_case& c : cases) expect_drawn(c);
}

// S7 shows why the visible colour matters. The dithered fill from (2, 2) puts 9 where x + y is
// even and leaves white where it is odd. The second seed (1, 2) is odd and so still white, but its
// neighbours hold 9 or the border's 0, so just that one pixel turns 4. The seeds y BE (190) and x
// 140 (320) lie one past the last row and column.
TEST(SciDrawing, Fills) {
    const picture_case cases[] = {
        {"S7 a fill matches on the visible colour",
         "81 00 F6 00 00 00 00 04 00 00 04 04 00 00 04 00 00 00 F0 19 F8 00 02 02 F0 04 F8 00 01 02 FF",
         {row(V, 0, 0, 0, 4), row(V, 0, 4, 0, 4), column(V, 0, 0, 0, 4), column(V, 0, 4, 0, 4), at(V, 9, 1, 1),
          at(V, 9, 3, 1), at(V, 9, 2, 2), at(V, 9, 1, 3), at(V, 9, 3, 3), at(V, 4, 1, 2)}},
        {"S8 solid white skips", "81 00 F0 1F F8 00 0A 0A FF", {}},
        {"S9 priority dropped when the seed already has it",
         "81 00 F1 F2 07 F9 00 FA 00 05 05 F0 01 F2 00 F8 00 0A 0A FF",
         {box(V, 1, 0, 319, 0, 189), at(P, 7, 5, 5)},
         // Sierra's interpreter writes priority 0 over the whole area, (5, 5) too
         std::vector{box(V, 1, 0, 319, 0, 189)}},
        {"S10 priority-only fill; a second one skipped",
         "81 00 F1 F2 03 F6 00 00 64 10 3F 64 F2 05 F8 00 0A 0A F2 06 F8 00 0A 0A FF",
         {box(P, 5, 0, 319, 0, 99), row(P, 3, 100, 0, 319)}},
        {"S19 the prologue of a conversion", "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9 FF",
         {box(V, 0, 0, 319, 168, 189)}},
        {"a visual fill writes the priority and control too",
         "81 00 F0 01 F6 00 00 64 10 3F 64 F2 05 FB 06 F0 02 F8 00 0A 0A FF",
         {box(V, 2, 0, 319, 0, 99), row(V, 1, 100, 0, 319), box(P, 5, 0, 319, 0, 99), box(C, 6, 0, 319, 0, 99)}},
        {"a visual fill crosses priority lines", "81 00 F1 F2 03 F6 00 00 64 10 3F 64 F0 02 F2 05 F8 00 0A 0A FF",
         {box(V, 2, 0, 319, 0, 189), box(P, 5, 0, 319, 0, 189)}},
        {"a control-only fill follows control 0", "81 00 F1 FB 03 F6 00 00 64 10 3F 64 FB 07 F8 00 0A 0A FF",
         {box(C, 7, 0, 319, 0, 99), row(C, 3, 100, 0, 319)}},
        {"priority value 0 skips, even with control on", "81 00 F1 F2 00 FB 04 F8 00 0A 0A FF", {}},
        {"control value 0 skips", "81 00 F1 FB 00 F8 00 0A 0A FF", {}},
        {"nothing on: no fill", "81 00 F1 F8 00 0A 0A FF", {}},
        {"a seed on a drawn pixel skips", "81 00 F6 00 0A 0A 00 0A 0A F0 02 F8 00 0A 0A FF", {at(V, 0, 10, 10)}},
        {"a seed below the picture is skipped", "81 00 F0 04 F8 00 00 BE FF", {}},
        {"a seed right of the picture is skipped", "81 00 F0 04 F8 10 40 05 FF", {}},
        {"a fill list with several seeds", "81 00 F6 00 00 64 10 3F 64 F0 02 F8 00 00 00 F0 03 F8 00 00 00 00 00 96 FF",
         {row(V, 0, 100, 0, 319), box(V, 2, 0, 319, 0, 99), box(V, 3, 0, 319, 101, 189)}},
    };
    // Several rows here expect an empty list or an unchanged remainder. They pin down when a fill
    // must not start: solid white, value 0 with the visual screen off, nothing switched on, or a
    // seed whose deciding screen is no longer blank.
    for (const picture_case& c : cases) expect_drawn(c);

    // S8b: an entry white on its odd pixels fills the whole picture and leaves them white.
    auto got = std::make_unique<draw::sci_screens>();
    // The white pixels this fill writes look the same as unfilled ones, so the colour alone cannot
    // tell where it has been. The loop below checks that it still ends and leaves no gap: 14 where
    // x + y is even, 15 where it is odd.
    ASSERT_FALSE(draw::draw_sci_picture(from_hex("81 00 F0 1E F8 00 0A 0A FF"), *got));
    for (int i = 0; i < sci_width * sci_height; ++i)
        ASSERT_EQ(got->visual[i], (i % sci_width + i / sci_width) % 2 ? 15 : 14) << i;
}

// The SCI circles as the format's notes draw them, '#' where a cell takes part.
const std::vector<std::string> sci_circles[8] = {
    {"#."},
    {".#..",
     "###.",
     ".#.."},
    {".###..",
     "#####.",
     "#####.",
     "#####.",
     ".###.."},
    {"..###...",
     ".#####..",
     "#######.",
     "#######.",
     "#######.",
     ".#####..",
     "..###..."},
    {"...###....",
     ".#######..",
     "#########.",
     "#########.",
     "#########.",
     "#########.",
     "#########.",
     ".#######..",
     "...###...."},
    {"....###.....",
     "..#######...",
     ".#########..",
     ".#########..",
     "###########.",
     "###########.",
     "###########.",
     ".#########..",
     ".#########..",
     "..#######...",
     "...#####...."},
    {"....#####.....",
     "..#########...",
     ".###########..",
     ".###########..",
     "#############.",
     "#############.",
     "#############.",
     "#############.",
     "#############.",
     ".###########..",
     ".###########..",
     "..#########...",
     "....#####....."},
    {".....#####......",
     "...#########....",
     "..###########...",
     ".#############..",
     ".#############..",
     "###############.",
     "###############.",
     "###############.",
     "###############.",
     "###############.",
     ".#############..",
     ".#############..",
     "..###########...",
     "...#########....",
     ".....#####......"},};

// Gives a suffix for failure texts. The scummvm rules get none, so a label without a suffix means
// those rules were drawing.
std::string by(sci_interpreter rules) {
    return rules == sci_interpreter::original ? ", by Sierra's rules" : "";
}

// Goes through the 8 sizes as circle and as rectangle under both rule sets. The point (100, 100)
// keeps the largest box, columns 93 to 108, away from the borders, where the rule sets part and
// boxes are moved.
TEST(SciDrawing, EveryPatternSizeAndShape) {
    for (const sci_interpreter rules : both_rules) {
        for (int size = 0; size < 8; ++size) {
            for (const bool rectangle : {false, true}) {
                // The low three bits of the pattern code are the size and 0x10 selects the
                // rectangle. The textured bit 0x20 stays clear, so every cell of the shape is
                // drawn and no texture byte precedes the point.
                const std::uint8_t code = static_cast<std::uint8_t>(size | (rectangle ? 0x10 : 0));
                auto got = std::make_unique<draw::sci_screens>();
                ASSERT_FALSE(
                    draw::draw_sci_picture(bytes{0x81, 0x00, 0xF9, code, 0xFA, 0x00, 100, 100, 0xFF}, *got, rules));
                // The box is 2s + 2 wide and 2s + 1 high with its corner at 100 - s: for size 2,
                // columns 98 to 103 and rows 98 to 102. The circle tables have that same width,
                // but their last column is empty in every row, so that column is painted for
                // rectangles alone.
                std::vector<paint> changed;
                for (int row = 0; row <= 2 * size; ++row)
                    for (int column = 0; column < 2 * size + 2; ++column)
                        if (rectangle || sci_circles[size][row][column] == '#')
                            changed.push_back(at(V, 0, 100 - size + column, 100 - size + row));
                expect_screens(*got, changed, (rectangle ? "rectangle " : "circle ") + std::to_string(size) + by(rules));
            }
        }
    }
}

// In S16 the list holds texture 04 with point (10, 10), then texture 00 with step 10. The second
// plot lands on (11, 10), where texture 00 leaves the cell out, so one pixel remains. In S14b y is
// 189 and size 2 would cover rows 187 to 191, so the box is moved up to rows 185 to 189.
TEST(SciDrawing, Patterns) {
    const picture_case cases[] = {
        {"S12 size-1 circle, left = x - s", "81 00 F9 01 FA 00 0A 0A FF",
         {at(V, 0, 10, 9), row(V, 0, 10, 9, 11), at(V, 0, 10, 11)}},
        {"S13 a rectangle is 2s + 2 wide", "81 00 F9 10 FA 00 0A 0A FF", {row(V, 0, 10, 10, 11)}},
        {"S14 at the right edge the last column falls off the picture", "81 00 F9 10 FA 10 3E 05 FF", {at(V, 0, 319, 5)},
         // Sierra's interpreter leaves the box at x - s: it fits
         std::vector{row(V, 0, 5, 318, 319)}},
        {"S14b moved up from the bottom", "81 00 F9 02 FA 00 0A BD FF",
         {row(V, 0, 185, 9, 11), box(V, 0, 8, 12, 186, 188), row(V, 0, 189, 9, 11)}},
        {"moved right from the left edge, down from the top", "81 00 F9 02 FA 00 00 00 FF",
         {row(V, 0, 0, 1, 3), box(V, 0, 0, 4, 1, 3), row(V, 0, 4, 1, 3)}},
        {"size 0 rectangle at x = 318", "81 00 F9 10 FA 10 3E 07 FF", {at(V, 0, 319, 7)}, std::vector{row(V, 0, 7, 318, 319)}},
        {"S15 a texture byte before each point, one bit per cell", "81 00 F9 32 FA 00 00 0A 0A FF",
         {at(V, 0, 10, 8), at(V, 0, 10, 9), at(V, 0, 13, 9), at(V, 0, 9, 10), at(V, 0, 12, 11), at(V, 0, 10, 12),
          at(V, 0, 13, 12)}},
        {"S16 each element has its own texture byte", "81 00 F9 20 F4 04 00 0A 0A 00 10 FF", {at(V, 0, 10, 10)},
         // Sierra's interpreter reads no texture byte for a textured size 0 and draws nothing
         std::vector<paint>{}},
        {"S20 a textured circle", "81 00 F9 22 FA 00 00 0A 0A FF",
         {at(V, 0, 11, 8), at(V, 0, 8, 10), at(V, 0, 11, 10), at(V, 0, 8, 11)}},
        {"texture bits are spent on cells off the picture", "81 00 F9 31 FA 00 10 3F 0A FF",
         {at(V, 0, 319, 9), at(V, 0, 317, 11)},
         // Sierra's interpreter draws the cell of column 320 in the next row
         std::vector{at(V, 0, 319, 9), at(V, 0, 317, 11), at(V, 0, 0, 12)}},
        {"short pattern steps", "81 00 F9 00 F4 00 0A 0A 10 10 FF", {at(V, 0, 10, 10), at(V, 0, 11, 10), at(V, 0, 12, 10)}},
        {"medium pattern steps", "81 00 F9 00 FD 00 0A 0A 03 F6 FF", {at(V, 0, 10, 10), at(V, 0, 0, 13)}},
        {"a pattern steps off the picture and is moved back", "81 00 F9 00 F4 00 01 01 AA FF",
         {at(V, 0, 1, 1), at(V, 0, 0, 0)}},
        {"patterns write priority and control", "81 00 F2 03 FB 04 F9 10 FA 00 0A 0A FF",
         {row(V, 0, 10, 10, 11), row(P, 3, 10, 10, 11), row(C, 4, 10, 10, 11)}},
        {"the pattern code is not tested", "81 00 F9 F0 FA 04 00 0A 0A FF", {at(V, 0, 10, 10)}, std::nullopt, true},
    };
    // At the right edge a column can be lost and still use up its texture bit; skipping the bit
    // would shift the pattern in the rows below. For size 1 at x 319 the box is moved to columns
    // 317 to 320, and column 320 is either dropped or, by the original rules, seen at the start of
    // the next row.
    for (const picture_case& c : cases) expect_drawn(c);
}

// A textured rectangle uses every bit of the sequence from its texture's start:
// the AGI generator seeded with 2n + 1 gives the same bits, texture by texture.
TEST(SciDrawing, TexturesFollowTheGenerator) {
    // Each texture is checked in a fresh picture under both rule sets, so a failure names the
    // exact texture number.
    for (const sci_interpreter rules : both_rules) {
        // The texture byte is twice the number, so 119 is the last one that fits: 2 * 120 is 0xF0,
        // which would be read as the next code and end the plot list before its first element.
        for (int n = 0; n < 120; ++n) {
            // Code 0x37 is textured, rectangular and of size 7. That gives 16 by 15 cells, so 240
            // texture bits are compared, and no circle outline hides any of them.
            const bytes picture{0x81, 0x00, 0xF9, 0x37, 0xFA, static_cast<std::uint8_t>(2 * n), 0x00, 100, 100, 0xFF};
            auto got = std::make_unique<draw::sci_screens>();
            ASSERT_FALSE(draw::draw_sci_picture(picture, *got, rules));
            std::vector<paint> changed;
            // Restarted for each texture. The seed is odd and therefore never 0, a value from
            // which this generator could not move on.
            std::uint8_t state = static_cast<std::uint8_t>(2 * n + 1);
            for (int row = 0; row < 15; ++row)
                for (int column = 0; column < 16; ++column) {
                    // The bit shifted out has to be read before the shift, since it decides
                    // whether 0xB8 is mixed in.
                    const bool carry = state & 1;
                    state = static_cast<std::uint8_t>((state >> 1) ^ (carry ? 0xB8 : 0));
                    // The state is stepped first and tested afterwards, one step per cell, row by
                    // row. For texture 2 the seed is 5: the bit shifted out is 1, 2 xor 0xB8 is
                    // 0xBA, its low two bits are 2, and the first cell is painted. For texture 0
                    // the seed 1 becomes 0xB8, whose low bits are 0, so its first cell stays
                    // blank. The corner 93 is 100 - 7.
                    if ((state & 3) == 2) changed.push_back(at(V, 0, 93 + column, 93 + row));
                }
            expect_screens(*got, changed, "texture " + std::to_string(n) + by(rules));
        }
    }
}

// A palette has 40 entries, and a colour byte counts through the palettes in turn: 0x29 is 41, so
// palette 1, entry 1. A change to entry 01 must therefore leave 0x29 alone. An entry is looked up
// when the colour command is read, which is why a colour chosen before a palette change draws with
// its earlier value.
TEST(SciDrawing, Palettes) {
    // The length matters here, not the contents. If one byte too few were skipped, a 00 would
    // stand at a code position; if one too many, F0 would be swallowed and 04 would stand there.
    // Either way the picture would stop with an error.
    const std::string zeros_41 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                 "00 00 00 00 00 00 00 00 00 00 00 ";
    // S17 carries bytes from F0 upward inside its 40 entries. A whole palette is read by count, so
    // they are data and must not end it, whereas the pairs of FE 00 do end at the first code byte.
    const picture_case cases[] = {
        {"S17 FE 01 replaces a palette",
         "81 00 FE 01 00 00 44 22 33 44 55 66 77 88 99 AA BB CC DD EE 88 88 01 02 03 04 05 06 88 88 F9 FA FB FC FD FE FF "
         "08 91 2A 3B 4C 5D 6E 88 F0 01 F6 00 00 00 00 03 00 FF",
         {row(V, 4, 0, 0, 3)}},
        {"S18 FE 02 skips 41 bytes", "81 00 FE 02 " + zeros_41 + "F0 04 F6 00 00 00 00 01 00 FF", {row(V, 4, 0, 0, 1)}},
        {"FE 00 sets entries until a code", "81 00 FE 00 01 44 29 C2 F0 01 F6 00 00 00 00 01 00 F0 29 F6 00 00 01 00 01 01 FF",
         {row(V, 4, 0, 0, 1), at(V, 12, 0, 1), at(V, 2, 1, 1)}},
        {"FE 00 with no pairs", "81 00 FE 00 F0 03 F6 00 00 00 00 00 00 FF", {at(V, 3, 0, 0)}},
        {"a colour chosen before the change keeps its entry", "81 00 F0 01 FE 00 01 44 F6 00 00 00 00 01 00 FF",
         {row(V, 1, 0, 0, 1)}},
        {"other palettes keep the default", "81 00 FE 00 01 44 F0 29 F6 00 00 00 00 01 00 FF", {row(V, 1, 0, 0, 1)}},
        {"0x3F is the dark grey of palette 1", "81 00 F0 3F F6 00 00 00 00 01 00 FF", {row(V, 8, 0, 0, 1)}},
        {"FE 03, 04, 05, 06, 08 and 07 skipped by their sizes",
         "81 00 FE 03 11 FE 04 FE 05 22 FE 06 FE 08 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D "
         "FE 07 00 01 02 03 00 AA BB CC F0 02 F6 00 00 00 00 00 00 FF",
         {at(V, 2, 0, 0)}},
    };
    // Each row draws a line after the palette command, so a wrong operand length shows as an error
    // or as missing pixels even where the command itself changes no colour.
    for (const picture_case& c : cases) expect_drawn(c);
}

// A picture that must stop with an error. It has no separate result per rule set: the test that
// owns the table decides which rules it is run by.
struct stop_case {
    const char* name;
    std::string bytes;
    // Counted from the start of the file, header included. For data that runs out it equals the
    // length of the data; for a bad byte it is that byte's own position.
    std::size_t offset;
    const char* message;
    // What was drawn before the stop and has to remain. A line whose second point is cut short
    // contributes nothing.
    std::vector<paint> changed;
};

// Checks the position, the message and the pixels left behind, so an error that comes too early or
// too late in the drawing shows up as well.
void expect_stop(const stop_case& c, sci_interpreter rules) {
    const std::string name = c.name + by(rules);
    auto got = std::make_unique<draw::sci_screens>();
    const auto error = draw::draw_sci_picture(from_hex(c.bytes), *got, rules);
    // A missing error leaves this helper before the error is dereferenced. The return ends just
    // this call, so the caller goes on with its next case.
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(error->offset, c.offset) << name;
    EXPECT_EQ(error->message, c.message) << name;
    expect_screens(*got, c.changed, name);
}

// Two positions worked through: with "F0 01 12" the byte 12 is the twelfth of the file, so the
// offset is 11, not that of the command before it. For entry A0 in an FE 00 list the offset is 6,
// the entry's own byte, although the pair before it was accepted.
TEST(SciDrawing, StopsWithTheOffsetAndKeepsThePixels) {
    const stop_case cases[] = {
        {"no header", "F6 00 00 00", 0, "not an SCI picture: it does not start with 81 00", {}},
        {"empty file", "", 0, "not an SCI picture: it does not start with 81 00", {}},
        {"no end code", "81 00 F6 00 00 00 00 02 00", 9, "picture data ends before the end code", {row(V, 0, 0, 0, 2)}},
        {"a byte below F0 at a code position", "81 00 F6 00 00 00 00 02 00 F0 01 12 F6", 11,
         "byte 0x12 at a code position is not a picture code", {row(V, 0, 0, 0, 2)}},
        {"a point cut short", "81 00 F6 00 00 00 00 02", 8, "picture data cut short: a command ends inside its operands",
         {}},
        {"a colour without its byte", "81 00 F0", 3, "picture data cut short: a command ends inside its operands", {}},
        {"colour past the palettes", "81 00 F0 A0 FF", 3, "colour byte 0xA0 is past the 4 palettes", {}},
        {"palette number past the palettes", "81 00 FE 01 04", 4, "palette number 0x04 is past the 4 palettes", {}},
        {"palette entry past the palettes", "81 00 FE 00 03 44 A0 44 FF", 6, "palette entry 0xA0 is past the 4 palettes", {}},
        {"an unknown extended code", "81 00 F6 00 00 00 00 01 00 FE 09 FF", 10, "extended code 0xFE 0x09 is not known",
         {row(V, 0, 0, 0, 1)}},
        {"a palette cut short", "81 00 FE 01 00 00 11", 7, "picture data cut short: a command ends inside its operands", {}},
    };
    // These stops concern the structure of the data rather than the way pixels are drawn, so both
    // rule sets must give the same offset, message and pixels.
    for (const stop_case& c : cases)
        for (const sci_interpreter rules : both_rules) expect_stop(c, rules);
}

// Runs of commands drawn on a kept state, as a caller trying commands does; a
// copy draws by the rules of the drawing it was copied from.
TEST(SciDrawing, CommandRunsOnAKeptState) {
    // The order of the steps counts: drawing is copied before anything risky is tried, and the
    // later expectations rely on it holding just its first line until the final fill.
    for (const sci_interpreter rules : both_rules) {
        draw::sci_drawing drawing(rules);
        // Runs passed to draw_commands have neither the 81 00 header nor a required end code,
        // unlike the whole pictures in the tables.
        ASSERT_FALSE(drawing.draw_commands(from_hex("F0 02 F6 00 00 00 00 02 00")));  // the end of the run ends the list

        draw::sci_drawing trial = drawing;
        ASSERT_FALSE(trial.draw_commands(from_hex("F6 00 00 01 00 02 01")));  // colour 2 carried over
        // The run holds one whole point, (0, 2), and the first byte of a second. It is 5 bytes
        // long, so the error stands at 5, and row 2 stays blank because no line was completed.
        const auto error = trial.draw_commands(from_hex("F6 00 00 02 00"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->offset, 5u);  // offsets count from the start of the run
        expect_screens(trial.screens(), {row(V, 2, 0, 0, 2), row(V, 2, 1, 0, 2)}, "the trial" + by(rules));
        // The trial drew a second line and then failed; neither may show here, so a copy has to
        // own its screens and state.
        expect_screens(drawing.screens(), {row(V, 2, 0, 0, 2)}, "the kept state is untouched by its copy" + by(rules));

        draw::sci_drawing edge = drawing;
        ASSERT_FALSE(edge.draw_commands(from_hex("F9 10 FA 10 3E 05")));  // S14
        // Shows that the copy took over the rules as well. The size 0 box covers columns 318 and
        // 319. The original rules leave it there, so 318 gets colour 2; the scummvm rules move it
        // to start at 319, so 318 stays white.
        EXPECT_EQ(edge.screens().visual[5 * sci_width + 318], rules == sci_interpreter::original ? 2 : 15) << by(rules);

        // The end code holds back the rest of this run but does not close the drawing: the fill in
        // the next call still draws.
        ASSERT_FALSE(drawing.draw_commands(from_hex("FF F6 00 00 03 00 02 03")));  // the end code stops the run
        expect_screens(drawing.screens(), {row(V, 2, 0, 0, 2)}, "after an end code" + by(rules));
        ASSERT_FALSE(drawing.draw_commands(from_hex("F8 00 00 05")));
        // The fill spreads from (0, 5) over the white area with the carried colour 2. The three
        // pixels of the first line already hold 2, so the result is one full box.
        expect_screens(drawing.screens(), {box(V, 2, 0, 319, 0, 189)}, "a fill after a run" + by(rules));
    }
}

// Sierra's own SCI0 interpreter, where it draws otherwise than ScummVM's: each
// table holds one point of difference. A case gives ScummVM's pixels and
// Sierra's; a stop case holds what Sierra's rules stop on.

void expect_stops_by_original(const stop_case* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) expect_stop(cases[i], sci_interpreter::original);
}

// Both rule sets move a box that passes column 320 so that it starts at 319 - 2s. They part where
// it exactly touches: a size 1 box is 4 wide, and at x 317 it starts at 316 and ends just at 320.
// The scummvm rules move it to 317 and the original rules leave it at 316. At x 318 it passes the
// edge, and both start it at 317.
TEST(SierraDrawing, PatternBoxAtTheRightEdge) {
    const picture_case cases[] = {
        {"a circle touching column 320 stays at x - s", "81 00 F9 01 FA 10 3D 0A FF",
         {at(V, 0, 318, 9), row(V, 0, 10, 317, 319), at(V, 0, 318, 11)},
         std::vector{at(V, 0, 317, 9), row(V, 0, 10, 316, 318), at(V, 0, 317, 11)}},
        {"a size 2 circle touching column 320", "81 00 F9 02 FA 10 3C 64 FF",
         {row(V, 0, 98, 316, 318), box(V, 0, 315, 319, 99, 101), row(V, 0, 102, 316, 318)},
         std::vector{row(V, 0, 98, 315, 317), box(V, 0, 314, 318, 99, 101), row(V, 0, 102, 315, 317)}},
        {"a circle passing column 320 is moved alike", "81 00 F9 01 FA 10 3E 0A FF",
         {at(V, 0, 318, 9), row(V, 0, 10, 317, 319), at(V, 0, 318, 11)}},
        {"a circle far right is moved alike", "81 00 F9 03 FA 20 00 0A FF",
         {row(V, 0, 7, 315, 317), row(V, 0, 8, 314, 318), box(V, 0, 313, 319, 9, 11), row(V, 0, 12, 314, 318),
          row(V, 0, 13, 315, 317)}},
        {"a rectangle's cell in column 320 is the next row's first pixel", "81 00 F9 10 FA 10 3F 05 FF",
         {at(V, 0, 319, 5)}, std::vector{at(V, 0, 319, 5), at(V, 0, 0, 6)}},
        {"a size 1 rectangle's column 320", "81 00 F2 04 F9 11 FA 10 3E 0A FF",
         {box(V, 0, 317, 319, 9, 11), box(P, 4, 317, 319, 9, 11)},
         std::vector{box(V, 0, 317, 319, 9, 11), box(P, 4, 317, 319, 9, 11), column(V, 0, 0, 10, 12),
                     column(P, 4, 0, 10, 12)}},
        {"column 320 of the last row is off the picture", "81 00 F9 10 FA 10 3F BD FF", {at(V, 0, 319, 189)}},
        {"a short pattern run stepping to the edge", "81 00 F9 10 F4 10 3A 05 40 40 FF",
         {row(V, 0, 5, 314, 315), at(V, 0, 319, 5)},
         std::vector{row(V, 0, 5, 314, 315), row(V, 0, 5, 318, 319), at(V, 0, 0, 6)}},
    };
    // A rectangle moved this way still has a cell in column 320. The original rules put it at y *
    // 320 + 320, the first pixel of row y + 1; for row 189 there is no such row, so both rule sets
    // agree there.
    for (const picture_case& c : cases) expect_drawn(c);
}

// The textured bit with size 0 is the special case, whatever the other bits hold: A8 has its low
// three bits clear and so counts as size 0. The row with steps ends in a plain plot at (5, 5),
// which would not come out right had the reader lost its place.
TEST(SierraDrawing, TexturedSizeZeroReadsNoTextureAndDrawsNothing) {
    // By Sierra's rules only: ScummVM reads these lists otherwise.
    const picture_case cases[] = {
        {"a plot list of plain points with code 20", "81 00 F9 20 FA 00 0A 0A 00 14 0A FF", {}},
        {"code 30, a textured rectangle", "81 00 F9 30 FA 00 0A 0A 00 14 0A FF", {}},
        {"codes with bits 3, 6, 7: A8", "81 00 F9 A8 FA 00 0A 0A FF", {}},
        {"short and medium steps, no texture bytes, and the reading stays in step",
         "81 00 F9 20 F4 00 0A 0A 11 FD 00 0A 0A 03 06 F9 00 FA 00 05 05 FF", {at(V, 0, 5, 5)}},
    };
    // Calls the single-rule-set form directly, since the table form would also draw these bytes by
    // the scummvm rules, which expect a texture byte before each point.
    for (const picture_case& c : cases) expect_drawn(c.bytes, sci_interpreter::original, c.changed, c.name);

    // Written with texture bytes, the list is read out of step: here it runs
    // past the data (Sierra's interpreter hangs). ScummVM draws (10, 10).
    const stop_case out_of_step[] = {
        {"a list written with texture bytes", "81 00 F9 30 FA 04 00 0A 0A FF", 10,
         "picture data cut short: a command ends inside its operands", {}},
        {"F0, an untested pattern code, is textured and of size 0", "81 00 F9 F0 FA 04 00 0A 0A FF", 10,
         "picture data cut short: a command ends inside its operands", {}},
    };
    // How the first list goes wrong: without a texture byte the reader takes 04 00 0A as a point,
    // then starts another at 0A, takes the closing FF as its low x byte and runs out of data at
    // offset 10, the length of the file.
    expect_stops_by_original(out_of_step, std::size(out_of_step));
    expect_drawn("81 00 F9 30 FA 04 00 0A 0A FF", sci_interpreter::scummvm, {at(V, 0, 10, 10)}, "texture 2 in ScummVM");

    // Sizes 1 to 7 read their texture bytes and draw alike (see TexturesFollowTheGenerator for every texture).
    const picture_case sized[] = {
        {"size 1 textured", "81 00 F9 21 FA 04 00 0A 0A FF", {at(V, 0, 10, 9), at(V, 0, 10, 10)}},
    };
    for (const picture_case& c : sized) expect_drawn(c);
}

// The scummvm rules leave out a band whose value the seed pixel already holds, while the original
// rules write it across the filled area. In the third row the seed (5, 5) has priority 7 and the
// fill's priority is 7, so the 9s in row 6 survive by the first and become 7 by the second.
TEST(SierraDrawing, FillsWriteEveryScreenThatIsOn) {
    const picture_case cases[] = {
        {"control already holding the fill's value is written over",
         "81 00 F1 FB 05 F9 00 FA 00 05 05 F0 01 FB 00 F8 00 0A 0A FF",
         {box(V, 1, 0, 319, 0, 189), at(C, 5, 5, 5)}, std::vector{box(V, 1, 0, 319, 0, 189)}},
        {"a priority fill whose seed holds the control value",
         "81 00 F1 FB 04 F6 00 00 0A 10 3F 0A F2 05 F8 00 0A 0A FF",
         {row(C, 4, 10, 0, 319), box(P, 5, 0, 319, 0, 189)},
         std::vector{box(C, 4, 0, 319, 0, 189), box(P, 5, 0, 319, 0, 189)}},
        {"a visual fill writes over other priorities too",
         "81 00 F1 F2 07 F6 00 00 05 00 09 05 F2 09 F6 00 00 06 00 09 06 F0 02 F2 07 F8 00 05 05 FF",
         {box(V, 2, 0, 319, 0, 189), row(P, 7, 5, 0, 9), row(P, 9, 6, 0, 9)},
         std::vector{box(V, 2, 0, 319, 0, 189), box(P, 7, 0, 319, 0, 189)}},
    };
    for (const picture_case& c : cases) expect_drawn(c);
}

TEST(SierraDrawing, PriorityAndControlBytesUnmasked) {
    // Lays down a strip of 7s in columns 0 to 3 first. A value drawn as 0 could not be seen on a
    // blank priority screen, but over the strip it leaves a gap in columns 0 and 1. The prefix is
    // 12 bytes long, so the operand of the command after it stands at offset 13.
    const std::string priority_7 = "81 00 F1 F2 07 F6 00 00 00 00 03 00 ";
    const std::string control_7 = "81 00 F1 FB 07 F6 00 00 00 00 03 00 ";
    const picture_case cases[] = {
        {"priority 15 draws 0", priority_7 + "F2 15 F6 00 00 00 00 01 00 FF", {row(P, 7, 0, 0, 3), row(P, 5, 0, 0, 1)},
         std::vector{row(P, 7, 0, 2, 3)}},
        {"priority 10 draws 0", priority_7 + "F2 10 F6 00 00 00 00 01 00 FF", {row(P, 7, 0, 2, 3)}},
        {"priority FD draws 0", priority_7 + "F2 FD F6 00 00 00 00 01 00 FF",
         {row(P, 7, 0, 0, 3), row(P, 13, 0, 0, 1)}, std::vector{row(P, 7, 0, 2, 3)}},
        {"control 1F draws 0", control_7 + "FB 1F F6 00 00 00 00 01 00 FF", {row(C, 7, 0, 0, 3), row(C, 15, 0, 0, 1)},
         std::vector{row(C, 7, 0, 2, 3)}},
        {"priority 0F is kept", "81 00 F2 0F F6 00 00 00 00 01 00 FF", {row(V, 0, 0, 0, 1), row(P, 15, 0, 0, 1)}},
        {"priority FF ends the picture", "81 00 F2 FF F6 00 00 00 00 01 00 FF", {row(V, 0, 0, 0, 1), row(P, 15, 0, 0, 1)},
         std::vector<paint>{}},
        {"priority 23 draws 0 and 6, dithered on x + y", "81 00 F1 F2 23 F6 00 00 00 00 03 00 F6 00 00 01 00 03 01 FF",
         {row(P, 3, 0, 0, 3), row(P, 3, 1, 0, 3)},
         std::vector{at(P, 6, 1, 0), at(P, 6, 3, 0), at(P, 6, 0, 1), at(P, 6, 2, 1)}},
        {"control FF ends the picture", "81 00 FB FF F6 00 00 00 00 01 00 FF", {row(V, 0, 0, 0, 1), row(C, 15, 0, 0, 1)},
         std::vector<paint>{}},
    };
    // Byte FF as an operand ends the picture without an error under the original rules, so those
    // rows belong in this table with an empty or shortened result and not among the stops.
    for (const picture_case& c : cases) expect_drawn(c);

    const stop_case stops[] = {
        {"priority FE hangs", priority_7 + "F2 FE F6 00 00 00 00 01 00 FF", 13,
         "Sierra's interpreter hangs on priority byte 0xFE", {row(P, 7, 0, 0, 3)}},
        {"control FE hangs", control_7 + "FB FE FF", 13, "Sierra's interpreter hangs on control byte 0xFE",
         {row(C, 7, 0, 0, 3)}},
        {"priority 2D", "81 00 F2 2D FB 02 F6 00 00 00 00 02 00 FF", 3,
         "Sierra's interpreter draws values not known here for priority byte 0x2D", {}},
        {"control FD is not priority's", control_7 + "FB FD FF", 13,
         "Sierra's interpreter draws values not known here for control byte 0xFD", {row(C, 7, 0, 0, 3)}},
    };
    // The stop comes as the operand is read, before any later line, so the strip of 7s from the
    // prefix is what has to be left.
    expect_stops_by_original(stops, std::size(stops));
}

// By the original rules a pixel goes to y * 320 + x whatever x is. From x 310 to 330 in row 100,
// columns 320 to 330 become 0 to 10 of row 101. Clipping the end point instead also changes a
// line's slope: the sloped case runs to (319, 4) by the scummvm rules and to (324, 4) by the
// original ones.
TEST(SierraDrawing, LinesAreNotClipped) {
    const picture_case cases[] = {
        {"a line past the right edge runs on into the next row", "81 00 F6 10 36 64 10 4A 64 FF",
         {row(V, 0, 100, 310, 319)}, std::vector{row(V, 0, 100, 310, 319), row(V, 0, 101, 0, 10)}},
        {"a sloped line past the right edge", "81 00 F6 10 3C 00 10 44 04 FF",
         // ScummVM draws the line to the clipped end (319, 4)
         {at(V, 0, 316, 0), at(V, 0, 317, 1), at(V, 0, 318, 2), at(V, 0, 318, 3), at(V, 0, 319, 4)},
         // Sierra's interpreter draws (316, 0) to (324, 4): (320, 2) is (0, 3)
         std::vector{at(V, 0, 316, 0), row(V, 0, 1, 317, 318), at(V, 0, 319, 2), at(V, 0, 0, 3), row(V, 0, 4, 1, 2),
                     row(V, 0, 5, 3, 4)}},
        {"below the picture nothing is shown", "81 00 F6 10 36 BD 10 4A BD FF", {row(V, 0, 189, 310, 319)}},
        {"above the picture nothing is drawn", "81 00 F5 00 00 05 8F 14 FF",
         {at(V, 0, 0, 5), at(V, 0, 1, 4), at(V, 0, 2, 3), at(V, 0, 3, 3), at(V, 0, 4, 2), at(V, 0, 5, 1), at(V, 0, 6, 0),
          at(V, 0, 7, 0)}},
        {"a line from far off the picture", "81 00 F6 20 00 05 00 00 05 FF", {row(V, 0, 5, 0, 319)},
         std::vector{row(V, 0, 5, 0, 319), row(V, 0, 6, 0, 192)}},
    };
    for (const picture_case& c : cases) expect_drawn(c);
}

// Tests the limit from both sides: a file of exactly largest_loadable_file bytes draws under both
// rule sets, and one byte more is refused by the original rules alone.
TEST(SierraDrawing, LargerFilesThanItLoadsHang) {
    // F1 bytes fill the file up to its size, then one line and the end code.
    const auto file_of = [](std::size_t size) {
        // Needs a size of at least 12, the header plus the 10 closing bytes; a smaller one would
        // cut the header or wrap around in the subtraction.
        bytes file{0x81, 0x00};
        // F0 01 has to come first here: the F1 filler switches the visual screen off, and without
        // a new colour the line would not show.
        const bytes last = from_hex("F0 01 F6 00 00 00 00 01 00 FF");
        // F1 takes no operand, so any number of them is a valid run of commands. Growing to size -
        // 10 and appending the 10 closing bytes gives exactly the size asked for.
        file.resize(size - last.size(), 0xF1);
        file.insert(file.end(), last.begin(), last.end());
        return file;
    };
    auto got = std::make_unique<draw::sci_screens>();
    for (const sci_interpreter rules : both_rules) {
        ASSERT_FALSE(draw::draw_sci_picture(file_of(sci::largest_loadable_file), *got, rules)) << by(rules);
        expect_screens(*got, {row(V, 1, 0, 0, 1)}, "the largest file it loads" + by(rules));
    }
    ASSERT_FALSE(draw::draw_sci_picture(file_of(sci::largest_loadable_file + 1), *got, sci_interpreter::scummvm));
    expect_screens(*got, {row(V, 1, 0, 0, 1)}, "ScummVM loads one byte more");

    const auto error = draw::draw_sci_picture(file_of(sci::largest_loadable_file + 1), *got, sci_interpreter::original);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Sierra's interpreter hangs on a picture file of more than 65520 bytes");
    // Points at the first byte beyond the limit, index 65520, and not at the end of the file,
    // which is one further.
    EXPECT_EQ(error->offset, sci::largest_loadable_file);
    // The same screens still held the line from the draw before, so this also requires a refused
    // picture to leave them blank rather than as they were.
    expect_screens(*got, {}, "nothing drawn");
}

}  // namespace
}  // namespace tessik::test
