#include "services/patch_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik {

namespace {

std::optional<std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::string(std::strerror(errno));
        written += static_cast<std::size_t>(count);
    }
    return std::nullopt;
}

// A name beside the final one that no other writer of this process takes:
// the new file's name once it is complete, until it is renamed.
std::string temporary_name(const std::string& folder, const std::string& name) {
    static std::atomic<unsigned> serial{0};
    return folder + "/." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++);
}

constexpr int attempts = 100;  // names taken by files left from other runs

// The file is written unnamed (O_TMPFILE) where the system allows it, so that
// even a killed run leaves nothing behind; it is named once it is whole.
std::optional<std::string> write_unnamed(const std::string& folder, const std::string& name,
                                         std::span<const std::uint8_t> bytes, std::string& temporary,
                                         bool& unsupported) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return std::string(std::strerror(errno));
    }
    std::optional<std::string> error = write_all(fd, bytes);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Where no file has the name yet, the whole file takes it at once.
    temporary = folder + "/" + name;
    if (!error && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(fd);
        return std::nullopt;
    }
    for (int attempt = 0; !error && attempt < attempts; ++attempt) {
        temporary = temporary_name(folder, name);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) {
            unsupported = errno == ENOENT || errno == EPERM || errno == EXDEV;
            error = std::strerror(errno);
        }
    }
    ::close(fd);
    return error;
}

// The usual way: a named new file (its mode as the umask makes it), removed
// again when writing fails.
std::optional<std::string> write_named(const std::string& folder, const std::string& name,
                                       std::span<const std::uint8_t> bytes, std::string& temporary) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < attempts; ++attempt) {
        temporary = temporary_name(folder, name);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::string(std::strerror(errno));
    std::optional<std::string> error = write_all(fd, bytes);
    if (::close(fd) != 0 && !error) error = std::strerror(errno);
    if (error) ::unlink(temporary.c_str());
    return error;
}

}  // namespace

std::optional<std::string> write_whole_file(const std::string& folder, const std::string& name,
                                            std::span<const std::uint8_t> bytes) {
    std::string temporary;
    bool unsupported = false;
    std::optional<std::string> error = write_unnamed(folder, name, bytes, temporary, unsupported);
    if (error && unsupported) error = write_named(folder, name, bytes, temporary);
    if (error) return error;
    if (temporary == folder + "/" + name) return std::nullopt;
    if (::rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        return std::string(std::strerror(reason));
    }
    return std::nullopt;
}

}  // namespace tessik
