// Work that needs a deep stack, run on a stack whose memory is had before it
// starts: when memory is short, the lack of it is std::bad_alloc at the start
// rather than a crash when the stack grows mid-way.
#pragma once

#include <cstddef>
#include <functional>

namespace tessik {

// Runs `work` on a thread with a stack of `size` bytes (below it a guard page)
// and waits for it; what `work` throws is thrown here. Throws std::bad_alloc
// when the stack cannot be mapped; runs `work` on the calling thread when no
// thread can be started (a process limit).
void run_with_stack(std::size_t size, const std::function<void()>& work);

}  // namespace tessik
