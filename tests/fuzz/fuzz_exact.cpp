// The exact conversion's fuzz target: any bytes of at most 64 KiB (the most
// tessik --exact reads) as an AGI picture. A conversion that completes must
// draw exactly what the AGI picture draws, by ScummVM's rules and by Sierra's;
// one that stops must hold only commands that both draw without error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "draw/sci_picture.h"
#include "streams/bytes.h"
#include "streams/stop.h"
#include "tests/support/exact_check.h"
#include "translate/exact.h"

namespace {

constexpr std::size_t largest_input = 64 * 1024;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "tessik exact fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > largest_input) return 0;
    const std::vector<std::uint8_t> picture(data, data + size);
    const tessik::conversion_result converted = tessik::convert_exact_in_memory(picture);
    const std::vector<std::uint8_t>& output = converted.output;
    if (!converted.stop) {
        const tessik::test::comparison result = tessik::test::compare_exact(picture, output);
        if (result.differing != 0) fail("the output does not draw the picture exactly", result.first);
        return 0;
    }
    for (const auto rules : {tessik::draw::sci_interpreter::scummvm, tessik::draw::sci_interpreter::original}) {
        const auto drawing = std::make_unique<tessik::draw::sci_drawing>(rules);
        if (output.size() < 2) fail("no header before a stop", std::to_string(output.size()));
        if (const auto error = drawing->draw_commands(std::span(output).subspan(2)))
            fail("the output before a stop does not draw", error->message);
    }
    return 0;
}
