// Relative line runs, read from the stream (see relative_lines.h).
#include "translate/relative_lines.h"

#include "translate/translators.h"

namespace tessik {

// F7 x y, then steps, each an AGI step byte that becomes a medium step.
void translate_relative_line_run(pic_reader& in, pic_writer& out, conversion_state&) {
    out.put_byte(sci::medium_lines);
    const int x0 = in.untested();
    const int y0 = in.untested();
    out.put_point(2 * x0, y0);
    in.read_tested_bytes([&](int step) {
        out.put_in_place<2>([&](std::uint8_t* to) { relative_lines::put_step(to, step); });
    });
}

}  // namespace tessik
