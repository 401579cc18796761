// Runs of positions in arrays of 64-bit words, a word at a time.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tessik::draw {

// Calls each(word, bits) for every word that positions first..last reach, with
// the bits of those positions in it; stops where each returns false, and
// returns whether none did.
template <typename each_word>
bool for_each_word_of(int first, int last, each_word each) {
    const int first_word = first >> 6, last_word = last >> 6;
    constexpr std::uint64_t all = ~std::uint64_t{0};
    for (int word = first_word; word <= last_word && first <= last; ++word) {
        std::uint64_t bits = all;
        if (word == first_word) bits &= all << (first & 63);
        if (word == last_word) bits &= all >> (63 - (last & 63));
        if (!each(word, bits)) return false;
    }
    return true;
}

}  // namespace tessik::draw
