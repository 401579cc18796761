// Line commands through the vertices of a polyline, each line in one step:
// short, medium or long steps, a new command where that is smaller, found by
// a search over the cheapest writings up to each vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "streams/sci_commands.h"

namespace tessik::exact {

using sci::point;

// A line from one vertex of a polyline to a later one that may stand for the
// lines between them.
struct shortcut {
    std::size_t from, to;
};

// Appends line commands that draw from each vertex to the next, each line in
// one step (a line split in two draws other pixels): short, medium or long
// steps, a new command where that is smaller.
void append_polyline(std::vector<std::uint8_t>& out, const std::vector<point>& vertices);

// The same, or along the shortcuts (ordered by their ends) where that is smaller.
void append_lines(std::vector<std::uint8_t>& out, const std::vector<point>& vertices,
                  const std::vector<shortcut>& shortcuts);

}  // namespace tessik::exact
