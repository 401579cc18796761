// The one reading of a command line for the three programs: options first,
// the operands (paths) last, as tessik's usage has always fixed them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessik {

// An option a program knows: "--exact", or "--jobs" with a value ("--jobs 4", "--jobs=4").
struct known_option {
    std::string_view name;
    bool takes_value = false;
};

struct command_line {
    struct option {
        std::string_view argument;          // as given
        const known_option* known = nullptr;  // none: an option the program does not know
        std::optional<std::string> value;   // of an option that takes one; nothing when none followed
    };
    std::vector<option> options;            // in their order (--help, --version and "--" left out)
    std::vector<std::string> operands;
    bool help = false;     // --help, anywhere before "--"
    bool version = false;  // --version, anywhere before "--"
    // The first option (or "--") after an operand, which a program refuses:
    // its last arguments are its paths.
    std::optional<std::string> option_after_operands;
};

// Reads argv: an argument is an operand when it does not start with '-', is
// "-" (standard input or output) or is empty, or when "--" came before it.
command_line read_command_line(int argc, char** argv, std::span<const known_option> known);

// The one message for an option after the operands.
std::string option_after_operands_message(const std::string& option);

}  // namespace tessik
