/*
 * Gathers output in buffer_ and passes it to the sink when room runs out or on a flush. next_ and
 * limit_ point into that buffer, so they hold only until the next drain.
 */
#include "streams/pic_writer.h"

#include <algorithm>
#include <cstring>

#include "streams/codes.h"

namespace tessik {

pic_writer::pic_writer(byte_sink& sink, std::size_t buffer_size)
    : sink_(sink),
      buffer_(std::max<std::size_t>(buffer_size, 1)),
      next_(buffer_.data()),
      limit_(buffer_.data() + buffer_.size()) {}

void pic_writer::put_block(std::span<const std::uint8_t> bytes) {
    if (static_cast<std::size_t>(limit_ - next_) >= bytes.size()) {
        if (!bytes.empty()) std::memcpy(next_, bytes.data(), bytes.size());
        next_ += bytes.size();
        return;
    }
    // The block may exceed even an empty buffer, so put_byte drains as often as needed.
    for (const std::uint8_t byte : bytes) put_byte(byte);
}

void pic_writer::put_start() {
    put_block(sci::header);
    put_block(sci::prologue);
}

void pic_writer::drain() {
    const auto count = static_cast<std::size_t>(next_ - buffer_.data());
    if (count == 0) return;
    next_ = buffer_.data();  // a failed write leaves nothing to write again
    sink_.write_buffer(buffer_, count);
    // The sink may have exchanged the buffer.
    next_ = buffer_.data();
    limit_ = next_ + buffer_.size();
    drained_ += count;
}

}  // namespace tessik
