// The tessik-view command line: one AGI view into one SCI0 view patch file;
// the only part of it that prints, opens files and picks exit statuses.
#pragma once

namespace tessik {

int run_tessik_view(int argc, char** argv);

}  // namespace tessik
