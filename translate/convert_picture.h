// The conversion as a library: the code loop and an in-memory entry point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "streams/bytes.h"
#include "streams/pic_reader.h"
#include "streams/pic_writer.h"
#include "streams/stop.h"
#include "translate/translators.h"

namespace tessik {

// Reads one code at a time and hands it to its translator, until the end code
// (or the end of input), for which it writes the SCI end code. Throws
// picture_stop on a code without translation or data cut short; the output
// then holds the complete translations of every earlier code.
void convert_picture(pic_reader& in, pic_writer& out, conversion_state& state);

struct conversion_result {
    std::vector<std::uint8_t> output;  // header, prologue, commands (and the end code when complete)
    std::optional<picture_stop> stop;  // why the conversion stopped early, if it did
};

// Runs `convert` (which writes a whole conversion to the writer it is given)
// into memory: what it wrote, and the stop that ended it early, if one did.
template <class Conversion>
conversion_result collect_in_memory(Conversion&& convert, std::size_t buffer_size = pic_writer::default_buffer_size) {
    memory_sink sink;
    conversion_result result;
    {
        pic_writer out(sink, buffer_size);
        try {
            convert(out);
        } catch (const picture_stop& stop) {
            result.stop = stop;
        }
        out.flush();
    }
    result.output = sink.bytes();
    return result;
}

// A whole conversion in memory: header, prologue, then the picture. The input
// and output buffers are the program's, or `buffer_size` bytes each (tests
// take small ones, so that commands cross the buffers' ends).
conversion_result convert_in_memory(std::span<const std::uint8_t> picture,
                                    std::size_t buffer_size = pic_reader::default_buffer_size);

}  // namespace tessik
