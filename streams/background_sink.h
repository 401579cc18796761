// An output file written by a second thread, so the conversion goes on while
// the system copies what was converted before into the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "streams/bytes.h"

namespace tessik {

class background_file_sink final : public byte_sink {
public:
    // Buffers waiting for the thread; a write that finds this many waits.
    static constexpr std::size_t default_queue_depth = 4;
    // The buffers given back for the writer to fill: large, so that a large
    // output takes few hand-overs. (The writer's first buffer can be small:
    // a small picture is written in one go.)
    static constexpr std::size_t default_buffer_size = 256 * 1024;

    explicit background_file_sink(int fd, std::size_t queue_depth = default_queue_depth,
                                  std::size_t buffer_size = default_buffer_size);
    background_file_sink(const background_file_sink&) = delete;
    background_file_sink& operator=(const background_file_sink&) = delete;
    // Waits for the thread. What it failed to write is only reported by finish().
    ~background_file_sink() override;

    // The first write goes straight to the file (a small picture is one write
    // and starts no thread), and so does every write when the thread cannot be
    // started (no more processes or address space for its stack); later ones
    // are queued for the thread: write()
    // copies the bytes, write_buffer() takes the buffer and gives back a
    // spare one of buffer_size bytes. Both throw picture_stop(write_failed) once the thread has failed.
    void write(const std::uint8_t* bytes, std::size_t size) override;
    void write_buffer(std::vector<std::uint8_t>& buffer, std::size_t size) override;
    // Waits until every queued byte is in the file; throws
    // picture_stop(write_failed) when one could not be written.
    void finish() override;

private:
    struct chunk {
        std::vector<std::uint8_t> bytes;
        std::size_t size;  // of them to write
    };

    // Hands the first `size` of `bytes` to the thread, starting it first if
    // need be, and returns a spare buffer (empty when there is none yet).
    std::vector<std::uint8_t> queue(std::vector<std::uint8_t>& bytes, std::size_t size);
    bool start_thread();
    void write_queued();
    void stop_thread();
    [[noreturn]] void throw_failure() const;

    file_sink file_;
    std::size_t queue_depth_;
    std::size_t buffer_size_;
    bool first_written_ = false;
    bool synchronous_ = false;  // the thread could not be started
    std::thread thread_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<chunk> queue_;                   // for the thread, in order
    std::vector<std::vector<std::uint8_t>> spare_;  // written, to be filled again
    bool closing_ = false;                      // no more chunks will come
    bool failed_ = false;                       // the thread stopped at an error ...
    int error_ = 0;                             // ... this one
};

}  // namespace tessik
