#include "translate/convert_stream.h"

#include <algorithm>
#include <vector>

#include "translate/convert_picture.h"
#include "translate/exact.h"

namespace tessik {

namespace {

// Reads the whole input for the exact conversion: at most one byte past its limit.
std::vector<std::uint8_t> read_whole(byte_source& source) {
    // Room grown as the picture comes: a small picture touches little memory.
    std::vector<std::uint8_t> picture(4096);
    std::size_t filled = 0;
    for (;;) {
        if (filled == picture.size()) {
            if (filled > exact_input_limit) break;
            picture.resize(std::min(2 * picture.size(), exact_input_limit + 1));
        }
        const std::size_t count = source.read(picture.data() + filled, picture.size() - filled);
        if (count == 0) break;
        filled += count;
    }
    if (filled > exact_input_limit) throw picture_stop(stop_kind::too_large, exact_input_limit, 0);
    picture.resize(filled);
    return picture;
}

}  // namespace

void convert_stream(pic_reader& in, pic_writer& out, byte_source& source, mode how) {
    if (how == mode::exact) {
        std::vector<std::uint8_t> picture;
        try {
            picture = read_whole(source);
        } catch (const picture_stop&) {
            out.put_start();  // as the default conversion leaves a stop before its first command
            throw;
        }
        // Its screens and pixel sets are on the heap, and it takes little stack (under 64 KiB, well
        // within what the main thread's stack holds from the start): a lack of memory is
        // std::bad_alloc, a message, never a crash as a stack grows.
        convert_picture_exact(picture, out);
        return;
    }
    conversion_state state;
    out.put_start();
    convert_picture(in, out, state);
}

}  // namespace tessik
