// A walk over an SCI picture with the format's own grammar: known codes,
// whole operands, a texture byte before each pattern point while the pattern
// is textured, and one end code at the very end. Patterns drawn with a textured
// pattern code of size 0 are refused: ScummVM reads a texture byte before each
// and Sierra's interpreter none, so no list of them reads alike in both.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tessik::test {

// Empty when `picture` (header included) is well formed, else what is wrong and where.
// With `complete` false the picture is the output of a stopped conversion: it has no end code and
// may stop inside its last command's operands (a command's code is written before its operands are read).
std::string sci_grammar_error(std::span<const std::uint8_t> picture, bool complete = true);

}  // namespace tessik::test
