/*
 * Spreads numbered items over threads that share one atomic counter: each thread takes the next
 * index until count is reached, so a slow item holds up only its own thread.
 */
#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

namespace tessik {

unsigned usable_cores() {
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
    return std::max(1u, std::thread::hardware_concurrency());
}

void run_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i; (i = next++) < count;) work(i);
    };
    if (threads == 0) threads = usable_cores();
    // With 8 threads and 3 items this gives 3: two started below and the caller. No items still
    // give 1, the caller, which finds nothing to do.
    threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, count)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(take);
    take();
    for (std::thread& t : pool) t.join();
}

}  // namespace tessik
