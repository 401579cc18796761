// The drawing API as the exact converter and tessik-render use it: AGI commands
// one at a time, SCI fragments on a kept state, every real picture and every
// tessik output of it, and damaged pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "translate/convert_picture.h"
#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

using namespace draw;

TEST(AgiCommands, ReportEachCommandAsRead) {
    const bytes picture = from_hex("F0 03 F7 0A 0A 20 0A 05 F9 20 FA 10 05 05 FF");
    agi_drawing drawing(picture);

    const agi_command* colour = drawing.draw_next();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->code, 0xF0);
    EXPECT_EQ(colour->offset, 0u);
    EXPECT_EQ(colour->end, 2u);
    EXPECT_EQ(colour->operand, 3);
    EXPECT_TRUE(drawing.state().visual_on);
    EXPECT_EQ(drawing.state().visual_colour, 3);

    const agi_command* lines = drawing.draw_next();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->code, 0xF7);
    EXPECT_EQ(lines->end, 8u);
    EXPECT_EQ(lines->points, (std::vector<agi_point>{{10, 10}, {12, 10}, {12, 8}, {12, 13}}));
    EXPECT_EQ(drawing.screens().visual[13 * agi_width + 12], 3);

    const agi_command* pen = drawing.draw_next();
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->operand, 0x20);
    EXPECT_EQ(drawing.state().pen, 0x20);

    const agi_command* plots = drawing.draw_next();
    ASSERT_NE(plots, nullptr);
    EXPECT_EQ(plots->offset, 10u);
    EXPECT_EQ(plots->end, 14u);
    EXPECT_EQ(plots->points, (std::vector<agi_point>{{5, 5}}));
    EXPECT_EQ(plots->textures, (std::vector<std::uint8_t>{0x10}));

    EXPECT_EQ(drawing.draw_next(), nullptr);
    EXPECT_EQ(drawing.draw_next(), nullptr);
    EXPECT_FALSE(drawing.error());
}

TEST(AgiCommands, SkippedBytesAreNoCommands) {
    const bytes picture = from_hex("05 FC F1 FF");
    agi_drawing drawing(picture);
    const agi_command* off = drawing.draw_next();
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->code, 0xF1);
    EXPECT_EQ(off->offset, 2u);
    EXPECT_EQ(drawing.draw_next(), nullptr);
}

TEST(AgiCommands, CutShortCommandIsReturnedThenTheEnd) {
    const bytes picture = from_hex("F0 00 F6 05 05 06");
    agi_drawing drawing(picture);
    ASSERT_NE(drawing.draw_next(), nullptr);
    const agi_command* lines = drawing.draw_next();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->points, (std::vector<agi_point>{{5, 5}}));
    ASSERT_TRUE(drawing.error());
    EXPECT_EQ(drawing.error()->offset, 6u);
    EXPECT_EQ(drawing.draw_next(), nullptr);
}

// What each AGI command changed, as the exact converter reads it: every pixel
// that differs afterwards on either screen, once, and no other, in runs along rows.
TEST(AgiCommands, ChangedListsEveryChangedPixelOnce) {
    // Lines over their own pixels, a fill, a pen wrapping past column 159, a priority-only line.
    const bytes picture = from_hex(
        "F0 01 F6 00 00 20 20 00 20 20 00 F0 02 F8 05 10 F9 13 F0 04 FA 9F 50 F1 F2 07 F6 00 05 50 05 FF");
    agi_drawing drawing(picture);
    agi_screens before = blank_agi_screens();
    int commands = 0;
    while (drawing.draw_next() != nullptr) {
        std::vector<int> expected;
        for (int i = 0; i < agi_width * agi_height; ++i)
            if (drawing.screens().visual[i] != before.visual[i] || drawing.screens().priority[i] != before.priority[i])
                expected.push_back(i);
        std::vector<int> changed;
        for (const agi_drawing::pixel_run& run : drawing.changed()) {
            EXPECT_LE(run.first, run.last) << "command " << commands;
            EXPECT_EQ(run.first / agi_width, run.last / agi_width) << "command " << commands;
            for (int i = run.first; i <= run.last; ++i) changed.push_back(i);
        }
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ(changed, expected) << "command " << commands;
        before = drawing.screens();
        ++commands;
    }
    EXPECT_EQ(commands, 10);
}

// Commands tried under the undo log and taken back leave the screens and the
// state as they were; the log holds each written pixel once, with its earlier values.
TEST(SciJournal, UndoPutsBackPixelsAndState) {
    sci_drawing drawing;
    ASSERT_FALSE(drawing.draw_commands(from_hex("F0 01 F2 05 F6 00 00 00 01 3F 20 F9 10")));
    const sci_drawing before = drawing;
    drawing.start_journal();
    // Lines crossing each other, a fill, patterns, new colours and pattern.
    ASSERT_FALSE(drawing.draw_commands(
        from_hex("F0 02 FB 03 F6 00 00 10 01 3F 00 F8 00 50 50 F9 13 FA 00 20 20 01 30 30 F2 08 F4 00 10 40 11")));
    std::vector<int> written;
    for (const sci_drawing::journal_run& run : drawing.journal()) {
        EXPECT_EQ(run.first / sci_width, (run.first + run.count - 1) / sci_width) << "a run across rows";
        const sci_drawing::journal_screens earlier = drawing.journal_earlier();
        for (int k = 0; k < run.count; ++k) {
            const int i = run.first + k;
            written.push_back(i);
            EXPECT_EQ(earlier.visual[run.earlier + k], before.screens().visual[i]);
            EXPECT_EQ(earlier.priority[run.earlier + k], before.screens().priority[i]);
            EXPECT_EQ(earlier.control[run.earlier + k], before.screens().control[i]);
        }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(std::adjacent_find(written.begin(), written.end()), written.end()) << "a pixel noted twice";
    EXPECT_GT(written.size(), 1000u);
    drawing.undo();
    EXPECT_TRUE(drawing.journal().empty());
    EXPECT_EQ(drawing.screens().visual, before.screens().visual);
    EXPECT_EQ(drawing.screens().priority, before.screens().priority);
    EXPECT_EQ(drawing.screens().control, before.screens().control);
    // The state too: the same command draws the same on both.
    sci_drawing again = before;
    drawing.stop_journal();
    ASSERT_FALSE(drawing.draw_commands(from_hex("FA 00 60 60 F8 01 00 10")));
    ASSERT_FALSE(again.draw_commands(from_hex("FA 00 60 60 F8 01 00 10")));
    EXPECT_EQ(drawing.screens().visual, again.screens().visual);
    EXPECT_EQ(drawing.screens().priority, again.screens().priority);
    EXPECT_EQ(drawing.screens().control, again.screens().control);
}

// A run drawn without commands writes what a level line over the same pixels
// writes, dither and band values included, with the undo log on or off: an
// AGI pixel's two at either parity, and longer runs.
TEST(SciRuns, DrawRunWritesAsALineDoes) {
    struct run_case {
        const char* colours;  // commands selecting what the run draws with
        int y, left, right;
    };
    const run_case cases[] = {
        {"F0 01", 5, 10, 11},                    // solid colour, x + y odd
        {"F0 11 F2 07 FB 03", 5, 11, 12},        // dithered entry 0x01 and both bands, x + y even
        {"F0 11 F2 07 FB 03", 6, 11, 12},        // the same a row down: the nibbles the other way
        {"F1 F2 04", 0, 318, 319},               // priority alone, at the right edge
        {"F1 F3 FB 0E", 189, 0, 1},              // control alone, the last row
        {"F0 11 F2 03", 7, 20, 47},              // a long dithered run
        {"F0 19 FB 0C", 8, 63, 66},              // a run across a word of the bits, entry 0xFA
    };
    for (const run_case& c : cases) {
        for (const bool journal : {false, true}) {
            sci_drawing by_line;
            ASSERT_FALSE(by_line.draw_commands(from_hex("F0 05 F6 00 00 05 00 3F 20")));  // something beneath
            ASSERT_FALSE(by_line.draw_commands(from_hex(c.colours)));
            sci_drawing by_run = by_line;
            if (journal) by_run.start_journal();
            const auto point = [](int x, int y) {
                return std::vector<std::uint8_t>{static_cast<std::uint8_t>((x >> 8) << 4 | y >> 8),
                                                 static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(y)};
            };
            std::vector<std::uint8_t> line{0xF6};
            for (const auto& p : {point(c.left, c.y), point(c.right, c.y)}) line.insert(line.end(), p.begin(), p.end());
            ASSERT_FALSE(by_line.draw_commands(line));
            by_run.draw_run(c.y, c.left, c.right);
            const std::string what = std::string(c.colours) + (journal ? ", journal on" : "");
            EXPECT_EQ(by_run.screens().visual, by_line.screens().visual) << what;
            EXPECT_EQ(by_run.screens().priority, by_line.screens().priority) << what;
            EXPECT_EQ(by_run.screens().control, by_line.screens().control) << what;
            if (journal) {
                by_run.undo();
                sci_drawing before;
                ASSERT_FALSE(before.draw_commands(from_hex("F0 05 F6 00 00 05 00 3F 20")));
                EXPECT_EQ(by_run.screens().visual, before.screens().visual) << what;
                EXPECT_EQ(by_run.screens().priority, before.screens().priority) << what;
            }
        }
    }
}

// Fragments drawn one after another on a kept state, as the exact converter tries them.
TEST(SciFragments, StateCarriesAcrossCallsAndCopies) {
    sci_drawing drawing;
    ASSERT_FALSE(drawing.draw_commands(from_hex("F0 01 F9 10")));
    sci_drawing tried = drawing;
    ASSERT_FALSE(tried.draw_commands(from_hex("FA 00 0A 0A")));  // the end of the run ends the list
    EXPECT_FALSE(tried.ended());
    EXPECT_EQ(tried.screens().visual[10 * sci_width + 11], 1);
    EXPECT_EQ(drawing.screens().visual[10 * sci_width + 11], 15);

    // The end code stops the run: the line after it is not drawn.
    ASSERT_FALSE(drawing.draw_commands(from_hex("F6 00 00 00 00 01 00 FF F6 00 05 05 00 06 05")));
    EXPECT_TRUE(drawing.ended());
    EXPECT_EQ(drawing.screens().visual[0], 1);
    EXPECT_EQ(drawing.screens().visual[1], 1);
    EXPECT_EQ(drawing.screens().visual[5 * sci_width + 5], 15);

    const auto error = drawing.draw_commands(from_hex("F1 33"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->offset, 1u);
    EXPECT_EQ(error->message, "byte 0x33 at a code position is not a picture code");
}

// Every real picture draws to its end: the bytes the interpreter skips are skipped, never refused.
TEST(Corpus, EveryAgiPictureDrawsToItsEnd) {
    const auto pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    auto screens = std::make_unique<agi_screens>();
    for (const std::string& path : pictures) {
        const auto error = draw_agi_picture(read_file(path), *screens);
        EXPECT_FALSE(error) << path << ": " << error->message << " at " << error->offset;
    }
}

// tessik's output of every real picture reads as a whole SCI picture, except
// where the conversion stopped (no end code there).
TEST(Corpus, EveryConversionDrawsToItsEnd) {
    const auto pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    auto screens = std::make_unique<sci_screens>();
    for (const std::string& path : pictures) {
        const conversion_result converted = convert_in_memory(read_file(path));
        const auto error = draw_sci_picture(converted.output, *screens);
        if (converted.stop) {
            EXPECT_TRUE(error) << path;
        } else {
            EXPECT_FALSE(error) << path << ": " << error->message << " at " << error->offset;
        }
    }
}

// Cut at every length and with every byte flipped, a real picture still draws,
// and an error points where the data ended.
TEST(Mutations, CutAndFlippedAgiPicturesDrawSafely) {
    const bytes picture = read_file(example_picture("textured.agp"));
    ASSERT_FALSE(picture.empty());
    auto screens = std::make_unique<agi_screens>();
    for (std::size_t length = 0; length <= picture.size(); ++length) {
        if (const auto error = draw_agi_picture(std::span(picture).first(length), *screens)) {
            EXPECT_EQ(error->offset, length);
        }
    }
    for (std::size_t i = 0; i < picture.size(); ++i) {
        bytes flipped = picture;
        flipped[i] ^= 0xFF;
        if (const auto error = draw_agi_picture(flipped, *screens)) {
            EXPECT_EQ(error->offset, flipped.size());
        }
    }
}

// By both interpreters' rules: Sierra's draws flipped bytes' lines off the
// screen whole and reads their priority bytes whole.
TEST(Mutations, CutAndFlippedSciPicturesDrawSafely) {
    const bytes picture = convert_in_memory(read_file(example_picture("textured.agp"))).output;
    ASSERT_GT(picture.size(), 20u);
    auto screens = std::make_unique<sci_screens>();
    for (const sci_interpreter rules : {sci_interpreter::scummvm, sci_interpreter::original}) {
        for (std::size_t length = 0; length < picture.size(); ++length) {
            const auto error = draw_sci_picture(std::span(picture).first(length), *screens, rules);
            ASSERT_TRUE(error) << "cut at " << length;
            EXPECT_LE(error->offset, length);
        }
        for (std::size_t i = 0; i < picture.size(); ++i) {
            bytes flipped = picture;
            flipped[i] ^= 0xFF;
            if (const auto error = draw_sci_picture(flipped, *screens, rules)) {
                EXPECT_LE(error->offset, flipped.size());
            }
        }
    }
}

}  // namespace
}  // namespace tessik::test
