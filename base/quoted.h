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

// `text` on one line with no control character: a backslash as \\, a tab, a
// line end and a carriage return as \t, \n and \r, any other control
// character as \xNN (bytes from 0x80 on stay as they are).
std::string escaped_text(std::string_view text);
// A text on one line of plain text: names from a game folder may hold line breaks or
// terminal escapes, which would split a table's row or reach the terminal (or a page).
// Each such byte shows as '?'.
std::string printable(std::string text);

}  // namespace tessik
