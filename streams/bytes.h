// Byte sources and sinks: the only places that touch memory or files, so every
// translator runs the same way in tests (memory) and in the program (files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessik {

class byte_source {
public:
    virtual ~byte_source() = default;
    // Reads up to `size` bytes into `into`; returns 0 only at the end of input.
    // Throws picture_stop(read_failed) on an error.
    virtual std::size_t read(std::uint8_t* into, std::size_t size) = 0;
    // Moves to an absolute offset, one previously reached by reading.
    virtual void seek(std::uint64_t offset) = 0;
};

class byte_sink {
public:
    virtual ~byte_sink() = default;
    // Writes all `size` bytes or throws picture_stop(write_failed).
    virtual void write(const std::uint8_t* bytes, std::size_t size) = 0;
    // Takes the first `size` bytes of `buffer`, like write(). A sink that
    // keeps them instead of copying them puts another buffer (not empty) in
    // its place, for the caller to fill next.
    virtual void write_buffer(std::vector<std::uint8_t>& buffer, std::size_t size) { write(buffer.data(), size); }
    // Returns once every byte written has reached its destination; throws
    // picture_stop(write_failed) when one could not. Most sinks write at once.
    virtual void finish() {}
};

class memory_source final : public byte_source {
public:
    explicit memory_source(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::uint8_t* into, std::size_t size) override;
    void seek(std::uint64_t offset) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

class memory_sink final : public byte_sink {
public:
    void write(const std::uint8_t* bytes, std::size_t size) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// An open file descriptor; the owner opens and closes it. Offsets count from
// where the descriptor stood when the source was made (standard input may
// already have been read into).
class file_source final : public byte_source {
public:
    explicit file_source(int fd);
    std::size_t read(std::uint8_t* into, std::size_t size) override;
    void seek(std::uint64_t offset) override;

private:
    int fd_;
    std::uint64_t origin_ = 0;
    std::uint64_t offset_ = 0;
};

// An input that cannot seek (a pipe, a terminal), copied to a spool file as
// far as it is read, so that a seek back reads the copy: the spool never
// holds more than the conversion has read. The owner opens and closes both.
class spooled_source final : public byte_source {
public:
    spooled_source(int input, int spool) : input_(input), spool_(spool) {}
    // Throws picture_stop(read_failed) for the input, (spool_failed) for the spool.
    std::size_t read(std::uint8_t* into, std::size_t size) override;
    void seek(std::uint64_t offset) override;

private:
    int input_;
    int spool_;
    std::uint64_t spooled_ = 0;  // bytes read from the input and copied
    std::uint64_t offset_ = 0;   // the next byte to read
};

class file_sink final : public byte_sink {
public:
    explicit file_sink(int fd) : fd_(fd) {}
    void write(const std::uint8_t* bytes, std::size_t size) override;

private:
    int fd_;
};

}  // namespace tessik
