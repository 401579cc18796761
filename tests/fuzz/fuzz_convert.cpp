// The fuzz target: any bytes as an AGI picture, converted in memory. A
// conversion must end (completed or stopped), its output must be a well-formed
// SCI picture (ending with the end code only when completed), and no command
// may grow it past six output bytes per input byte (a textured pen plot's
// three input bytes become eight, a line point's two become six). With small
// buffers, commands cross the buffers' ends and go to the stream translators
// instead of the in-place ones: the conversion must be the same. The scanner
// of AGI commands must find the same stop as the conversion, without writing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "translate/convert_picture.h"
#include "streams/agi_commands.h"
#include "tests/support/sci_grammar.h"

namespace {

constexpr std::size_t growth_per_byte = 6;
constexpr std::size_t fixed_output = 16;  // header, prologue and end code

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "tessik fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessik::conversion_result result = tessik::convert_in_memory(std::span(data, size));
    const bool completed = !result.stop.has_value();
    if (!completed && result.stop->kind() != tessik::stop_kind::unknown_code &&
        result.stop->kind() != tessik::stop_kind::cut_short)
        fail("a conversion in memory stopped on an I/O error", result.stop->what());
    if (!completed && result.stop->offset() > size)
        fail("a stop past the end of the input", std::to_string(result.stop->offset()));
    if (result.output.size() > growth_per_byte * size + fixed_output)
        fail("the output outgrew its input", std::to_string(result.output.size()) + " bytes from " +
                                                 std::to_string(size));
    // A stopped conversion holds whole commands only, with no end code after them.
    const std::string error = tessik::test::sci_grammar_error(result.output, completed);
    if (!error.empty()) fail("malformed output", error);
    if (!completed && result.output.size() >= 16 && tessik::test::sci_grammar_error(result.output, true).empty())
        fail("an end code written after a stop", result.stop->what());

    const std::size_t small_buffer = size == 0 ? 2 : 2 + data[size - 1] % 64;
    const tessik::conversion_result small = tessik::convert_in_memory(std::span(data, size), small_buffer);
    if (small.output != result.output)
        fail("small buffers changed the output", "buffers of " + std::to_string(small_buffer));
    if (small.stop.has_value() != result.stop.has_value() ||
        (completed ? false : small.stop->kind() != result.stop->kind() || small.stop->offset() != result.stop->offset()))
        fail("small buffers changed the stop", "buffers of " + std::to_string(small_buffer));

    const std::optional<tessik::picture_stop> scanned = tessik::agi::conversion_stop(std::span(data, size));
    if (scanned.has_value() != result.stop.has_value() ||
        (completed ? false
                   : scanned->kind() != result.stop->kind() || scanned->offset() != result.stop->offset() ||
                         scanned->code() != result.stop->code()))
        fail("the scanner found another stop than the conversion",
             scanned ? std::string(scanned->what()) + " at " + std::to_string(scanned->offset()) : "none");
    return 0;
}
