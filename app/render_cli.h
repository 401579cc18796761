// The tessik-render command line: the only part of the preview that prints,
// opens files and picks exit statuses.
#pragma once

namespace tessik {

int run_tessik_render(int argc, char** argv);

}  // namespace tessik
