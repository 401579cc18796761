/*
 * Keeps a window of the source in buffer_, followed by end codes so that a scan for a code byte
 * stops without a bounds check. The inline readers come here when they reach filled_ or must go
 * back before the window. Whatever moves filled_ must call seal() again.
 */
#include "streams/pic_reader.h"

#include <algorithm>
#include <cstring>

#include "streams/stop.h"

namespace tessik {

static_assert(pic_reader::end_of_input < 0, "the end of input is no byte value");

// At least two bytes of capacity: one may be kept for step_back, and a read of size zero would
// pass for the end of input.
pic_reader::pic_reader(byte_source& source, std::size_t buffer_size)
    : source_(source),
      buffer_(std::max<std::size_t>(buffer_size, 2) + sentinel_count),
      capacity_(buffer_.size() - sentinel_count),
      next_(buffer_.data()),
      filled_(buffer_.data()) {
    seal();
}

void pic_reader::seal() { std::fill_n(filled_, sentinel_count, agi::end); }

// Keeps the byte before the read position (for step_back) and, when recent
// enough, everything since the mark (for rewind_to_mark), then reads on.
bool pic_reader::refill() {
    if (at_end_) return false;
    std::uint8_t* const begin = buffer_.data();
    const auto read = static_cast<std::size_t>(next_ - begin);
    const std::uint64_t here = offset();
    std::uint64_t keep_from = here - std::min<std::size_t>(read, 1);
    // With a capacity of 8, a mark 4 bytes back is kept, one 5 back is not, so half the buffer
    // stays free.
    if (mark_ >= base_ && mark_ < keep_from && here - mark_ <= capacity_ / 2) keep_from = mark_;
    const auto keep = static_cast<std::size_t>(here - keep_from);
    std::memmove(begin, begin + (read - keep), keep);
    base_ = keep_from;
    const std::size_t count = source_.read(begin + keep, capacity_ - keep);
    next_ = begin + keep;
    filled_ = begin + keep + count;
    seal();
    at_end_ = count == 0;
    return count != 0;
}

void pic_reader::restart_at(std::uint64_t offset) {
    source_.seek(offset);
    base_ = offset;
    next_ = filled_ = buffer_.data();
    seal();
    at_end_ = false;
}

void pic_reader::step_back_by_seeking() {
    if (base_ != 0) restart_at(base_ - 1);
}

std::optional<std::uint8_t> pic_reader::tested_at_code_or_refill() {
    // A sentinel looks like a real code; only the position tells them apart.
    while (next_ == filled_)
        if (!refill()) return std::nullopt;
    const std::uint8_t value = *next_;
    if (value >= first_code) return std::nullopt;
    ++next_;
    return value;
}

void pic_reader::cut_short() const { throw picture_stop(stop_kind::cut_short, offset(), 0); }

}  // namespace tessik
