// The command line front end: the only part of tessik that prints, opens files
// and picks exit statuses.
#pragma once

namespace tessik {

int run_tessik(int argc, char** argv);

}  // namespace tessik
