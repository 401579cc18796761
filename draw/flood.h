// The flood fill both interpreters share, a run of a row at a time, over a
// screen of `width` by `height` pixels indexed y * width + x.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessik::draw {

// The first index from `from` to `to` where open(i) is `wanted`, or to + 1.
template <typename open_type>
int first_where(const open_type& open, bool wanted, int from, int to) {
    while (from <= to && open(from) != wanted) ++from;
    return from;
}

// The same where open(i) is key[i] == match, eight pixels at a time.
inline int first_where(const std::uint8_t* key, std::uint8_t match, bool wanted, int from, int to) {
    if (wanted) {
        if (from <= to && key[from] == match) return from;  // often the first, as where a stretch starts beside a run
        const void* found = std::memchr(key + from, match, static_cast<std::size_t>(to + 1 - from));
        return found ? static_cast<int>(static_cast<const std::uint8_t*>(found) - key) : to + 1;
    }
    const std::uint64_t matches = 0x0101010101010101u * match;
    for (; from + 8 <= to + 1; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, key + from, sizeof word);
        if (const std::uint64_t differ = word ^ matches; differ != 0)  // little-endian: the lowest byte first
            return from + std::countr_zero(differ) / 8;
    }
    while (from <= to && key[from] == match) ++from;
    return from;
}

// The 4-connected area of open pixels around the seed, a run of a row at a
// time: each run of open pixels, then a seed for each open stretch beside it
// in the rows above and below. find(wanted, from, to) is the first index in
// from..to whose openness is `wanted` (or to + 1); run(row, left, right) gets
// the index of the row's first pixel and the run's first and last indices,
// and must leave the run's pixels no longer open.
template <int width, int height, typename open_type, typename find_type, typename run_type>
void flood(int seed, std::vector<int>& stack, const open_type& open, const find_type& find, const run_type& run) {
    stack.clear();
    stack.push_back(seed);
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (!open(i)) continue;
        const int row = i - i % width;
        int left = i;
        while (left > row && open(left - 1)) --left;
        const int right = find(false, i + 1, row + width - 1) - 1;
        run(row, left, right);
        for (const int next : {-width, width}) {
            if (row + next < 0 || row + next >= width * height) continue;
            const int end = right + next;
            for (int j = find(true, left + next, end); j <= end; j = find(true, find(false, j, end), end))
                stack.push_back(j);
        }
    }
}

}  // namespace tessik::draw
