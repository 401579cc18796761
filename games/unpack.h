// Turning the stored bytes of an AGI v3 resource into the resource: the
// picture packing (colour operands stored as nibbles) and LZW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessik::games {

struct unpacked {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> error;  // why the stored bytes do not make a whole resource
};

// Picture packing: the stored bytes read as nibbles, high nibble first; every
// byte takes two nibbles, and the operand of each F0 and F2 one, up to the end
// code FF. The unpacker does not parse commands: any F0 or F2 takes a nibble.
unpacked unpack_picture(std::span<const std::uint8_t> stored);

// LZW as early SCI resources use it: codes read from the low bits up, 9 bits
// wide and growing to 11 as the table fills, 256 resets, 257 ends. Stops with
// an error once the output would pass `limit` bytes.
unpacked expand_lzw(std::span<const std::uint8_t> stored, std::size_t limit);

}  // namespace tessik::games
