// The scanner of AGI commands finds the stop the default conversion finds,
// without converting: on the reading rules' edge cases and on every real
// picture, whole, cut short and with bytes changed.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "translate/convert_picture.h"
#include "streams/agi_commands.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

// The scanner's stop against the conversion's: the same kind, offset and code.
std::string disagreement(const bytes& picture) {
    const std::optional<picture_stop> scanned = agi::conversion_stop(picture);
    const std::optional<picture_stop> converted = convert_in_memory(picture).stop;
    const auto text = [](const std::optional<picture_stop>& stop) {
        if (!stop) return std::string("none");
        return std::string(stop->what()) + " at " + std::to_string(stop->offset()) + " code " +
               std::to_string(stop->code());
    };
    if (text(scanned) == text(converted)) return "";
    return "scanner: " + text(scanned) + "; conversion: " + text(converted);
}

struct scan_case {
    const char* input;
    std::optional<stop_kind> stop;
    std::uint64_t offset = 0;
};

TEST(CommandScanner, StopsWhereTheConversionStops) {
    const scan_case cases[] = {
        {"", std::nullopt},
        {"FF 12", std::nullopt},
        {"F0", std::nullopt},           // a one-byte operand at the end reads as 0xFF
        {"F9", std::nullopt},
        {"F0 FF 05", stop_kind::unknown_code, 2},  // the operand is untested, the byte after it a code
        {"F1 05", stop_kind::unknown_code, 1},
        {"F2 03 FB", stop_kind::unknown_code, 2},
        {"F4 0A", stop_kind::cut_short, 2},
        {"F6 01 02 03", stop_kind::cut_short, 4},
        {"F7 F0 F0 01", std::nullopt},  // a start point is untested
        {"F6 F5 05 30 FB", std::nullopt},  // and so is a point's y
        {"F8 01", stop_kind::cut_short, 2},
        {"F9 20 FA 40 0A", stop_kind::cut_short, 5},  // a textured pen's plots take three bytes
        {"F9 20 FA 40 0A 14 F1", std::nullopt},
        {"F9 21 FA 0A 14", stop_kind::cut_short, 5},
    };
    for (const scan_case& c : cases) {
        const bytes picture = from_hex(c.input);
        EXPECT_EQ(disagreement(picture), "") << c.input;
        const std::optional<picture_stop> stop = agi::conversion_stop(picture);
        ASSERT_EQ(stop.has_value(), c.stop.has_value()) << c.input;
        if (!stop) continue;
        EXPECT_EQ(stop->kind(), *c.stop) << c.input;
        EXPECT_EQ(stop->offset(), c.offset) << c.input;
    }
}

TEST(CommandScanner, AgreesWithTheConversionOnRealPicturesCutAndChanged) {
    const std::vector<std::string> pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    std::mt19937 random(19);
    std::size_t stops = 0;
    for (const std::string& path : pictures) {
        const bytes whole = read_file(path);
        ASSERT_EQ(disagreement(whole), "") << path;
        constexpr int cuts = 8;
        for (int k = 1; k < cuts; ++k) {
            const bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * k / cuts));
            ASSERT_EQ(disagreement(cut), "") << path << " cut to " << cut.size();
            stops += agi::conversion_stop(cut).has_value();
        }
        if (whole.empty()) continue;
        bytes changed = whole;
        for (int k = 0; k < 4; ++k) changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
        ASSERT_EQ(disagreement(changed), "") << path << " with bytes changed";
        stops += agi::conversion_stop(changed).has_value();
    }
    // The cuts and the changed bytes must have made the stops the scanner is there to find.
    EXPECT_GT(stops, pictures.size());
}

}  // namespace
}  // namespace tessik::test
