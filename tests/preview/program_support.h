// Running tessik-render as a user does, and reading what it prints.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace tessik::test {

// The program with these arguments (the tests define TESSIK_RENDER_BINARY).
inline run_result render_program(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TESSIK_RENDER_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv);
}

// The size of --compare's image at scale 1: three rows of three 320x190 cells 4
// apart, with a column of row labels, a header of column labels and a legend.
inline constexpr int comparison_width = 56 + 3 * 320 + 2 * 4 + 4;
inline constexpr int comparison_height = 15 + 3 * 190 + 2 * 4 + 28;

// The lines --compare prints, one per screen: "visual: 97.31% of pixels match".

// Whether `out` is exactly the three screens' lines, each with a share of
// one to three digits, a point and two decimals.
inline bool is_match_report(const std::string& out) {
    std::size_t at = 0;
    for (const std::string screen : {"visual", "priority", "control"}) {
        const std::string head = screen + ": ";
        if (out.compare(at, head.size(), head) != 0) return false;
        at += head.size();
        std::size_t digits = 0;
        while (at < out.size() && std::isdigit(static_cast<unsigned char>(out[at]))) ++at, ++digits;
        if (digits < 1 || digits > 3 || at + 3 > out.size() || out[at] != '.' ||
            !std::isdigit(static_cast<unsigned char>(out[at + 1])) || !std::isdigit(static_cast<unsigned char>(out[at + 2])))
            return false;
        at += 3;
        const std::string tail = "% of pixels match\n";
        if (out.compare(at, tail.size(), tail) != 0) return false;
        at += tail.size();
    }
    return at == out.size();
}

}  // namespace tessik::test
