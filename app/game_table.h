// The tables tessik-game prints at the end, one of the pictures, one of the
// views: one row per picture (view) in fixed columns, then a totals line, so
// that a script can read it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "preview/compare.h"

namespace tessik {

struct game_row {
    int number = 0;
    std::optional<std::size_t> agi_bytes;  // the AGI stream's size, when the entry was read
    std::optional<std::size_t> sci_bytes;  // the patch file's size, when one was written
    bool converted = false;
    std::string status;                    // "converted", or why not
    // With --report: how the patch file drawn by ScummVM's rules, and by Sierra's
    // interpreter's, matches the AGI picture on each screen.
    std::optional<preview::picture_match> scummvm, sierra;
};

// The heading, the rows in the order given, and the totals line. When any row has
// match figures, four columns stand before the status: ScummVM's visual, priority
// and control shares, and the lowest of the three by Sierra's interpreter. The
// heading names the conversion used after the status's: "status (exact conversion)".
// `kind` heads the first column: "picture" or "view".
void print_game_table(std::FILE* out, const char* kind, std::span<const game_row> rows, std::string_view mode);

}  // namespace tessik
