// The AGI drawing rules as tables of pictures and the pixels they change.
#include <gtest/gtest.h>

#include "draw/agi_picture.h"
#include "tests/draw/screen_cases.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

using draw::agi_height;
using draw::agi_width;
// Short tags for the tables below. The shapes take the tag and the colour first, then at takes x,
// y; row takes y and its first and last x; column takes x and its first and last y; box takes the
// x range and then the y range. All ranges include both ends.
constexpr screen V = screen::visual;
constexpr screen P = screen::priority;

struct picture_case {
    const char* name;
    const char* bytes;
    std::vector<paint> changed;  // from the blank screens
};

// Starts from blank screens, so a pixel missing from the list is expected to stay blank and a
// stray one fails the comparison. One list serves both screens, the tag picking the entries for
// each call. Order matters where shapes overlap: the later entry has to win, as when border lines
// are listed after the box that covers them.
draw::agi_screens expected_screens(const std::vector<paint>& changed) {
    draw::agi_screens screens = draw::blank_agi_screens();
    apply(screens.visual, agi_width, V, changed);
    apply(screens.priority, agi_width, P, changed);
    return screens;
}

// Compares all pixels of both screens, not just the listed ones. The checks are non-fatal, so one
// bad row does not hide the rows after it, and error is read only in the failure message, when it
// is set.
void expect_drawn(const picture_case& c) {
    const bytes picture = from_hex(c.bytes);
    draw::agi_screens got;
    const auto error = draw::draw_agi_picture(picture, got);
    EXPECT_FALSE(error) << c.name << ": " << error->message;
    const draw::agi_screens expected = expected_screens(c.changed);
    EXPECT_TRUE(same_pixels(got.visual, expected.visual, agi_width)) << c.name << " (visual)";
    EXPECT_TRUE(same_pixels(got.priority, expected.priority, agi_width)) << c.name << " (priority)";
}

TEST(AgiDrawing, LinesAndReading) {
    // A1 and A2 draw the same line in opposite directions and differ at x = 2: y is 1 going right
    // and 0 going left. In A6 each nibble of a step has a sign bit and three bits of distance:
    // from 10,10 the byte 20 moves x by +2, 0A moves y by -2 and B0 moves x by -3. In A8 the F1 in
    // the place of a y drops the pending x and then acts as a code, so the visual is off for the
    // last F6.
    const picture_case cases[] = {
        {"A1 x-major line rounds halfway", "F0 00 F6 00 00 04 01 FF",
         {at(V, 0, 0, 0), at(V, 0, 1, 0), at(V, 0, 2, 1), at(V, 0, 3, 1), at(V, 0, 4, 1)}},
        {"A2 endpoints are never swapped", "F0 00 F6 04 01 00 00 FF",
         {at(V, 0, 4, 1), at(V, 0, 3, 1), at(V, 0, 2, 0), at(V, 0, 1, 0), at(V, 0, 0, 0)}},
        {"A3 y-major error start", "F0 01 F6 00 00 01 03 FF",
         {at(V, 1, 0, 0), at(V, 1, 0, 1), at(V, 1, 1, 2), at(V, 1, 1, 3)}},
        {"A4 priority alone leaves the visual", "F2 07 F6 0A 05 0A 08 FF", {column(P, 7, 10, 5, 8)}},
        {"A5 corner run, x first", "F0 00 F5 10 10 14 12 10 FF",
         {row(V, 0, 16, 16, 20), column(V, 0, 20, 16, 18), row(V, 0, 18, 16, 20)}},
        {"corner run, y first", "F0 00 F4 10 10 14 12 10 FF",
         {column(V, 0, 16, 16, 20), row(V, 0, 20, 16, 18), column(V, 0, 18, 16, 20)}},
        {"A6 relative step signs", "F0 00 F7 0A 0A 20 0A B0 FF",
         {row(V, 0, 10, 10, 12), at(V, 0, 12, 9), at(V, 0, 12, 8), row(V, 0, 8, 9, 11)}},
        {"A8 a code as y ends the run", "F0 00 F6 05 05 06 F1 F6 07 07 FF", {at(V, 0, 5, 5)}},
        {"A21 FC and stray bytes are skipped", "F0 00 FC 05 F6 01 01 02 01 FF", {row(V, 0, 1, 1, 2)}},
        {"a lone start point is plotted", "F0 03 F6 07 09 FF", {at(V, 3, 7, 9)}},
        {"codes FB to FE are skipped", "FB FD FE F0 03 F6 07 09 FF", {at(V, 3, 7, 9)}},
        {"colour bytes keep their low nibble", "F0 1C F6 00 00 00 00 FF", {at(V, 12, 0, 0)}},
        {"visual off, priority on", "F0 01 F1 F2 03 F6 00 00 02 00 FF", {row(P, 3, 0, 0, 2)}},
        {"both screens at once", "F0 01 F2 03 F6 00 00 02 00 FF", {row(V, 1, 0, 0, 2), row(P, 3, 0, 0, 2)}},
        {"nothing drawn before a colour", "F6 00 00 9F A7 F8 05 05 FF", {}},
        {"the end code ends the picture", "F0 00 FF F6 00 00 05 05", {}},
        {"no end code: drawn to the end", "F0 00 F6 00 00 02 00", {row(V, 0, 0, 0, 2)}},
        {"empty picture", "", {}},
    };
    for (const picture_case& c : cases) expect_drawn(c);
}

TEST(AgiDrawing, Clipping) {
    // Coordinates are limited to 159 and 167. In A7 the step C0 takes x from 1 to -3, which ends
    // up at 159, so the line runs right across the row. Pens near the left, top or bottom are
    // moved inside the screen, but at the right they may reach column 160. In A18 the size-3 pen
    // covers x 157 to 160 and y 77 to 83; its column 160 shows up as column 0 of rows 78 to 84.
    const picture_case cases[] = {
        {"A9 x above 159 is clamped as read", "F0 00 F6 C8 05 FF", {at(V, 0, 159, 5)}},
        {"y above 167 is clamped as read", "F0 00 F6 C8 C8 00 EF FF", {row(V, 0, 167, 0, 159)}},
        {"A7 a step past the left border wraps to the right", "F0 00 F7 01 05 C0 FF", {row(V, 0, 5, 1, 159)}},
        {"a step past the top border wraps to the bottom", "F0 00 F7 05 01 0A FF", {column(V, 0, 5, 1, 167)}},
        {"a corner value above the border", "F0 00 F5 9A 05 D0 C8 FF", {row(V, 0, 5, 154, 159), column(V, 0, 159, 5, 167)}},
        {"pen at the top-left corner (A17)", "F0 02 F9 12 FA 00 00 FF", {box(V, 2, 0, 2, 0, 4)}},
        {"pen at the bottom-left corner", "F0 02 F9 12 FA 00 A7 FF", {box(V, 2, 0, 2, 163, 167)}},
        {"A18 pen at the right border reaches column 160, the next row's column 0", "F0 02 F9 13 FA 9F 50 FF",
         {box(V, 2, 157, 159, 77, 83), column(V, 2, 0, 78, 84)}},
        {"pen at the top-right corner", "F0 02 F9 12 FA 9F 00 FF", {box(V, 2, 158, 159, 0, 4), column(V, 2, 0, 1, 5)}},
        {"pen at the bottom-right corner: the last row's column 160 is lost", "F0 02 F9 12 FA 9F A7 FF",
         {box(V, 2, 158, 159, 163, 167), column(V, 2, 0, 164, 167)}},
        {"size-1 pen at the right border stays on the screen", "F0 02 F9 11 FA 9F 0A FF", {box(V, 2, 158, 159, 9, 11)}},
        {"size-1 pen at the left border", "F0 02 F9 11 FA 00 0A FF", {box(V, 2, 0, 1, 9, 11)}},
        {"size-0 pen in the last pixel", "F0 02 F9 10 FA 9F A7 FF", {at(V, 2, 159, 167)}},
        {"size-7 pen at the right border", "F0 02 F9 17 FA 9F 32 FF", {box(V, 2, 153, 159, 43, 57), column(V, 2, 0, 44, 58)}},
    };
    for (const picture_case& c : cases) expect_drawn(c);
}

TEST(AgiDrawing, Fills) {
    // The trailing space keeps the last byte apart from the code that is appended to it.
    const char* square = "F0 00 F6 00 00 04 00 04 04 00 04 00 00 ";
    // This string and the next must outlive the table, because a row keeps only the pointer from
    // c_str().
    const std::string bounded = std::string(square) + "F0 04 F2 09 F8 02 02 FF";
    const std::string priority_square = "F2 05 F6 00 00 04 00 04 04 00 04 00 00 F2 0B F8 02 02 FF";
    const std::vector<paint> border{row(V, 0, 0, 0, 4), row(V, 0, 4, 0, 4), column(V, 0, 0, 0, 4), column(V, 0, 4, 0, 4)};
    // Takes the first list by value, so adding to it leaves border unchanged for other rows.
    auto with = [](std::vector<paint> first, std::initializer_list<paint> more) {
        first.insert(first.end(), more);
        return first;
    };
    // With the visual on, a fill is bounded by the visual alone and the priority is written along
    // with it; only with the visual off does the priority bound the fill. Colour 15 and priority 4
    // are the blank values, so a fill with the deciding one skips. In the last row the second
    // fill's seed 0,0 is already colour 2 and changes nothing, while 0,9 fills below the line.
    const picture_case cases[] = {
        {"A10 bounded fill writes both screens", bounded.c_str(),
         with(border, {box(V, 4, 1, 3, 1, 3), box(P, 9, 1, 3, 1, 3)})},
        {"A11 white visual fill is skipped even with priority on", "F0 0F F2 03 F8 50 50 FF", {}},
        {"A12 priority-only fill is bounded by priority", priority_square.c_str(),
         {row(P, 5, 0, 0, 4), row(P, 5, 4, 0, 4), column(P, 5, 0, 0, 4), column(P, 5, 4, 0, 4), box(P, 11, 1, 3, 1, 3)}},
        {"A13 priority 4 skips", "F2 04 F8 10 10 FF", {}},
        {"A14 a seed on a drawn pixel skips", "F0 00 F6 00 00 04 00 F0 02 F8 02 00 FF", {row(V, 0, 0, 0, 4)}},
        {"A23 a clamped seed fills", "F0 04 F8 C8 05 FF", {box(V, 4, 0, 159, 0, 167)}},
        {"neither screen on: no fill", "F8 05 05 FF", {}},
        {"a gap in the border leaks", "F0 00 F6 01 01 05 01 05 05 01 05 01 04 F0 04 F8 03 03 FF",
         {box(V, 4, 0, 159, 0, 167), row(V, 0, 1, 1, 5), column(V, 0, 5, 1, 5), row(V, 0, 5, 1, 5),
          column(V, 0, 1, 4, 5)}},
        {"the visual fill crosses priority lines and paints over them", "F2 05 F6 00 05 9F 05 F2 06 F0 03 F8 00 00 FF",
         {box(V, 3, 0, 159, 0, 167), box(P, 6, 0, 159, 0, 167)}},
        {"a priority fill is blind to visual lines", "F0 01 F6 00 05 9F 05 F1 F2 06 F8 00 00 FF",
         {row(V, 1, 5, 0, 159), box(P, 6, 0, 159, 0, 167)}},
        {"several seeds in one fill", "F0 00 F6 00 05 9F 05 F0 02 F8 00 00 F0 03 F8 00 00 00 09 FF",
         {row(V, 0, 5, 0, 159), box(V, 2, 0, 159, 0, 4), box(V, 3, 0, 159, 6, 167)}},
    };
    for (const picture_case& c : cases) expect_drawn(c);

    // A diagonal line blocks a fill that steps only left, right, up and down.
    draw::agi_screens got;
    // The line runs from 0,5 to 5,0 and its pixels touch only at their corners, so a fill that
    // also stepped diagonally would leak through it.
    ASSERT_FALSE(draw::draw_agi_picture(from_hex("F0 00 F6 00 05 05 00 F0 04 F8 00 00 FF"), got));
    for (int y = 0; y < agi_height; ++y)
        for (int x = 0; x < agi_width; ++x) {
            // Sums below 5 lie on the seed's side of the line: 2,2 is filled with 4, 2,3 is on the
            // line and 3,3 stays blank at 15.
            const int expected = x + y < 5 ? 4 : x + y == 5 && y <= 5 ? 0 : 15;
            // Fatal, so that a leak reports its first wrong pixel instead of thousands.
            ASSERT_EQ(got.visual[y * agi_width + x], expected) << x << "," << y;
        }
}

TEST(AgiDrawing, PenPlots) {
    // In the pen byte the low three bits are the size, 0x10 selects the rectangle and 0x20 the
    // texture, which puts a texture byte before each point. The pattern restarts at each plot: the
    // row with textures 00 and 16 changes exactly the pixels of A19 and A19c together. A list byte
    // of F0 or more ends the list, but the operand of F9 is taken as it is, so F0 there means a
    // textured size-0 rectangle.
    const picture_case cases[] = {
        {"A15 size-2 circle", "F0 02 F9 02 FA 0A 0A FF", {at(V, 2, 10, 8), box(V, 2, 9, 11, 9, 11), at(V, 2, 10, 12)}},
        {"A16 size-1 circle is a full 2x3 block", "F0 02 F9 01 FA 0A 0A FF", {box(V, 2, 9, 10, 9, 11)}},
        {"size-3 circle",
         "F0 02 F9 03 FA 0A 0A FF",
         {box(V, 2, 9, 10, 7, 8), box(V, 2, 8, 11, 9, 11), box(V, 2, 9, 10, 12, 13)}},
        {"pen plots write the priority too", "F0 01 F2 09 F9 01 FA 0A 0A FF", {box(V, 1, 9, 10, 9, 11), box(P, 9, 9, 10, 9, 11)}},
        {"several plots", "F0 02 FA 01 01 03 03 FF", {at(V, 2, 1, 1), at(V, 2, 3, 3)}},
        {"A19 textured rectangle", "F0 00 F9 32 FA 00 0A 0A FF",
         {at(V, 0, 11, 8), at(V, 0, 11, 10), at(V, 0, 11, 11), at(V, 0, 10, 12)}},
        {"A19b t and t OR 1 seed alike", "F0 00 F9 32 FA 01 0A 0A FF",
         {at(V, 0, 11, 8), at(V, 0, 11, 10), at(V, 0, 11, 11), at(V, 0, 10, 12)}},
        {"A19c texture 0x16", "F0 00 F9 32 FA 16 0A 0A FF", {at(V, 0, 10, 9), at(V, 0, 10, 10), at(V, 0, 9, 11)}},
        {"A20 textured circle steps only on its cells", "F0 00 F9 22 FA 00 0A 0A FF", {at(V, 0, 10, 9), at(V, 0, 10, 11)}},
        {"each textured plot has its own texture byte", "F0 00 F9 32 FA 00 0A 0A 16 0A 0A FF",
         {at(V, 0, 11, 8), at(V, 0, 11, 10), at(V, 0, 11, 11), at(V, 0, 10, 12), at(V, 0, 10, 9), at(V, 0, 10, 10),
          at(V, 0, 9, 11)}},
        {"A22 the texture byte is tested", "F0 00 F9 20 FA F0 FF", {}},
        {"the pen byte is not tested: F0 is a textured rectangle", "F0 00 F9 F0 FA 04 05 05 FF", {at(V, 0, 5, 5)}},
    };
    for (const picture_case& c : cases) expect_drawn(c);
}

// Every size of both shapes: the cells drawn and the box they fill, clear of every border.
TEST(AgiDrawing, EveryPenSizeAndShape) {
    // Indexed by pen size. Circles have no simple formula here, so their cell counts are listed;
    // size 2, for example, has rows of 1, 3, 3, 3 and 1 cells, which makes 11.
    const int circle_cells[8] = {1, 6, 11, 20, 33, 46, 71, 88};
    for (int size = 0; size < 8; ++size)
        for (const bool rectangle : {false, true}) {
            // Bit 0x20 stays clear, so the two bytes after FA are read as a point and not as a
            // texture byte with half a point.
            const std::uint8_t pen = static_cast<std::uint8_t>(size | (rectangle ? 0x10 : 0));
            draw::agi_screens got;
            // At 80,80 even size 7 covers only x 76 to 83 and y 73 to 87, so no border moves or
            // cuts the pen. The data has no end code, which is not an error after a complete
            // point.
            ASSERT_FALSE(draw::draw_agi_picture(bytes{0xF0, 0x00, 0xF9, pen, 0xFA, 80, 80}, got));
            // The box starts inside out, so the first cell found sets all four sides, and a pen
            // that draws nothing fails the checks.
            int cells = 0, left = agi_width, right = -1, top = agi_height, bottom = -1;
            for (int i = 0; i < agi_width * agi_height; ++i) {
                // The pen draws in colour 0 on a screen that is otherwise blank at 15.
                if (got.visual[i] != 0) continue;
                ++cells;
                left = std::min(left, i % agi_width), right = std::max(right, i % agi_width);
                top = std::min(top, i / agi_width), bottom = std::max(bottom, i / agi_width);
            }
            const std::string name = (rectangle ? "rectangle " : "circle ") + std::to_string(size);
            // A rectangle is size + 1 wide and 2 * size + 1 high, so size 2 has 3 * 5 = 15 cells.
            EXPECT_EQ(cells, rectangle ? (size + 1) * (2 * size + 1) : circle_cells[size]) << name;
            // Integer division puts the extra column of an even width on the left: size 3 spans x
            // 78 to 81, while size 2 spans 79 to 81 evenly.
            EXPECT_EQ(left, 80 - (size + 1) / 2) << name;
            EXPECT_EQ(right, 80 + size / 2) << name;
            EXPECT_EQ(top, 80 - size) << name;
            EXPECT_EQ(bottom, 80 + size) << name;
        }
}

struct stop_case {
    const char* name;
    const char* bytes;
    // In each row this equals the length of the data, the place where the next byte was due, and
    // not the offset of the code that lacks it.
    std::size_t offset;
    const char* message;
    // What was drawn before the stop, which has to remain on the screens.
    std::vector<paint> changed;
};

TEST(AgiDrawing, DataCutShortStopsWithTheOffsetAndKeepsThePixels) {
    // Data may end after a complete point but not within one. In the last row the plot 04 05 05 is
    // whole and stays drawn; the next 05 is taken as a new texture byte, and its point is missing.
    const stop_case cases[] = {
        {"colour without its byte", "F0 00 F6 00 00 F0", 6, "picture data cut short: code 0xF0 has no operand",
         {at(V, 0, 0, 0)}},
        {"pen without its byte", "F9", 1, "picture data cut short: code 0xF9 has no operand", {}},
        {"line run without a start point", "F0 00 F6", 3, "picture data cut short: a line run has no start point", {}},
        {"x without its y", "F0 00 F6 00 00 05 00 07", 8, "picture data cut short: a point has its x but no y",
         {row(V, 0, 0, 0, 5)}},
        {"fill seed without its y", "F0 00 F8 05", 4, "picture data cut short: a point has its x but no y", {}},
        {"texture byte without its point", "F0 00 F9 20 FA 04 05 05 05", 9,
         "picture data cut short: a pen plot has its texture but no point", {at(V, 0, 5, 5)}},
    };
    for (const stop_case& c : cases) {
        draw::agi_screens got;
        const auto error = draw::draw_agi_picture(from_hex(c.bytes), got);
        // Must be fatal, as the lines below read through error.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->offset, c.offset) << c.name;
        EXPECT_EQ(error->message, c.message) << c.name;
        const draw::agi_screens expected = expected_screens(c.changed);
        EXPECT_TRUE(same_pixels(got.visual, expected.visual, agi_width)) << c.name;
    }
}

TEST(AgiDrawing, CommandsAsRead) {
    const bytes picture = from_hex("F0 09 F5 10 10 14 12 F8 C8 05 F9 20 FA 06 0A 0A F7 00 00 0F F6 03 03 F1 FF");
    draw::agi_drawing drawing(picture);
    struct expected_command {
        std::uint8_t code;
        // A half-open range of input bytes: end is one past the command's last byte, so it is also
        // the offset of the next command.
        std::size_t offset, end;
        std::uint8_t operand;
        std::vector<draw::agi_point> points;
        std::vector<std::uint8_t> textures;
    };
    // Points are absolute and already limited to the screen: C8 05 is recorded as 159,5, and the
    // F7 step 0F takes y from 0 to -7, which becomes 167. F5 gives one new coordinate per byte, so
    // 14 and 12 after 16,16 make 20,16 and 20,18. The operand is 0 for codes that take none.
    const expected_command expected[] = {
        {0xF0, 0, 2, 0x09, {}, {}},
        {0xF5, 2, 7, 0, {{16, 16}, {20, 16}, {20, 18}}, {}},
        {0xF8, 7, 10, 0, {{159, 5}}, {}},
        {0xF9, 10, 12, 0x20, {}, {}},
        {0xFA, 12, 16, 0, {{10, 10}}, {0x06}},
        {0xF7, 16, 20, 0, {{0, 0}, {0, 167}}, {}},
        {0xF6, 20, 23, 0, {{3, 3}}, {}},
        {0xF1, 23, 24, 0, {}, {}},
    };
    for (const expected_command& e : expected) {
        // Each call draws one command and returns it. The pointer is null when there are no more,
        // so it is checked before use.
        const draw::agi_command* command = drawing.draw_next();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->code, e.code);
        EXPECT_EQ(command->offset, e.offset);
        EXPECT_EQ(command->end, e.end);
        EXPECT_EQ(command->operand, e.operand);
        EXPECT_EQ(command->points, e.points);
        EXPECT_EQ(command->textures, e.textures);
    }
    // The end code is not returned as a command. Null alone does not tell a finished picture from
    // a failed one, hence the check of error() after it.
    EXPECT_EQ(drawing.draw_next(), nullptr);
    EXPECT_FALSE(drawing.error());
    EXPECT_FALSE(drawing.state().visual_on);
    // F1 turns the visual off but leaves its colour, so the 9 set by F0 is still there.
    EXPECT_EQ(drawing.state().visual_colour, 9);
    EXPECT_FALSE(drawing.state().priority_on);
    EXPECT_EQ(drawing.state().pen, 0x20);
}

// A fill's seeds, and those of them whose fill changed a pixel: not one the
// seed before it filled already, nor one of a white fill, which AGI skips.
TEST(AgiDrawing, FillingSeedsAreThoseThatChangedAPixel) {
    // The line at y = 80 splits the screen. Seed 16,16 fills the part above it, 18,18 then lies on
    // filled pixels, and 16,96 fills the part below. The last fill has colour 15, so its seed
    // 32,32 does nothing.
    const bytes picture = from_hex("F0 02 F6 00 50 9F 50 F8 10 10 12 12 10 60 F0 0F F8 20 20");
    draw::agi_drawing drawing(picture);
    std::vector<std::vector<draw::agi_point>> filling;
    while (const draw::agi_command* command = drawing.draw_next())
        if (command->code == 0xF8) filling.push_back(command->filling_seeds);
    // One inner list per F8 command. The white fill is still returned as a command, so its empty
    // list has to be there.
    const std::vector<std::vector<draw::agi_point>> expected{{{16, 16}, {16, 96}}, {}};
    EXPECT_EQ(filling, expected);
}

}  // namespace
}  // namespace tessik::test
