// The fuzz target of the view conversion: any bytes as an AGI view. A view that
// converts must draw the same pixels in the same place, as Sierra's SCI0
// interpreter and ScummVM read it; one that does not must say why.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "draw/view.h"
#include "tessik/view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> agi(data, size);
    const tessik::view_conversion result = tessik::convert_view(agi);
    if (result.end != tessik::view_ending::completed) {
        if (tessik::describe(result).empty() || !result.sci.empty()) {
            std::fprintf(stderr, "tessik view fuzz: a refusal without its reason, or with a view\n");
            std::abort();
        }
        return 0;
    }
    const tessik::draw::drawn_view drawn = tessik::draw::draw_agi_view(agi);
    for (const tessik::sci::reading how : {tessik::sci::reading::sierra, tessik::sci::reading::scummvm}) {
        const tessik::draw::view_comparison same =
            tessik::draw::compare_views(drawn, tessik::draw::draw_sci_view(result.sci, how, false));
        if (same.differing != 0) {
            std::fprintf(stderr, "tessik view fuzz: %s\n", same.first_difference.c_str());
            std::abort();
        }
    }
    return 0;
}
