#include "streams/pic_writer.h"

#include <algorithm>

#include "streams/codes.h"

namespace tessik {

pic_writer::pic_writer(byte_sink& sink, std::size_t buffer_size)
    : sink_(sink), buffer_(std::max<std::size_t>(buffer_size, 1)) {}

void pic_writer::put_block(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) put_byte(byte);
}

void pic_writer::put_dot(int x, int y) {
    put_byte(sci::pattern);
    put_byte(0x00);
    put_byte(sci::short_patterns);
    put_point(x, y);
}

void pic_writer::put_start() {
    put_block(sci::header);
    put_block(sci::prologue);
}

void pic_writer::drain() {
    if (used_ == 0) return;
    const std::size_t count = used_;
    used_ = 0;  // a failed write leaves nothing to write again
    sink_.write(buffer_.data(), count);
    drained_ += count;
}

}  // namespace tessik
