// The one way the programs open and read their input files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessik {

struct opened_input {
    int fd = -1;             // open for reading (close-on-exec), or -1
    int error = 0;           // the system's error number when fd is -1
    bool open_failed = false;  // the open itself failed (else: what it opened cannot be read, a folder)
};

// Opens `path` for reading: "-" and the names of standard input read descriptor
// 0 (through a copy of it, which the caller closes as any other); a folder is
// refused (EISDIR). A FIFO is opened as cat opens it: the open waits for its writer.
opened_input open_input(const char* path);

// Reads `fd` to its end into `bytes`, but no more than `limit` bytes and one
// (so that the caller sees the input is larger). Returns 0, or the error number.
int read_input(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes);

}  // namespace tessik
