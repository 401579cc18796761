// The SCI drawing rules as tables of pictures and the pixels they change.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "draw/sci_picture.h"
#include "tests/draw/screen_cases.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

using draw::sci_height;
using draw::sci_width;
constexpr screen V = screen::visual;
constexpr screen P = screen::priority;
constexpr screen C = screen::control;

struct picture_case {
    const char* name;
    std::string bytes;
    std::vector<paint> changed;  // from the blank screens
};

std::unique_ptr<draw::sci_screens> expected_screens(const std::vector<paint>& changed) {
    auto screens = std::make_unique<draw::sci_screens>();
    screens->visual.fill(15);
    screens->priority.fill(0);
    screens->control.fill(0);
    apply(screens->visual, sci_width, V, changed);
    apply(screens->priority, sci_width, P, changed);
    apply(screens->control, sci_width, C, changed);
    return screens;
}

void expect_screens(const draw::sci_screens& got, const std::vector<paint>& changed, const std::string& name) {
    const auto expected = expected_screens(changed);
    EXPECT_TRUE(same_pixels(got.visual, expected->visual, sci_width)) << name << " (visual)";
    EXPECT_TRUE(same_pixels(got.priority, expected->priority, sci_width)) << name << " (priority)";
    EXPECT_TRUE(same_pixels(got.control, expected->control, sci_width)) << name << " (control)";
}

void expect_drawn(const picture_case& c) {
    auto got = std::make_unique<draw::sci_screens>();
    const auto error = draw::draw_sci_picture(from_hex(c.bytes), *got);
    EXPECT_FALSE(error) << c.name << ": " << error->message;
    expect_screens(*got, c.changed, c.name);
}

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
        {"a step past the left border is clipped to column 0", "81 00 F7 00 02 05 C0 FF", {row(V, 0, 5, 0, 2)}},
        {"x past the right border is clipped to 319", "81 00 F6 00 00 05 10 90 05 FF", {row(V, 0, 5, 0, 319)}},
        {"the current point stays unclipped, back on the picture", "81 00 F7 00 02 05 C0 70 70 FF",
         {row(V, 0, 5, 0, 12)}},
        {"S11 control band, value AND 0x0F", "81 00 F1 FB 23 F6 00 00 00 00 09 00 FF", {row(C, 3, 0, 0, 9)}},
        {"priority value AND 0x0F, all three screens", "81 00 F2 2D FB 02 F6 00 00 00 00 02 00 FF",
         {row(V, 0, 0, 0, 2), row(P, 13, 0, 0, 2), row(C, 2, 0, 0, 2)}},
        {"priority and control off again", "81 00 F2 05 FB 02 F3 FC F6 00 00 00 00 02 00 FF", {row(V, 0, 0, 0, 2)}},
        {"a code byte ends a list, the next code reads on", "81 00 F6 00 00 00 00 02 00 F0 01 F6 00 00 01 00 02 01 FF",
         {row(V, 0, 0, 0, 2), row(V, 1, 1, 0, 2)}},
        {"only the first byte of an element is tested", "81 00 F6 00 00 00 00 F0 00 FF", {row(V, 0, 0, 0, 240)}},
    };
    for (const picture_case& c : cases) expect_drawn(c);
}

TEST(SciDrawing, Fills) {
    const picture_case cases[] = {
        {"S7 a fill matches on the visible colour",
         "81 00 F6 00 00 00 00 04 00 00 04 04 00 00 04 00 00 00 F0 19 F8 00 02 02 F0 04 F8 00 01 02 FF",
         {row(V, 0, 0, 0, 4), row(V, 0, 4, 0, 4), column(V, 0, 0, 0, 4), column(V, 0, 4, 0, 4), at(V, 9, 1, 1),
          at(V, 9, 3, 1), at(V, 9, 2, 2), at(V, 9, 1, 3), at(V, 9, 3, 3), at(V, 4, 1, 2)}},
        {"S8 solid white skips", "81 00 F0 1F F8 00 0A 0A FF", {}},
        {"S9 priority dropped when the seed already has it",
         "81 00 F1 F2 07 F9 00 FA 00 05 05 F0 01 F2 00 F8 00 0A 0A FF",
         {box(V, 1, 0, 319, 0, 189), at(P, 7, 5, 5)}},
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
    for (const picture_case& c : cases) expect_drawn(c);

    // S8b: an entry white on its odd pixels fills the whole picture and leaves them white.
    auto got = std::make_unique<draw::sci_screens>();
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

TEST(SciDrawing, EveryPatternSizeAndShape) {
    for (int size = 0; size < 8; ++size)
        for (const bool rectangle : {false, true}) {
            const std::uint8_t code = static_cast<std::uint8_t>(size | (rectangle ? 0x10 : 0));
            auto got = std::make_unique<draw::sci_screens>();
            ASSERT_FALSE(draw::draw_sci_picture(bytes{0x81, 0x00, 0xF9, code, 0xFA, 0x00, 100, 100, 0xFF}, *got));
            std::vector<paint> changed;
            for (int row = 0; row <= 2 * size; ++row)
                for (int column = 0; column < 2 * size + 2; ++column)
                    if (rectangle || sci_circles[size][row][column] == '#')
                        changed.push_back(at(V, 0, 100 - size + column, 100 - size + row));
            expect_screens(*got, changed, (rectangle ? "rectangle " : "circle ") + std::to_string(size));
        }
}

TEST(SciDrawing, Patterns) {
    const picture_case cases[] = {
        {"S12 size-1 circle, left = x - s", "81 00 F9 01 FA 00 0A 0A FF",
         {at(V, 0, 10, 9), row(V, 0, 10, 9, 11), at(V, 0, 10, 11)}},
        {"S13 a rectangle is 2s + 2 wide", "81 00 F9 10 FA 00 0A 0A FF", {row(V, 0, 10, 10, 11)}},
        {"S14 at the right edge the last column falls off the picture", "81 00 F9 10 FA 10 3E 05 FF", {at(V, 0, 319, 5)}},
        {"S14b moved up from the bottom", "81 00 F9 02 FA 00 0A BD FF",
         {row(V, 0, 185, 9, 11), box(V, 0, 8, 12, 186, 188), row(V, 0, 189, 9, 11)}},
        {"moved right from the left edge, down from the top", "81 00 F9 02 FA 00 00 00 FF",
         {row(V, 0, 0, 1, 3), box(V, 0, 0, 4, 1, 3), row(V, 0, 4, 1, 3)}},
        {"size 0 rectangle at x = 318", "81 00 F9 10 FA 10 3E 07 FF", {at(V, 0, 319, 7)}},
        {"S15 a texture byte before each point, one bit per cell", "81 00 F9 32 FA 00 00 0A 0A FF",
         {at(V, 0, 10, 8), at(V, 0, 10, 9), at(V, 0, 13, 9), at(V, 0, 9, 10), at(V, 0, 12, 11), at(V, 0, 10, 12),
          at(V, 0, 13, 12)}},
        {"S16 each element has its own texture byte", "81 00 F9 20 F4 04 00 0A 0A 00 10 FF", {at(V, 0, 10, 10)}},
        {"S20 a textured circle", "81 00 F9 22 FA 00 00 0A 0A FF",
         {at(V, 0, 11, 8), at(V, 0, 8, 10), at(V, 0, 11, 10), at(V, 0, 8, 11)}},
        {"texture bits are spent on cells off the picture", "81 00 F9 31 FA 00 10 3F 0A FF",
         {at(V, 0, 319, 9), at(V, 0, 317, 11)}},
        {"short pattern steps", "81 00 F9 00 F4 00 0A 0A 10 10 FF", {at(V, 0, 10, 10), at(V, 0, 11, 10), at(V, 0, 12, 10)}},
        {"medium pattern steps", "81 00 F9 00 FD 00 0A 0A 03 F6 FF", {at(V, 0, 10, 10), at(V, 0, 0, 13)}},
        {"a pattern steps off the picture and is moved back", "81 00 F9 00 F4 00 01 01 AA FF",
         {at(V, 0, 1, 1), at(V, 0, 0, 0)}},
        {"patterns write priority and control", "81 00 F2 03 FB 04 F9 10 FA 00 0A 0A FF",
         {row(V, 0, 10, 10, 11), row(P, 3, 10, 10, 11), row(C, 4, 10, 10, 11)}},
        {"the pattern code is not tested", "81 00 F9 F0 FA 04 00 0A 0A FF", {at(V, 0, 10, 10)}},
    };
    for (const picture_case& c : cases) expect_drawn(c);
}

// A textured rectangle uses every bit of the sequence from its texture's start:
// the AGI generator seeded with 2n + 1 gives the same bits, texture by texture.
TEST(SciDrawing, TexturesFollowTheGenerator) {
    for (int n = 0; n < 120; ++n) {
        const bytes picture{0x81, 0x00, 0xF9, 0x37, 0xFA, static_cast<std::uint8_t>(2 * n), 0x00, 100, 100, 0xFF};
        auto got = std::make_unique<draw::sci_screens>();
        ASSERT_FALSE(draw::draw_sci_picture(picture, *got));
        std::vector<paint> changed;
        std::uint8_t state = static_cast<std::uint8_t>(2 * n + 1);
        for (int row = 0; row < 15; ++row)
            for (int column = 0; column < 16; ++column) {
                const bool carry = state & 1;
                state = static_cast<std::uint8_t>((state >> 1) ^ (carry ? 0xB8 : 0));
                if ((state & 3) == 2) changed.push_back(at(V, 0, 93 + column, 93 + row));
            }
        expect_screens(*got, changed, "texture " + std::to_string(n));
    }
}

TEST(SciDrawing, Palettes) {
    const std::string zeros_41 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                 "00 00 00 00 00 00 00 00 00 00 00 ";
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
    for (const picture_case& c : cases) expect_drawn(c);
}

struct stop_case {
    const char* name;
    std::string bytes;
    std::size_t offset;
    const char* message;
    std::vector<paint> changed;
};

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
    for (const stop_case& c : cases) {
        auto got = std::make_unique<draw::sci_screens>();
        const auto error = draw::draw_sci_picture(from_hex(c.bytes), *got);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->offset, c.offset) << c.name;
        EXPECT_EQ(error->message, c.message) << c.name;
        expect_screens(*got, c.changed, c.name);
    }
}

// Runs of commands drawn on a kept state, as a caller trying commands does.
TEST(SciDrawing, CommandRunsOnAKeptState) {
    draw::sci_drawing drawing;
    ASSERT_FALSE(drawing.draw_commands(from_hex("F0 02 F6 00 00 00 00 02 00")));  // the end of the run ends the list

    draw::sci_drawing trial = drawing;
    ASSERT_FALSE(trial.draw_commands(from_hex("F6 00 00 01 00 02 01")));  // colour 2 carried over
    const auto error = trial.draw_commands(from_hex("F6 00 00 02 00"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->offset, 5u);  // offsets count from the start of the run
    expect_screens(trial.screens(), {row(V, 2, 0, 0, 2), row(V, 2, 1, 0, 2)}, "the trial");
    expect_screens(drawing.screens(), {row(V, 2, 0, 0, 2)}, "the kept state is untouched by its copy");

    ASSERT_FALSE(drawing.draw_commands(from_hex("FF F6 00 00 03 00 02 03")));  // the end code stops the run
    expect_screens(drawing.screens(), {row(V, 2, 0, 0, 2)}, "after an end code");
    ASSERT_FALSE(drawing.draw_commands(from_hex("F8 00 00 05")));
    expect_screens(drawing.screens(), {box(V, 2, 0, 319, 0, 189)}, "a fill after a run");
}

}  // namespace
}  // namespace tessik::test
