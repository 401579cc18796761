/*
 * Turns a path into a descriptor the caller must close, then drains such a descriptor into a
 * vector, with one loop for files and pipes alike.
 */
#include "services/input_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/output_file.h"

namespace tessik {

opened_input open_input(const char* path) {
    opened_input input;
    const bool standard = reads_through_standard_input(path);
    input.fd = standard ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path, O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) {
        input.error = errno;
        input.open_failed = true;
        return input;
    }
    // Zeroed, so that after a failed fstat S_ISDIR is false and errno is reported, not EISDIR.
    struct stat status {};
    if (::fstat(input.fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        input.error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(input.fd);
        input.fd = -1;
    }
    return input;
}

int read_input(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t block = 64 * 1024;
    for (;;) {
        if (bytes.size() > limit) return 0;
        const std::size_t filled = bytes.size();
        // With limit 100000 and full reads, the blocks are 65536 and 34465 bytes: the size reaches
        // 100001 and the check above ends the loop.
        bytes.resize(filled + std::min(block, limit + 1 - filled));
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) {
            // Drops the unfilled tail, whose zeros would otherwise count as input.
            bytes.resize(filled);
            continue;
        }
        if (count <= 0) {
            bytes.resize(filled);
            return count < 0 ? errno : 0;
        }
        bytes.resize(filled + static_cast<std::size_t>(count));
    }
}

}  // namespace tessik
