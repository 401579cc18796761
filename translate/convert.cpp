// The front door: the literal or the exact conversion of a picture in memory,
// and the rules every caller would otherwise repeat.
#include "tessik/convert.h"

#include <algorithm>
#include <cstdio>

#include "translate/convert_picture.h"
#include "streams/codes.h"
#include "translate/convert_stream.h"
#include "translate/exact.h"

namespace tessik {

namespace {

// Buffers of about the picture's size: most pictures are far smaller than the default buffers.
constexpr std::size_t least_buffer = 4096;

picture_conversion from_result(conversion_result&& result) {
    picture_conversion conversion;
    conversion.sci = std::move(result.output);
    if (result.stop) {
        conversion.end = ending::stopped;
        conversion.offset = result.stop->offset();
        switch (result.stop->kind()) {
        case stop_kind::unknown_code:
            conversion.reason = stop_reason::unknown_code;
            conversion.code = result.stop->code();
            break;
        case stop_kind::too_large:
            conversion.reason = stop_reason::input_too_large;
            break;
        default:  // memory holds no read or write failures: the input ended inside a command
            conversion.reason = stop_reason::cut_short;
            break;
        }
    } else if (conversion.sci.size() > sci::largest_loadable_file) {
        conversion.end = ending::too_large;
    }
    return conversion;
}

}  // namespace

static_assert(largest_loadable_file == sci::largest_loadable_file);

picture_conversion convert(std::span<const std::uint8_t> agi, mode how) {
    if (how == mode::literal)
        return from_result(convert_in_memory(agi, std::clamp(agi.size(), least_buffer, pic_reader::default_buffer_size)));
    if (agi.size() > exact_input_limit) {
        // Refused by the stream conversion's rule, which reads no more than the limit and a byte.
        memory_source source(agi.first(exact_input_limit + 1));
        memory_sink sink;
        conversion_result refused;
        {
            pic_reader in(source, 2);  // unused: the exact conversion reads the source itself
            pic_writer out(sink);
            try {
                convert_stream(in, out, source, mode::exact);
            } catch (const picture_stop& stop) {
                refused.stop = stop;
            }
            out.flush();
        }
        refused.output = sink.bytes();
        return from_result(std::move(refused));
    }
    return from_result(convert_exact_in_memory(agi));
}

std::string describe(const picture_conversion& conversion) {
    char line[160];
    switch (conversion.end) {
    case ending::completed:
        return {};
    case ending::too_large:
        std::snprintf(line, sizeof line, "the SCI picture is %zu bytes, over the %zu an SCI interpreter loads",
                      conversion.sci.size(), largest_loadable_file);
        return line;
    case ending::stopped:
        break;
    }
    const auto offset = static_cast<unsigned long long>(conversion.offset);
    switch (conversion.reason) {
    case stop_reason::unknown_code:
        std::snprintf(line, sizeof line, "unknown picture code 0x%02X at byte %llu", conversion.code, offset);
        break;
    case stop_reason::cut_short:
        std::snprintf(line, sizeof line, "picture data cut short: it ends at byte %llu, inside a command", offset);
        break;
    case stop_reason::input_too_large:
        std::snprintf(line, sizeof line, "too large for the exact conversion: more than %llu bytes", offset);
        break;
    case stop_reason::none:
        return {};
    }
    return line;
}

}  // namespace tessik
