#include "services/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik {

namespace {

// Named replacements not yet committed, removed by the handler of the signals
// below; a fixed table, since a signal handler may not allocate.
struct pending_name {
    std::atomic<bool> taken{false};  // by a thread filling it or holding it
    std::atomic<bool> used{false};   // filled: the handler removes the name
    int folder = 0;  // all zero, so that the table takes no page until it is used
    char name[NAME_MAX + 1] = {};
};
// Room for every thread of tessik-game (at most 1024 jobs) and the main thread's own.
pending_name pending[1024 + 16];

// The signals that end a process by default and can be caught.
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU};

// The last steps of replacements under way on other threads (each in a
// signals_held section), and whether a signal now ends the process: a section
// that starts then steps back, and the handler waits for those under way to
// end, so that no name is made after the handler has removed the pending ones.
std::atomic<int> sections_under_way{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void remove_pending_and_die(int signal_number) {
    ending.store(true);
    while (sections_under_way.load() != 0) {
    }
    output_file::remove_pending();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered, with the default action, when the handler returns
}

// Installs the handler over every signal still at its default action (one the
// caller ignores, as a shell does for a background job, stays ignored).
void install_cleanup() {
    for (const int signal_number : cleanup_signals) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = remove_pending_and_die;
        ::sigemptyset(&cleanup.sa_mask);
        cleanup.sa_flags = SA_RESTART;
        ::sigaction(signal_number, &cleanup, nullptr);
    }
}

void install_cleanup_once() {
    static std::once_flag installed;
    std::call_once(installed, install_cleanup);
}

// Keeps the cleanup signals out while names are created, renamed or dropped,
// so that a signal finds every name either pending or gone. In a process of
// several threads another thread may take the signal: its handler then waits
// for the section to end, and a section that starts once it has come steps
// back (stopping() is true).
class signals_held {
public:
    signals_held() {
        install_cleanup_once();
        sigset_t held;
        ::sigemptyset(&held);
        for (const int signal_number : cleanup_signals) ::sigaddset(&held, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
        ++sections_under_way;
    }
    ~signals_held() {
        --sections_under_way;
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    bool stopping() const { return ending.load(); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t saved_;
};

bool add_pending(int folder, const std::string& name) {
    // An entry is taken by one thread alone, then filled, then shown to the handler.
    for (pending_name& entry : pending) {
        bool free = false;
        if (!entry.taken.compare_exchange_strong(free, true)) continue;
        entry.folder = folder;
        std::memcpy(entry.name, name.c_str(), name.size() + 1);
        entry.used.store(true);
        return true;
    }
    return false;
}

void drop_pending(int folder, const std::string& name) {
    for (pending_name& entry : pending)
        if (entry.used.load() && entry.folder == folder && name == entry.name) {
            entry.used.store(false);
            entry.taken.store(false);
        }
}

// A hidden name beside `name` that no file has yet (checked by the caller's O_EXCL or link).
std::string temporary_name(const std::string& name) {
    thread_local std::mt19937 random(static_cast<unsigned>(::getpid()) ^ std::random_device{}());
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string result(1, '.');
    result.append(name, 0, NAME_MAX - 16);
    result += '.';
    for (int i = 0; i < 8; ++i) result += letters[random() % (sizeof letters - 1)];
    return result;
}

// Follows the symbolic links the path's last part goes through, to the file
// they name (which may not exist yet). Returns false on a loop.
bool resolve_links(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
        if (size < 0) return true;
        const std::string link(target, static_cast<std::size_t>(size));
        const std::size_t slash = path.rfind('/');
        path = link.front() == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return false;
}

// Whether a file may be renamed over `previous` in the folder: in a sticky
// folder (as /tmp), only by the owner of the file or of the folder (or root),
// though others may write the file itself.
bool may_rename_over(int folder, const struct stat& previous) {
    struct stat info {};
    const uid_t user = ::geteuid();
    return ::fstat(folder, &info) != 0 || (info.st_mode & S_ISVTX) == 0 || user == 0 || previous.st_uid == user ||
           info.st_uid == user;
}

bool can_link_unnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

void output_file::remove_pending() {
    for (pending_name& entry : pending)
        if (entry.used.load()) ::unlinkat(entry.folder, entry.name, 0);
}

output_file::output_file(const std::string& path, temporary kind, links rule) : links_(rule) {
    struct stat info {};
    std::string target = path;
    // With links::replace whatever stands there but a folder is replaced: open_replacement
    // looks at it once (a folder is refused there).
    const bool found = rule == links::follow && ::stat(path.c_str(), &info) == 0;
    if ((found && !S_ISREG(info.st_mode)) || path.empty() || path.back() == '/') {
        // A device, a FIFO, a folder (which the open refuses): written as it is.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) error_ = errno;
        return;
    }
    if (rule == links::follow && !resolve_links(target)) {
        error_ = ELOOP;
        return;
    }
    open_replacement(target, kind);
}

output_file output_file::direct(int fd) {
    output_file file;
    file.fd_ = fd;
    file.kind_ = held::borrowed;
    return file;
}

output_file::output_file(output_file&& other) noexcept
    : fd_(other.fd_), error_(other.error_), kind_(other.kind_), links_(other.links_), folder_(other.folder_),
      name_(std::move(other.name_)), temporary_(std::move(other.temporary_)), standing_(other.standing_) {
    other.fd_ = -1;
    other.folder_ = -1;
}

output_file::~output_file() {
    abandon();
    if (folder_ >= 0) ::close(folder_);
}

void output_file::open_replacement(const std::string& target, temporary kind) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        error_ = errno;
        return;
    }
    struct stat previous {};
    // With links::replace only a regular file is replaced as a file (its mode kept); a link, a
    // FIFO or a device standing there is renamed over, as if the name were free.
    const bool standing = ::fstatat(folder_, name_.c_str(), &previous, links_ == links::replace ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    standing_ = standing;
    if (standing && S_ISDIR(previous.st_mode)) {
        error_ = EISDIR;
        return;
    }
    const bool replacing = standing && (links_ == links::follow || S_ISREG(previous.st_mode));
    // A file the user may not write stays refused, as it would be when written in place.
    if (replacing && ::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
        error_ = errno;
        return;
    }
    if (replacing && !may_rename_over(folder_, previous)) {
        open_in_place();
        return;
    }

    if (kind == temporary::unnamed_if_possible && can_link_unnamed()) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) kind_ = held::unnamed;
    }
    if (fd_ < 0) {
        install_cleanup_once();
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const signals_held held;
            if (held.stopping()) {
                error_ = EINTR;
                return;
            }
            temporary_ = temporary_name(name_);
            fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            error_ = fd_ < 0 ? errno : 0;
            if (fd_ >= 0 && !add_pending(folder_, temporary_)) {
                // More replacements open than the table holds: this one could outlive a signal.
                ::unlinkat(folder_, temporary_.c_str(), 0);
                ::close(fd_);
                fd_ = -1;
                error_ = EMFILE;
                return;
            }
            if (fd_ < 0 && error_ != EEXIST) break;
        }
        if (fd_ >= 0) kind_ = held::named;
    }
    if (fd_ < 0) {
        // A folder the user cannot write, holding a file the user can: written in place.
        if (replacing && (error_ == EACCES || error_ == EPERM)) open_in_place();
        return;
    }
    error_ = 0;
    if (replacing) {
        // Owner first: a change of owner clears the set-user-ID bits the mode may restore.
        if (previous.st_uid != ::geteuid() || previous.st_gid != ::getegid())
            (void)::fchown(fd_, previous.st_uid, previous.st_gid);  // allowed to root, or to a group of one's own
        (void)::fchmod(fd_, previous.st_mode & 07777);
    }
}

void output_file::open_in_place() {
    fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    error_ = fd_ < 0 ? errno : 0;
    kind_ = held::direct;
}

// Gives the unnamed file the target's name: linked straight to it when it is
// free, else linked under a temporary name and renamed over it. Where a file
// stood when the replacement was opened, the straight link is not tried: it
// would fail (one system call less for each file replaced); where one has
// come or gone since, the one way or the other still ends in the rename.
int output_file::link_unnamed() {
    const std::string source = descriptor_path(fd_);
    const signals_held held;
    if (held.stopping()) return EINTR;
    if (!standing_) {
        if (::linkat(AT_FDCWD, source.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporary_name(name_);
        if (::linkat(AT_FDCWD, source.c_str(), folder_, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) == 0) return 0;
        const int error = errno;
        ::unlinkat(folder_, temporary.c_str(), 0);
        return error;
    }
    return EEXIST;
}

int output_file::commit() {
    if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
    if (kind_ == held::borrowed) {
        fd_ = -1;
        return 0;
    }
    int error = kind_ == held::unnamed ? link_unnamed() : 0;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (kind_ == held::named) {
        const signals_held held;
        if (error == 0 && held.stopping()) error = EINTR;
        if (error == 0 && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) error = errno;
        if (error != 0) ::unlinkat(folder_, temporary_.c_str(), 0);
        drop_pending(folder_, temporary_);
    }
    return error;
}

void output_file::abandon() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (kind_ == held::borrowed) return;
    ::close(fd);
    if (kind_ == held::named) {
        const signals_held held;
        ::unlinkat(folder_, temporary_.c_str(), 0);
        drop_pending(folder_, temporary_);
    }
}

namespace {

constexpr char standard_stream[] = "-";

// Whether `path` names the file the descriptor `fd` is open on.
bool names_descriptor(const char* path, int fd) {
    struct stat named {}, open {};
    return ::stat(path, &named) == 0 && ::fstat(fd, &open) == 0 && same_file(named, open);
}

// Whether `path` is one of the names of the descriptor `fd`, or a path to what
// it is open on when that is no regular file (a pipe, a terminal, a socket).
bool goes_through_descriptor(const char* path, int fd, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::strcmp(path, name) == 0) return true;
    struct stat open {};
    return names_descriptor(path, fd) && ::fstat(fd, &open) == 0 && !S_ISREG(open.st_mode);
}

}  // namespace

namespace {

// Writes all of `bytes` to `fd`; 0 or the error number.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// A new file where none stands, never through a link; removed again when it cannot be written whole.
std::optional<std::string> create_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::string(std::strerror(errno));
    int error = write_all(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return std::nullopt;
    ::unlink(path.c_str());
    return std::string(std::strerror(error));
}

}  // namespace

std::optional<std::string> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                            replacing how) {
    if (how == replacing::creating) return create_whole_file(path, bytes);
    output_file out(path, output_file::temporary::unnamed_if_possible, output_file::links::replace);
    if (!out.open()) return std::string(std::strerror(out.error()));
    if (const int error = out.write_all(bytes)) {
        out.abandon();
        return std::string(std::strerror(error));
    }
    if (const int error = out.commit()) return std::string(std::strerror(error));
    return std::nullopt;
}

int output_file::write_all(std::span<const std::uint8_t> bytes) { return tessik::write_all(fd_, bytes); }

std::optional<std::string> write_report_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    return write_whole_file(path, bytes, replacing::creating);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool same_file(const char* a, const char* b) {
    struct stat first {}, second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && same_file(first, second);
}

bool names_standard_output(const char* path) {
    return std::strcmp(path, standard_stream) == 0 || names_descriptor(path, STDOUT_FILENO);
}

bool writes_through_standard_output(const char* path) {
    return goes_through_descriptor(path, STDOUT_FILENO, {standard_stream, "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"});
}

bool reads_through_standard_input(const char* path) {
    return goes_through_descriptor(path, STDIN_FILENO, {standard_stream, "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"});
}

bool standard_error_joins_standard_output() {
    struct stat out {}, err {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 && same_file(out, err) &&
           !S_ISCHR(out.st_mode);
}

}  // namespace tessik
