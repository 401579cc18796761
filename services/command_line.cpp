/*
 * Sorts the arguments in one pass into operands, the help and version flags, and options matched
 * against the caller's list. Nothing is refused here: unknown options, missing values and
 * misplaced options are recorded in the result for the caller to judge.
 */
#include "services/command_line.h"

#include "base/quoted.h"

namespace tessik {

namespace {

bool is_operand(std::string_view argument) { return argument.empty() || argument[0] != '-' || argument == "-"; }

// Whether `argument` is the option `name`, alone or with "=value".
bool names_option(std::string_view argument, std::string_view name) {
    // The character after the name must be '=' or absent, so "--jobsx" is not taken for "--jobs".
    return argument.substr(0, name.size()) == name && (argument.size() == name.size() || argument[name.size()] == '=');
}

}  // namespace

command_line read_command_line(int argc, char** argv, std::span<const known_option> known) {
    command_line line;
    bool options_ended = false;  // by "--": what follows are operands, whatever they start with
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_ended || is_operand(argument)) {
            line.operands.emplace_back(argument);
            continue;
        }
        if (!line.operands.empty() && !line.option_after_operands) line.option_after_operands = std::string(argument);
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "--help" || argument == "--version") {
            (argument == "--help" ? line.help : line.version) = true;
            continue;
        }
        command_line::option& option = line.options.emplace_back();
        option.argument = argument;
        for (const known_option& candidate : known) {
            // An option without a value must match whole, so "--exact=1" stays unknown.
            if (candidate.takes_value ? !names_option(argument, candidate.name) : argument != candidate.name) continue;
            // Points into the caller's `known`, as option.argument views argv, so both must
            // outlive the result.
            option.known = &candidate;
            if (!candidate.takes_value) break;
            // "--jobs=" gives an empty value, not a missing one. A bare "--jobs" takes the next
            // argument whatever it starts with, even "--help", and the increment keeps the loop
            // from reading it again.
            if (argument.size() > candidate.name.size())
                option.value = std::string(argument.substr(candidate.name.size() + 1));
            else if (i + 1 < argc)
                option.value = std::string(argv[++i]);
            break;
        }
    }
    return line;
}

std::string option_after_operands_message(const std::string& option) {
    return "option " + quoted_name(option) + " after the paths: options go before them";
}

}  // namespace tessik
