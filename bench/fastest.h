// The benchmarks' one way of timing work in memory: the fastest of several
// rounds, so that other load on the machine counts as little as it can.
#pragma once

#include <algorithm>
#include <chrono>

namespace tessik::bench {

// The fastest of `rounds` runs of `work`, in seconds.
template <typename work_type>
double fastest(int rounds, work_type work) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace tessik::bench
