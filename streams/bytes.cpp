/*
 * Moves bytes in and out through memory, file descriptors and a spool copy. A source may return
 * fewer bytes than asked, so callers go by the count. Reads and writes on descriptors repeat when
 * a signal interrupts them and turn other errors into picture_stop. The spooled source copies its
 * input as it reads, so that it can step back in it.
 */
#include "streams/bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "streams/stop.h"

namespace tessik {

std::size_t memory_source::read(std::uint8_t* into, std::size_t size) {
    const std::size_t count = std::min(size, bytes_.size() - next_);
    if (count != 0) std::memcpy(into, bytes_.data() + next_, count);
    next_ += count;
    return count;
}

void memory_source::seek(std::uint64_t offset) {
    // The clamp keeps next_ within the data, so the subtraction in read() cannot wrap.
    next_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
}

void memory_sink::write(const std::uint8_t* bytes, std::size_t size) {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
}

file_source::file_source(int fd) : fd_(fd) {
    // A pipe cannot seek and gives -1, which leaves origin_ untouched.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here > 0) origin_ = static_cast<std::uint64_t>(here);
}

std::size_t file_source::read(std::uint8_t* into, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(fd_, into, size);
        if (count >= 0) {
            offset_ += static_cast<std::uint64_t>(count);
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) throw picture_stop(stop_kind::read_failed, offset_, errno);
    }
}

void file_source::seek(std::uint64_t offset) {
    // Offsets count from where the descriptor stood at construction: with origin_ 100, offset 20
    // lands on 120.
    if (::lseek(fd_, static_cast<off_t>(origin_ + offset), SEEK_SET) < 0)
        throw picture_stop(stop_kind::read_failed, offset_, errno);
    offset_ = offset;
}

std::size_t spooled_source::read(std::uint8_t* into, std::size_t size) {
    if (offset_ < spooled_) {
        // Stops at the end of the copy: with 100 bytes spooled, a read of 50 at 80 asks for 20,
        // and the input is left for a later call.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, spooled_ - offset_));
        for (;;) {
            const ssize_t count = ::pread(spool_, into, want, static_cast<off_t>(offset_));
            if (count > 0) {
                offset_ += static_cast<std::uint64_t>(count);
                return static_cast<std::size_t>(count);
            }
            if (count == 0) throw picture_stop(stop_kind::spool_failed, offset_, EIO);  // the copy shrank
            if (errno != EINTR) throw picture_stop(stop_kind::spool_failed, offset_, errno);
        }
    }
    std::size_t count;
    for (;;) {
        const ssize_t got = ::read(input_, into, size);
        if (got >= 0) {
            count = static_cast<std::size_t>(got);
            break;
        }
        if (errno != EINTR) throw picture_stop(stop_kind::read_failed, offset_, errno);
    }
    // Here offset_ equals spooled_, since seek() never passes it, so the new bytes extend the copy
    // without a gap.
    for (std::size_t copied = 0; copied < count;) {
        const ssize_t put = ::pwrite(spool_, into + copied, count - copied, static_cast<off_t>(spooled_ + copied));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw picture_stop(stop_kind::spool_failed, offset_, put < 0 ? errno : EIO);
        copied += static_cast<std::size_t>(put);
    }
    spooled_ += count;
    offset_ += count;
    return count;
}

void spooled_source::seek(std::uint64_t offset) { offset_ = std::min(offset, spooled_); }

void file_sink::write(const std::uint8_t* bytes, std::size_t size) {
    while (size != 0) {
        const ssize_t count = ::write(fd_, bytes, size);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw picture_stop(stop_kind::write_failed, 0, errno);
        }
        // The system may take only part of the bytes; the loop sends the rest.
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
}

}  // namespace tessik
