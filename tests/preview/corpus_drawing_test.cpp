// Every real picture drawn in both formats: the AGI picture, and tessik's
// conversion of it as an SCI picture, which must read to its end code.
#include <gtest/gtest.h>

#include <memory>

#include "translate/convert_picture.h"
#include "draw/agi_picture.h"
#include "preview/compare.h"
#include "draw/sci_picture.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

// The corpus in shards, so that a sanitizer build runs them side by side.
constexpr int shards = 8;

class CorpusDrawing : public testing::TestWithParam<int> {};

TEST_P(CorpusDrawing, EveryPictureAndItsConversionDraw) {
    const auto pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    auto agi = std::make_unique<draw::agi_screens>();
    auto sci = std::make_unique<draw::sci_screens>();
    int unreadable_sci = 0, stopping = 0;
    for (std::size_t i = GetParam(); i < pictures.size(); i += shards) {
        const std::string& path = pictures[i];
        stopping += corpus_picture_stops(path);
        const bytes picture = read_file(path);
        const auto agi_error = draw::draw_agi_picture(picture, *agi);
        EXPECT_FALSE(agi_error) << path << ": " << agi_error->message;

        const conversion_result converted = convert_in_memory(picture);
        const auto sci_error = draw::draw_sci_picture(converted.output, *sci);
        if (corpus_picture_stops(path)) {
            // A stopped conversion has no end code.
            ++unreadable_sci;
            ASSERT_TRUE(sci_error) << path;
            EXPECT_EQ(sci_error->message, "picture data ends before the end code") << path;
            continue;
        }
        ASSERT_FALSE(sci_error) << path << ": " << sci_error->message << " at " << sci_error->offset;
        const preview::picture_match match = preview::compare_pictures(*agi, *sci, preview::value_mapping::conversion);
        for (const preview::screen_kind kind : preview::every_screen) {
            EXPECT_EQ(match.of(kind).compared, draw::agi_width * draw::agi_height) << path;
            EXPECT_LE(match.of(kind).matching, match.of(kind).compared) << path;
        }
    }
    EXPECT_EQ(unreadable_sci, stopping);
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusDrawing, testing::Range(0, shards));

}  // namespace
}  // namespace tessik::test
