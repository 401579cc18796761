// tessik's front door for views: one AGI view (an animated sprite: loops of
// cels), held in memory, converted into an SCI0 view patch file that draws
// every cel's pixels in the same place, each AGI pixel as two SCI pixels. It
// never prints, opens a file or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessik {

struct view_options {
    // Early SCI0 interpreters place a cel one row higher than late ones: its
    // cels then get a y displacement of 1 instead of 0.
    bool early = false;
};

enum class view_ending {
    completed,  // `sci` holds the view patch file
    stopped,    // a bad or unconvertible view (see view_stop_reason): `sci` is empty
    too_large,  // converted, but larger than an SCI interpreter loads (`size`): `sci` is empty
};

enum class view_stop_reason {
    none,
    cut_short,     // a header, loop table, loop header, cel table or cel header reaches past the end (`offset`: where it was due)
    empty_cel,     // a cel 0 pixels wide and 0 high (`offset`: its header)
    long_run,      // a run longer than what is left of its row (`offset`: the run byte)
    unended_row,   // the data ends before a row's end byte (`offset`: the end of the data)
    colours_256,   // a 256-colour view of the AGI256-2 extension; SCI0 views have 16 colours
};

struct view_conversion {
    std::vector<std::uint8_t> sci;  // 80 00, then the SCI0 view
    view_ending end = view_ending::completed;
    view_stop_reason reason = view_stop_reason::none;
    std::uint64_t offset = 0;   // the input offset of the stop
    std::size_t size = 0;       // the patch file's size, also when too large
    std::string description;    // the inventory text of the view, which SCI0 views have no place for
    // The cels that needed room: "loop 0 cel 2: 140 pixels wide: x displacement 127 and 26 transparent columns on its left".
    std::vector<std::string> notes;
};

// Converts `agi_view`, the bare view resource (no volume header; a v3 view
// already unpacked).
view_conversion convert_view(std::span<const std::uint8_t> agi_view, const view_options& options = {});

// One line for a stop or a too-large view, without a file name:
// "bad view: the run at byte 13 is longer than what is left of its row". Empty when completed.
std::string describe(const view_conversion& conversion);

}  // namespace tessik
