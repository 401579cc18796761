// File names in messages: quoted, and written so that a message stays on one
// line and no control character reaches the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tessik {

// `name` between single quotes ('in.agp'), as a shell reads it back: a
// quote inside is \', a control character $'\n', $'\t' or $'\x1B' outside the
// quotes ('bad'$'\n''name.agp').
std::string quoted_name(std::string_view name);

}  // namespace tessik
