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
    for (const std::uint8_t byte : bytes) put_byte(byte);
}

void pic_writer::put_point_bytewise(int x, int y) {
    std::uint8_t bytes[point_size];
    point_at(bytes, x, y);
    put_block(bytes);
}

void pic_writer::put_dot_bytewise(int x, int y) {
    std::uint8_t bytes[dot_size];
    dot_at(bytes, x, y);
    put_block(bytes);
}

void pic_writer::put_start() {
    put_block(sci::header);
    put_block(sci::prologue);
}

// Hands the bytes before `from` to the sink, so that what follows it can be
// held twice in the buffer, then copies it.
bool pic_writer::put_again_after_making_room(std::uint64_t from) {
    std::uint8_t* const start = buffer_.data() + (from - drained_);
    const auto count = static_cast<std::size_t>(next_ - start);
    if (2 * count > buffer_.size()) return false;
    const auto before = static_cast<std::size_t>(start - buffer_.data());
    sink_.write(buffer_.data(), before);
    drained_ += before;
    std::memmove(buffer_.data(), start, count);
    next_ = buffer_.data() + count;
    return put_again_one_column_right(from);
}

void pic_writer::drain() {
    const auto count = static_cast<std::size_t>(next_ - buffer_.data());
    if (count == 0) return;
    next_ = buffer_.data();  // a failed write leaves nothing to write again
    sink_.write_buffer(buffer_, count);
    next_ = buffer_.data();
    limit_ = next_ + buffer_.size();
    drained_ += count;
}

}  // namespace tessik
