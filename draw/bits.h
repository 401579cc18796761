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
    for (int from = first; from <= last;) {
        const int word = from >> 6, to = std::min(last, word * 64 + 63);
        const int width = to - from + 1;
        const std::uint64_t bits = (width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1) << (from & 63);
        if (!each(word, bits)) return false;
        from = to + 1;
    }
    return true;
}

}  // namespace tessik::draw
