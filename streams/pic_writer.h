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

    // Writes the low eight bits of `value`.
    void put_byte(int value) {
        if (used_ == buffer_.size()) drain();
        buffer_[used_++] = static_cast<std::uint8_t>(value);
    }
    void put_block(std::span<const std::uint8_t> bytes);
    // An absolute point: bits 8..11 of the column in the high nibble of the
    // first byte, then the column's and the row's low eight bits.
    void put_point(int x, int y) {
        put_byte((x >> 4) & 0xF0);
        put_byte(x);
        put_byte(y);
    }
    // One pixel: pattern 0x00, then a pattern run of that one point. The
    // pattern stays 0x00 until the next pattern code.
    void put_dot(int x, int y);
    // The file header, then the prologue that blacks out the rows below the picture.
    void put_start();

    // Hands every buffered byte to the sink.
    void flush() { drain(); }
    std::uint64_t written() const { return drained_ + used_; }

private:
    void drain();

    byte_sink& sink_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::uint64_t drained_ = 0;
};

}  // namespace tessik
