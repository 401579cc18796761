// Positions as bits in arrays of 64-bit words (position p at bit p % 64 of
// word p / 64), read a word at a time: runs, set and clear bits.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tessik::draw {

// The bits of word `word` that positions first..last (which reach into it) take.
inline constexpr std::uint64_t word_bits(int word, int first, int last) {
    constexpr std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t bits = all;
    if (word == first >> 6) bits &= all << (first & 63);
    if (word == last >> 6) bits &= all >> (63 - (last & 63));
    return bits;
}

// Calls each(word, bits) for every word that positions first..last reach, with
// the bits of those positions in it; stops where each returns false, and
// returns whether none did.
template <typename each_word>
bool for_each_word_of(int first, int last, each_word each) {
    for (int word = first >> 6; word <= last >> 6 && first <= last; ++word)
        if (!each(word, word_bits(word, first, last))) return false;
    return true;
}

// The first position from `from` on whose bit is `set`, or the end of the bits.
template <std::size_t n>
int next_bit(const std::array<std::uint64_t, n>& words, int from, bool set) {
    std::size_t w = static_cast<std::size_t>(from) >> 6;
    if (w >= n) return static_cast<int>(n * 64);
    std::uint64_t bits = (set ? words[w] : ~words[w]) & (~std::uint64_t{0} << (from & 63));
    while (bits == 0) {
        if (++w == n) return static_cast<int>(n * 64);
        bits = set ? words[w] : ~words[w];
    }
    return static_cast<int>(w * 64) + std::countr_zero(bits);
}

// The last position whose bit is set, or -1.
template <std::size_t n>
int last_bit(const std::array<std::uint64_t, n>& words) {
    for (std::size_t w = n; w-- > 0;)
        if (words[w] != 0) return static_cast<int>(w * 64) + 63 - std::countl_zero(words[w]);
    return -1;
}

// Calls each(position) for every set bit, in order.
template <std::size_t n, typename each_bit>
void for_each_bit(const std::array<std::uint64_t, n>& words, each_bit each) {
    for (std::size_t w = 0; w < n; ++w)
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
            each(static_cast<int>(w * 64) + std::countr_zero(bits));
}

// Calls each(from, to) for every run of set bits in words `first` to `last`
// (the others hold none), by its first and last position, in order: a word at
// a time, a run going on from word to word.
template <std::size_t n, typename each_run>
void for_each_bit_run(const std::array<std::uint64_t, n>& words, int first, int last, each_run each) {
    int open = -1;  // the start of a run that reached the end of the last word
    for (int w = first; w <= last; ++w) {
        const int base = w * 64;
        std::uint64_t bits = words[w];
        if (bits == 0) {  // most words of a line with few pixels
            if (open >= 0) each(open, base - 1);
            open = -1;
            continue;
        }
        int at = 0;  // where in the word the open run goes on
        for (;;) {
            if (open < 0) {
                if (bits == 0) break;
                at = std::countr_zero(bits);
                open = base + at;
            }
            const std::uint64_t clear_after = ~bits & (~std::uint64_t{0} << at);
            if (clear_after == 0) break;  // the run goes on into the next word
            const int end = std::countr_zero(clear_after);
            each(open, base + end - 1);
            open = -1;
            bits &= ~std::uint64_t{0} << end;
        }
    }
    if (open >= 0) each(open, last * 64 + 63);
}

// The first and the last word that holds a set bit (the first word when none does).
template <std::size_t n>
int first_word(const std::array<std::uint64_t, n>& words) {
    int w = 0;
    while (w + 1 < static_cast<int>(n) && words[static_cast<std::size_t>(w)] == 0) ++w;
    return w;
}
template <std::size_t n>
int last_word(const std::array<std::uint64_t, n>& words) {
    int w = static_cast<int>(n) - 1;
    while (w > 0 && words[static_cast<std::size_t>(w)] == 0) --w;
    return w;
}

// The last position up to `to` whose bit is clear, or -1.
template <std::size_t n>
int last_clear_bit(const std::array<std::uint64_t, n>& words, int to) {
    int w = to >> 6;
    std::uint64_t gaps = ~words[static_cast<std::size_t>(w)] & (~std::uint64_t{0} >> (63 - (to & 63)));
    while (gaps == 0) {
        if (w-- == 0) return -1;
        gaps = ~words[static_cast<std::size_t>(w)];
    }
    return w * 64 + 63 - std::countl_zero(gaps);
}

// The bits of the positions from `first` on, lowest first (up to 64 of them;
// none past the end).
template <std::size_t n>
std::uint64_t bits_from(const std::array<std::uint64_t, n>& words, int first) {
    const std::size_t w = static_cast<std::size_t>(first) >> 6;
    const int shift = first & 63;
    if (w >= n) return 0;
    std::uint64_t bits = words[w] >> shift;
    if (shift != 0 && w + 1 < n) bits |= words[w + 1] << (64 - shift);
    return bits;
}


}  // namespace tessik::draw
