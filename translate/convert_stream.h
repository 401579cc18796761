// The conversion from a stream into a stream, as tessik runs it on files: the
// rules of the front door (include/tessik/convert.h) for a picture that need
// not be held whole, and the exact conversion's input limit.
#pragma once

#include "streams/bytes.h"
#include "streams/pic_reader.h"
#include "streams/pic_writer.h"
#include "streams/stop.h"
#include "tessik/convert.h"

namespace tessik {

// Converts the picture `in` reads from `source` into `out`: header, prologue,
// commands and end code. The default conversion reads it through `in` as it
// goes; the exact one reads it whole from `source` (refusing one larger than
// exact_input_limit) and never uses `in`. Throws picture_stop where the
// conversion stops; `out` then holds what comes before the stop, and always
// the header and prologue, even for a stop before the first command.
void convert_stream(pic_reader& in, pic_writer& out, byte_source& source, mode how);

// Whether an interpreter loads an SCI picture file of `size` bytes.
inline bool loadable(std::uint64_t size) { return size <= largest_loadable_file; }

}  // namespace tessik
