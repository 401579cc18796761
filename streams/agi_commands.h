// The commands of an AGI picture held in memory, found by the default
// conversion's reading rules (see pic_reader): where each command ends, and
// where the reading stops before the end code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "streams/codes.h"
#include "streams/stop.h"

namespace tessik::agi {

// What a byte at a code position is: the end code, a command code (F0 to FA),
// or a byte that is neither. The conversion stops at the last kind; the AGI
// interpreter skips it.
enum class code_kind { end, command, unknown };
inline code_kind kind_of(std::uint8_t code) {
    if (code == end) return code_kind::end;
    return code >= visual_colour && code <= pen_plot ? code_kind::command : code_kind::unknown;
}

// Moves over the AGI commands of a picture as the conversion reads them.
class command_scanner {
public:
    explicit command_scanner(std::span<const std::uint8_t> picture) : picture_(picture) {}

    // Moves over the command at the code position, to the next code position.
    // False at the end (the end code, or the end of the picture at a code
    // position) and where the reading stops; stop() then tells why.
    bool next();
    // The code position: the next command's code byte, or where the reading ended.
    std::size_t at() const { return at_; }
    const std::optional<picture_stop>& stop() const { return stop_; }

private:
    // The end of a list of elements of `stride` bytes from `from`, the first
    // of each tested; false (and a stop) where the picture ends inside one.
    bool list(std::size_t from, std::size_t stride);
    bool cut_short();

    std::span<const std::uint8_t> picture_;
    std::size_t at_ = 0;
    std::uint8_t pen_ = 0;  // the last pen byte: a textured pen's plots take a texture byte each
    std::optional<picture_stop> stop_;
};

// Where the conversion of the picture stops before its end code, and why; or
// nothing, when it reaches the end code or the end of the picture at a code
// position.
std::optional<picture_stop> conversion_stop(std::span<const std::uint8_t> picture);

}  // namespace tessik::agi
