#include "streams/background_sink.h"

#include <utility>

#include "streams/stop.h"

namespace tessik {

background_file_sink::background_file_sink(int fd, std::size_t queue_limit)
    : file_(fd), queue_limit_(queue_limit) {}

background_file_sink::~background_file_sink() { stop_thread(); }

void background_file_sink::write(const std::uint8_t* bytes, std::size_t size) {
    if (!first_written_) {
        first_written_ = true;
        file_.write(bytes, size);
        return;
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { write_queued(); });
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return queue_.size() < queue_limit_ || failed_; });
    if (failed_) throw_failure();
    queue_.insert(queue_.end(), bytes, bytes + size);
    guard.unlock();
    changed_.notify_all();
}

void background_file_sink::finish() {
    stop_thread();
    if (failed_) throw_failure();
}

// The thread: takes the whole queue at once and writes it while the
// conversion fills the queue again.
void background_file_sink::write_queued() {
    std::vector<std::uint8_t> writing;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;  // closing, and everything written
            std::swap(writing, queue_);
        }
        changed_.notify_all();
        try {
            file_.write(writing.data(), writing.size());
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
        writing.clear();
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
