// The output picture stream: SCI picture bytes written strictly forward
// through a buffer into a byte sink.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <span>
#include <vector>

#include "streams/bytes.h"
#include "streams/codes.h"

namespace tessik {

class pic_writer {
public:
    static constexpr std::size_t default_buffer_size = 64 * 1024;
    static constexpr std::size_t point_size = 3;  // an absolute point
    static constexpr std::size_t dot_size = 6;    // put_dot's bytes

    explicit pic_writer(byte_sink& sink, std::size_t buffer_size = default_buffer_size);
    pic_writer(const pic_writer&) = delete;
    pic_writer& operator=(const pic_writer&) = delete;

    // Writes the low eight bits of `value`.
    void put_byte(int value) {
        if (next_ == limit_) drain();
        *next_++ = static_cast<std::uint8_t>(value);
    }
    void put_block(std::span<const std::uint8_t> bytes);
    // An absolute point: bits 8..11 of the column in the high nibble of the
    // first byte, then the column's and the row's low eight bits.
    void put_point(int x, int y) {
        put_in_place<point_size>([&](std::uint8_t* at) { point_at(at, x, y); });
    }
    // One pixel: pattern 0x00, then a pattern run of that one point. The
    // pattern stays 0x00 until the next pattern code.
    void put_dot(int x, int y) {
        put_in_place<dot_size>([&](std::uint8_t* at) { dot_at(at, x, y); });
    }
    // The free room of the buffer, for the code loop to write whole commands
    // in place; wrote(count) then keeps the first `count` bytes of it.
    std::span<std::uint8_t> room() {
        return {next_, static_cast<std::size_t>(limit_ - next_)};
    }
    void wrote(std::size_t count) { next_ += count; }
    // Hands the buffered bytes to the sink when fewer than `count` bytes of room are left.
    void make_room(std::size_t count) {
        if (static_cast<std::size_t>(limit_ - next_) < count) drain();
    }
    // Lets write(at) fill `count` bytes from `at` in place: a short command
    // written by the same code as in the code loop's in-place translation.
    template <std::size_t count, typename Write>
    void put_in_place(Write write) {
        if (static_cast<std::size_t>(limit_ - next_) < count) return put_bytewise<count>(write);
        write(next_);
        next_ += count;
    }
    // A point and a dot written at `at`, in the buffer or in place; each
    // returns where the next byte goes.
    static std::uint8_t* point_at(std::uint8_t* at, int x, int y) {
        const std::uint32_t word = point_word(x, y);
        for (std::size_t i = 0; i < point_size; ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
        return at + point_size;
    }
    static std::uint8_t* dot_at(std::uint8_t* at, int x, int y) {
        at[0] = sci::pattern;
        at[1] = dot_pattern;
        at[2] = sci::short_patterns;
        return point_at(at + 3, x, y);
    }

    // A point's three bytes in memory order in the low three bytes of a word,
    // which put_point_word writes by one store. A point in an even column and
    // the one a column right differ by one_column_right.
    static std::uint32_t point_word(int x, int y) {
        return static_cast<std::uint32_t>((x >> 4) & 0xF0) | static_cast<std::uint32_t>(x & 0xFF) << 8 |
               static_cast<std::uint32_t>(y & 0xFF) << 16;
    }
    static constexpr std::uint32_t one_column_right = 0x100;
    // Writes the word's three bytes and one byte more, which the caller writes
    // again after (or leaves past the end of what it wrote). Returns where
    // the next byte goes: after the three.
    static std::uint8_t* put_point_word(std::uint8_t* at, std::uint32_t word) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &word, sizeof word);
        } else {
            for (std::size_t i = 0; i < sizeof word; ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
        }
        return at + point_size;
    }

    // The file header, then the prologue that blacks out the rows below the picture.
    void put_start();
    // Hands every buffered byte to the sink, and waits until it has written them.
    void flush() {
        drain();
        sink_.finish();
    }
    std::uint64_t written() const { return drained_ + static_cast<std::uint64_t>(next_ - buffer_.data()); }

private:

    static constexpr std::uint8_t dot_pattern = 0x00;  // a solid circle of size 0: one pixel

    void drain();
    template <std::size_t count, typename Write>
    void put_bytewise(Write write) {
        std::uint8_t bytes[count];
        write(bytes);
        put_block(bytes);
    }

    byte_sink& sink_;
    std::vector<std::uint8_t> buffer_;  // may be exchanged for another by the sink
    std::uint8_t* next_;                // where the next byte goes
    std::uint8_t* limit_;               // the end of the buffer
    std::uint64_t drained_ = 0;
};

}  // namespace tessik
