// Work on several threads: the one idea of how many cores there are, and the
// one way of handing out items of work to threads.
#pragma once

#include <cstddef>
#include <functional>

namespace tessik {

// The cores this process may run on (all of the machine's, unless it was given fewer).
unsigned usable_cores();

// Calls `work(i)` for every i below `count`, on `threads` threads (0: one per
// usable core; never more than there are items), the calling thread among them.
// Items are handed out in order, each to the next thread that is free.
void run_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace tessik
