#include "translate/exact_verify.h"

#include <cstring>

#include "translate/value_mapping.h"

namespace tessik::exact {

namespace {

using agi_to_sci::agi_untouched_priority;
using agi_to_sci::first_priority_band;
using agi_to_sci::highest_control;
using agi_to_sci::sci_values;
using draw::agi_width;
using draw::sci_width;

// Four bytes of a word, each doubled: b0 b0 b1 b1 b2 b2 b3 b3, as four AGI
// pixels are eight SCI pixels. Whatever the byte order, a word read from four
// bytes and doubled is the word read from the eight bytes they double to.
constexpr std::uint64_t doubled(std::uint32_t four) {
    std::uint64_t x = four;
    x = (x | x << 16) & 0x0000FFFF0000FFFFu;
    x = (x | x << 8) & 0x00FF00FF00FF00FFu;
    return x | x << 8;
}

// exact_values() of eight AGI priorities at once, a byte each (as those of four AGI
// pixels doubled): the SCI priorities and the control values.
struct eight_bands {
    std::uint64_t priority, control;
};
constexpr eight_bands mapped_eight(std::uint64_t priorities) {
    constexpr std::uint64_t ones = 0x0101010101010101u, high_bits = 0x80 * ones;
    // 0xFF in each byte whose priority is above 4, and in each below 4 (priorities are 0 to 15, so
    // adding 0x7B or 0x7C carries into a byte's high bit alone).
    const std::uint64_t above = (((priorities + (0x7F - agi_untouched_priority) * ones) & high_bits) >> 7) * 0xFF;
    const std::uint64_t below = (((~(priorities + (0x80 - agi_untouched_priority) * ones)) & high_bits) >> 7) * 0xFF;
    return {(priorities & above) - (first_priority_band * ones & above), (highest_control * ones - priorities) & below};
}
static_assert([] {
    for (std::uint64_t p = 0; p < 16; ++p) {
        const eight_bands eight = mapped_eight(p * 0x0101010101010101u);
        const sci_values one = agi_to_sci::exact_values(0, static_cast<std::uint8_t>(p));
        if (eight.priority != one.priority * 0x0101010101010101u || eight.control != one.control * 0x0101010101010101u)
            return false;
    }
    return true;
}());

// Two, four and eight bytes of a screen as a word.
std::uint16_t two_at(const std::uint8_t* bytes) {
    std::uint16_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
std::uint32_t four_at(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
std::uint64_t eight_at(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace

void add_misses(const draw::sci_screens& now, const draw::agi_drawing& agi, pixel_set& missed) {
    const draw::agi_screens& want_screens = agi.screens();
    // The SCI screens are twice as wide: AGI pixel a is SCI pixels 2a and 2a + 1.
    static_assert(sci_width == 2 * agi_width);
    const auto check_pair = [&](int a) {
        const sci_values want = agi_to_sci::exact_values(want_screens.visual[a], want_screens.priority[a]);
        if (two_at(&now.visual[2 * a]) == want.visual * 0x0101u &&
            two_at(&now.priority[2 * a]) == want.priority * 0x0101u &&
            two_at(&now.control[2 * a]) == want.control * 0x0101u)
            return;
        for (const int i : {2 * a, 2 * a + 1})
            if (now.visual[i] != want.visual || now.priority[i] != want.priority || now.control[i] != want.control)
                missed.add(i % sci_width, i / sci_width);
    };
    // Four AGI pixels along a run are eight SCI pixels along the row: checked a word
    // at a time, and a pixel at a time only where they differ. On a screen the
    // command drew on, every pixel it changed holds the value it drew with.
    const draw::agi_state& state = agi.state();
    const sci_values drawn = agi_to_sci::exact_values(state.visual_colour, state.priority_colour);
    constexpr std::uint64_t each_byte = 0x0101010101010101u;
    // The bands of the last four priorities read, mapped again only where
    // they differ (along a run they seldom do).
    std::uint32_t last_priorities = 0;
    eight_bands last_bands = mapped_eight(0);
    const auto four_match = [&](int a) {
        const std::uint64_t visual = state.visual_on ? drawn.visual * each_byte : doubled(four_at(&want_screens.visual[a]));
        if (eight_at(&now.visual[2 * a]) != visual) return false;
        if (state.priority_on)
            return eight_at(&now.priority[2 * a]) == drawn.priority * each_byte &&
                   eight_at(&now.control[2 * a]) == drawn.control * each_byte;
        if (const std::uint32_t priorities = four_at(&want_screens.priority[a]); priorities != last_priorities) {
            last_priorities = priorities;
            last_bands = mapped_eight(doubled(priorities));
        }
        return eight_at(&now.priority[2 * a]) == last_bands.priority &&
               eight_at(&now.control[2 * a]) == last_bands.control;
    };
    for (const draw::agi_drawing::pixel_run& run : agi.changed()) {
        int a = run.first;
        for (; a + 3 <= run.last; a += 4)
            if (!four_match(a))
                for (int b = a; b < a + 4; ++b) check_pair(b);
        for (; a <= run.last; ++a) check_pair(a);
    }
}

bool journal_within(const draw::sci_drawing& model, const pixel_set& changed) {
    const draw::sci_screens& now = model.screens();
    const draw::sci_drawing::journal_screens earlier = model.journal_earlier();
    for (const draw::sci_drawing::journal_run& run : model.journal()) {
        // A line's runs are mostly of one pixel, a fill's of many.
        if (run.count == 1 ? changed.has_index(run.first) : changed.has_run(run.first, run.count)) continue;
        for (int k = 0; k < run.count; ++k) {
            const int i = run.first + k;
            const std::size_t e = run.earlier + static_cast<std::size_t>(k);
            if (changed.has_index(i)) continue;
            if (now.visual[i] != earlier.visual[e] || now.priority[i] != earlier.priority[e] ||
                now.control[i] != earlier.control[e])
                return false;
        }
    }
    return true;
}

}  // namespace tessik::exact
