// tessik's front door: one AGI picture, held in memory, converted into an SCI
// picture file, with how the conversion ended. It never prints, opens a file
// or exits; the programs and the browser page are shells around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessik {

enum class mode {
    literal,  // each AGI command translated on its own, as tessik does by default
    exact,    // SCI commands whose drawing equals the AGI drawing on all three screens
};

enum class ending {
    completed,  // the end code, or the end of the input, was reached
    stopped,    // a stop (see stop_reason): `sci` holds what the conversion wrote before it
    too_large,  // completed, but larger than an SCI interpreter loads
};

enum class stop_reason {
    none,
    unknown_code,     // a byte without translation at a code position (`code`, at `offset`)
    cut_short,        // the input ends inside a command (`offset`: where the missing byte was due)
    input_too_large,  // exact mode: the input is larger than `exact_input_limit` (`offset`: the limit)
};

// An AGI picture resource holds at most 64 KiB; the exact conversion takes no more.
inline constexpr std::size_t exact_input_limit = 64 * 1024;
// The largest SCI resource an interpreter loads.
inline constexpr std::size_t largest_loadable_file = 65520;

struct picture_conversion {
    std::vector<std::uint8_t> sci;  // header, prologue, commands (and the end code unless stopped)
    ending end = ending::completed;
    stop_reason reason = stop_reason::none;
    std::uint64_t offset = 0;  // the input offset of the stop
    std::uint8_t code = 0;     // the byte without translation
};

// Converts `agi`, the bare picture command stream (no volume header). A stop
// before the first command still yields the header and prologue.
picture_conversion convert(std::span<const std::uint8_t> agi, mode how = mode::literal);

// One line for a stop or a too-large output, without a file name:
// "unknown picture code 0x12 at byte offset 7". Empty for a completed conversion.
std::string describe(const picture_conversion& conversion);

}  // namespace tessik
