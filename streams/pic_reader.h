// The input picture stream: AGI picture bytes read through a buffer over a byte
// source, with the reading rules every translator shares.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "streams/bytes.h"
#include "streams/codes.h"

namespace tessik {

class pic_reader {
public:
    static constexpr int end_of_input = -1;
    static constexpr std::size_t default_buffer_size = 64 * 1024;

    explicit pic_reader(byte_source& source, std::size_t buffer_size = default_buffer_size);
    pic_reader(const pic_reader&) = delete;
    pic_reader& operator=(const pic_reader&) = delete;

    // The next byte (0..255), or end_of_input; a read at the end does not move.
    int get_byte() {
        if (next_ == filled_ && !refill()) return end_of_input;
        return *next_++;
    }
    // Moves back over the byte just read: inside the buffer, or by a seek when
    // a refill has just moved that byte out of it.
    void step_back() {
        if (next_ != buffer_.data())
            --next_;
        else
            step_back_by_seeking();
    }
    // The current offset, remembered so that a rewind to it stays in the buffer
    // while the bytes since the mark fit in half of it.
    std::uint64_t mark() {
        mark_ = offset();
        return mark_;
    }
    void rewind_to_mark(std::uint64_t mark) {
        if (mark >= base_ && mark - base_ <= static_cast<std::uint64_t>(filled_ - buffer_.data()))
            next_ = buffer_.data() + (mark - base_);
        else
            restart_at(mark);
    }
    // The offset of the next byte to read.
    std::uint64_t offset() const { return base_ + static_cast<std::uint64_t>(next_ - buffer_.data()); }

    // A byte at a code position: the end of input reads as the end code 0xFF.
    std::uint8_t code() {
        const int value = get_byte();
        return value == end_of_input ? agi::end : static_cast<std::uint8_t>(value);
    }
    // The one-byte operand of a colour, priority or pen code: never tested, and
    // 0xFF at the end of input.
    std::uint8_t byte_operand() {
        const int value = get_byte();
        return value == end_of_input ? 0xFF : static_cast<std::uint8_t>(value);
    }
    // An untested operand byte (a start point, the y of a point): the input
    // must hold it, else the data is cut short.
    std::uint8_t untested() {
        const int value = get_byte();
        if (value == end_of_input) cut_short();
        return static_cast<std::uint8_t>(value);
    }
    // The tested first byte of a list element. Below 0xF0 it is returned; a code
    // byte ends the list and is left unread, so the code loop reads it next; the
    // end of input ends the list where it is.
    std::optional<std::uint8_t> tested() {
        // The buffer ends with a code byte, so one test finds both a code and the end of the buffer.
        const std::uint8_t value = *next_;
        if (value < first_code) {
            ++next_;
            return value;
        }
        return tested_at_code_or_refill();
    }

    // The bytes read into the buffer from the read position on, for the code
    // loop to translate whole commands in place. Code bytes follow them, so
    // that list_end() from inside them stops by their end.
    std::span<const std::uint8_t> buffered() const {
        return {next_, static_cast<std::size_t>(filled_ - next_)};
    }
    // Moves on over bytes of buffered().
    void skip(std::size_t count) { next_ += count; }

    // The end of a list of elements of `stride` bytes (the first of each
    // tested) that starts at `from`: the first code byte among from[0],
    // from[stride], from[2 * stride]... Inside buffered() (or up to three bytes
    // past its end) it stops by the end of buffered() at the latest: an end
    // there or past it means the list may go on beyond what was read.
    template <std::size_t stride>
    static const std::uint8_t* list_end(const std::uint8_t* from) {
        static_assert(stride >= 1 && stride <= 3);
        // Eight bytes at a time: most lists end within the first eight, so the
        // loop is left the same way every time.
        constexpr std::size_t step = 8 / stride * stride;
        constexpr std::uint64_t tested_bits = tested_byte_bits(stride, step);
        std::uint64_t codes;
        while ((codes = code_bits(from) & tested_bits) == 0) from += step;
        return from + first_byte_of(codes);
    }

    // Reads a list of points (the x tested, the y not) to the code byte or
    // the end of input that ends it, calling each(x, y) for every point.
    template <typename Each>
    void read_points(Each each) {
        while (const auto x = tested()) each(*x, untested());
    }

    // Reads a list of single tested bytes (corner moves, relative steps) to
    // the code byte or the end of input that ends it, calling each(byte).
    template <typename Each>
    void read_tested_bytes(Each each) {
        while (const auto value = tested()) each(*value);
    }

private:
    // Code bytes after the bytes read: list_end()'s eight-byte words, from
    // at most three bytes past the bytes read, stay inside these.
    static constexpr std::size_t sentinel_count = 16;

    // The top bit of each byte of the word at `at` (bytes in order from the
    // low end) is set when that byte is a code byte: its high nibble all ones.
    static std::uint64_t code_bits(const std::uint8_t* at) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = word << 8 | at[i];  // one load on common machines
        const std::uint64_t top_two = word & word << 1;
        return top_two & top_two << 2 & 0x8080808080808080;
    }
    // The top bits of the bytes at 0, stride, 2 * stride... below `step`.
    static constexpr std::uint64_t tested_byte_bits(std::size_t stride, std::size_t step) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < step; i += stride) bits |= std::uint64_t{0x80} << (8 * i);
        return bits;
    }
    // The index of the lowest byte whose top bit is set.
    static std::size_t first_byte_of(std::uint64_t bits) {
        return static_cast<std::size_t>(std::countr_zero(bits)) / 8;
    }

    void seal();
    bool refill();
    void restart_at(std::uint64_t offset);
    std::optional<std::uint8_t> tested_at_code_or_refill();
    void step_back_by_seeking();
    [[noreturn]] void cut_short() const;

    byte_source& source_;
    std::vector<std::uint8_t> buffer_;  // the bytes read, then the code bytes after them
    std::size_t capacity_;              // room for bytes read: all of the buffer but those
    std::uint64_t base_ = 0;            // input offset of buffer_[0]
    const std::uint8_t* next_;          // the next byte to read
    std::uint8_t* filled_;              // the end of the bytes read into the buffer
    std::uint64_t mark_ = UINT64_MAX;
    bool at_end_ = false;
};

}  // namespace tessik
