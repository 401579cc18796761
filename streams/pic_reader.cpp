#include "streams/pic_reader.h"

#include <algorithm>
#include <cstring>

#include "streams/codes.h"
#include "streams/stop.h"

namespace tessik {

pic_reader::pic_reader(byte_source& source, std::size_t buffer_size)
    : source_(source), buffer_(std::max<std::size_t>(buffer_size, 2)) {}

// Keeps the byte before the read position (for step_back) and, when recent
// enough, everything since the mark (for rewind_to_mark), then reads on.
bool pic_reader::refill() {
    if (at_end_) return false;
    const std::uint64_t here = offset();
    std::uint64_t keep_from = here - std::min<std::size_t>(next_, 1);
    if (mark_ >= base_ && mark_ < keep_from && here - mark_ <= buffer_.size() / 2) keep_from = mark_;
    const auto keep = static_cast<std::size_t>(here - keep_from);
    std::memmove(buffer_.data(), buffer_.data() + (next_ - keep), keep);
    base_ = keep_from;
    next_ = filled_ = keep;
    const std::size_t count = source_.read(buffer_.data() + filled_, buffer_.size() - filled_);
    filled_ += count;
    at_end_ = count == 0;
    return count != 0;
}

void pic_reader::restart_at(std::uint64_t offset) {
    source_.seek(offset);
    base_ = offset;
    next_ = filled_ = 0;
    at_end_ = false;
}

void pic_reader::step_back() {
    if (next_ != 0)
        --next_;
    else if (base_ != 0)
        restart_at(base_ - 1);
}

std::uint64_t pic_reader::mark() {
    mark_ = offset();
    return mark_;
}

void pic_reader::rewind_to_mark(std::uint64_t mark) {
    if (mark >= base_ && mark <= base_ + filled_)
        next_ = static_cast<std::size_t>(mark - base_);
    else
        restart_at(mark);
}

std::uint8_t pic_reader::code() {
    const int value = get_byte();
    return value == end_of_input ? agi::end : static_cast<std::uint8_t>(value);
}

std::uint8_t pic_reader::byte_operand() {
    const int value = get_byte();
    return value == end_of_input ? 0xFF : static_cast<std::uint8_t>(value);
}

std::uint8_t pic_reader::untested() {
    const int value = get_byte();
    if (value == end_of_input) throw picture_stop(stop_kind::cut_short, offset(), 0);
    return static_cast<std::uint8_t>(value);
}

}  // namespace tessik
