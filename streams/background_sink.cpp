#include "streams/background_sink.h"

#include <new>
#include <system_error>
#include <utility>

#include "streams/stop.h"

namespace tessik {

background_file_sink::background_file_sink(int fd, std::size_t queue_depth, std::size_t buffer_size)
    : file_(fd), queue_depth_(queue_depth == 0 ? 1 : queue_depth), buffer_size_(buffer_size == 0 ? 1 : buffer_size) {
    // Every buffer in use can come back as a spare: the thread never allocates.
    spare_.reserve(queue_depth_ + 3);
}

background_file_sink::~background_file_sink() { stop_thread(); }

// Rare: the writer hands over its buffer; this is for the few other writes.
void background_file_sink::write(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    write_buffer(copy, size);
}

void background_file_sink::write_buffer(std::vector<std::uint8_t>& buffer, std::size_t size) {
    if (!first_written_ || !start_thread()) {
        first_written_ = true;
        file_.write(buffer.data(), size);
        return;
    }
    std::vector<std::uint8_t> spare = queue(buffer, size);
    spare.resize(buffer_size_);
    buffer = std::move(spare);
}

bool background_file_sink::start_thread() {
    if (synchronous_) return false;
    if (thread_.joinable()) return true;
    try {
        thread_ = std::thread([this] { write_queued(); });
        return true;
    } catch (const std::system_error&) {  // no process or address space for it
        synchronous_ = true;
        return false;
    } catch (const std::bad_alloc&) {
        synchronous_ = true;
        return false;
    }
}

std::vector<std::uint8_t> background_file_sink::queue(std::vector<std::uint8_t>& bytes, std::size_t size) {
    std::vector<std::uint8_t> spare;
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return queue_.size() < queue_depth_ || failed_; });
        if (failed_) throw_failure();  // before `bytes` is taken: the caller keeps its buffer
        queue_.push_back({std::move(bytes), size});
        if (!spare_.empty()) {
            spare = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    changed_.notify_all();
    return spare;
}

void background_file_sink::finish() {
    stop_thread();
    if (failed_) throw_failure();
}

// The thread: writes the chunks in order, and hands each buffer back as a spare.
void background_file_sink::write_queued() {
    for (;;) {
        chunk next;
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;  // closing, and everything written
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        try {
            file_.write(next.bytes.data(), next.size);
        } catch (const picture_stop& stop) {
            {
                const std::lock_guard<std::mutex> guard(lock_);
                failed_ = true;
                error_ = stop.error_number();
                queue_.clear();
            }
            changed_.notify_all();
            return;
        }
        const std::lock_guard<std::mutex> guard(lock_);
        spare_.push_back(std::move(next.bytes));
    }
}

void background_file_sink::stop_thread() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    closing_ = false;  // a later write starts the thread again
}

void background_file_sink::throw_failure() const { throw picture_stop(stop_kind::write_failed, 0, error_); }

}  // namespace tessik
