// The command line front end: the only part of tessik that prints, opens files
// and picks exit statuses.
#pragma once

namespace tessik {

inline constexpr int exit_converted = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

int run_tessik(int argc, char** argv);

}  // namespace tessik
