// The output picture stream: SCI picture bytes written strictly forward
// through a buffer into a byte sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "streams/bytes.h"

namespace tessik {

class pic_writer {
public:
    static constexpr std::size_t default_buffer_size = 64 * 1024;

    explicit pic_writer(byte_sink& sink, std::size_t buffer_size = default_buffer_size);
    pic_writer(const pic_writer&) = delete;
    pic_writer& operator=(const pic_writer&) = delete;

    // Writes the low eight bits of `value`.
    void put_byte(int value) {
        if (next_ == limit_) drain();
        *next_++ = stored(value & 0xFF);
    }
    void put_block(std::span<const std::uint8_t> bytes);
    // An absolute point: bits 8..11 of the column in the high nibble of the
    // first byte, then the column's and the row's low eight bits.
    void put_point(int x, int y) {
        if (limit_ - next_ < 3) return put_point_bytewise(x, y);  // one room check for the three
        stored* at = next_;
        at[0] = stored((x >> 4) & 0xF0);
        at[1] = stored(x & 0xFF);
        at[2] = stored(y & 0xFF);
        next_ = at + 3;
    }
    // One pixel: pattern 0x00, then a pattern run of that one point. The
    // pattern stays 0x00 until the next pattern code.
    void put_dot(int x, int y) {
        if (limit_ - next_ < 6) return put_dot_bytewise(x, y);
        stored* at = next_;
        at[0] = stored(dot_code[0]);
        at[1] = stored(dot_code[1]);
        at[2] = stored(dot_code[2]);
        at[3] = stored((x >> 4) & 0xF0);
        at[4] = stored(x & 0xFF);
        at[5] = stored(y & 0xFF);
        next_ = at + 6;
    }
    // The file header, then the prologue that blacks out the rows below the picture.
    void put_start();
    // Writes again what was written since offset `from` (a code byte, then
    // whole points in even columns), with every point one column to the
    // right. Returns false, writing nothing, when those bytes have already
    // left the buffer or cannot be held twice in it.
    bool put_again_one_column_right(std::uint64_t from) {
        // Most runs are a few points, still in the buffer with room for a copy.
        const std::uint64_t held = static_cast<std::uint64_t>(next_ - buffer_.data());
        if (from < drained_ || from - drained_ > held) return false;
        stored* from_byte = buffer_.data() + (from - drained_);
        const auto count = static_cast<std::size_t>(next_ - from_byte);
        if (static_cast<std::size_t>(limit_ - next_) < count) return put_again_after_making_room(from);
        stored* to = next_;
        *to++ = *from_byte++;  // the code byte
        for (std::size_t i = 1; i < count; i += 3, from_byte += 3, to += 3) {
            // An even column plus one changes only the point's second byte, by one.
            to[0] = from_byte[0];
            to[1] = stored(static_cast<std::uint8_t>(from_byte[1]) + 1);
            to[2] = from_byte[2];
        }
        next_ += count;
        return true;
    }

    // Hands every buffered byte to the sink.
    void flush() { drain(); }
    std::uint64_t written() const { return drained_ + static_cast<std::uint64_t>(next_ - buffer_.data()); }

private:
    // A buffered output byte. Stores through plain byte types may alias any
    // object, so after each one the compiler would reload the reader's and the
    // writer's positions from memory; stores of this type alias nothing else.
    enum class stored : std::uint8_t {};

    static const std::uint8_t dot_code[3];  // pattern 0x00, then a pattern run

    void drain();
    bool put_again_after_making_room(std::uint64_t from);
    void put_point_bytewise(int x, int y);
    void put_dot_bytewise(int x, int y);

    byte_sink& sink_;
    std::vector<stored> buffer_;
    stored* next_;   // where the next byte goes
    stored* limit_;  // the end of the buffer
    std::uint64_t drained_ = 0;
};

}  // namespace tessik
