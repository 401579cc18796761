#include "app/convert_picture.h"

#include <array>

#include "streams/codes.h"

namespace tessik {

namespace {

// Translators by code byte, from 0xF0; an empty entry has no translation.
constexpr std::array<translator, 16> translators = {
    translate_visual_colour,       // F0
    translate_visual_off,          // F1
    translate_priority_colour,     // F2
    translate_priority_off,        // F3
    translate_corner_run_y_first,  // F4
    translate_corner_run_x_first,  // F5
    translate_absolute_line_run,   // F6
    translate_relative_line_run,   // F7
    translate_fill,                // F8
    translate_pen,                 // F9
    translate_pen_plot,            // FA
    nullptr, nullptr, nullptr, nullptr,  // FB to FE
    nullptr,                       // FF, the end code, is the loop's own
};

}  // namespace

void convert_picture(pic_reader& in, pic_writer& out, conversion_state& state) {
    for (;;) {
        const std::uint8_t code = in.code();
        if (code == agi::end) break;
        const translator translate = code >= first_code ? translators[code - first_code] : nullptr;
        // A code other than the end is a byte read, so it stands just before the read position.
        if (translate == nullptr) throw picture_stop(stop_kind::unknown_code, in.offset() - 1, code);
        translate(in, out, state);
    }
    out.put_byte(sci::end);
}

conversion_result convert_in_memory(std::span<const std::uint8_t> picture) {
    memory_source source(picture);
    memory_sink sink;
    conversion_result result;
    {
        pic_reader in(source);
        pic_writer out(sink);
        conversion_state state;
        try {
            out.put_start();
            convert_picture(in, out, state);
        } catch (const picture_stop& stop) {
            result.stop = stop;
        }
        out.flush();
    }
    result.output = sink.bytes();
    return result;
}

}  // namespace tessik
