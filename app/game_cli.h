// The tessik-game command line: every picture of an AGI game folder as SCI
// picture patch files, a table of what became of each, and a report.
#pragma once

namespace tessik {

int run_tessik_game(int argc, char** argv);

}  // namespace tessik
