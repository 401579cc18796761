// The console: one key press, read from the terminal itself (not standard input).
#pragma once

namespace tessik {

// Waits for one key on the controlling terminal, without echo or Enter, and
// restores the terminal's modes. Returns at once when there is no terminal.
void wait_for_key();

}  // namespace tessik
