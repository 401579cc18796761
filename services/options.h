// Reading options that take a value, as "--name value" or "--name=value",
// for the command lines of tessik-render and tessik-game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// Whether `argument` is the option `name`, alone or with "=value".
inline bool is_option(std::string_view argument, std::string_view name) {
    return argument.substr(0, name.size()) == name && (argument.size() == name.size() || argument[name.size()] == '=');
}

// The value of the option `name` at argv[i] (which is_option accepted): after
// its "=", else the next argument, which `i` then moves to; nothing when none follows.
inline std::optional<std::string> option_value(int argc, char** argv, int& i, std::string_view name) {
    const std::string_view argument = argv[i];
    if (argument.size() > name.size()) return std::string(argument.substr(name.size() + 1));
    if (i + 1 == argc) return std::nullopt;
    return std::string(argv[++i]);
}

}  // namespace tessik
