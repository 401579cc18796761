#include "app/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "app/console.h"
#include "app/convert_picture.h"
#include "streams/background_sink.h"
#include "translate/exact.h"

namespace tessik {

namespace {

constexpr char banner[] =
    "tessik - AGI to SCI picture converter\n"
    "Converts one AGI picture resource into an SCI picture resource.\n"
    "Version 0.9  07.14.00\n"
    "\n";
constexpr char usage[] = "Usage: tessik agipic scipic\n";
constexpr char exact_option[] = "--exact";
// The exact conversion holds the whole picture and draws it command by
// command; an AGI picture resource holds at most 64 KiB.
constexpr std::size_t exact_input_limit = 64 * 1024;
constexpr char done[] = "Done.\n";

// New messages: one line each on standard error.
void complain(const char* format, const char* path, const char* detail) {
    std::fprintf(stderr, "tessik: ");
    std::fprintf(stderr, format, path, detail);
    std::fputc('\n', stderr);
}

// Closes a descriptor at the end of its scope.
class file_descriptor {
public:
    explicit file_descriptor(int fd = -1) : fd_(fd) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports whether the close succeeded.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

struct paths {
    const char* input;
    const char* output;
};

enum class conversion { by_command, exact };

// Copies an input that cannot be sought (a pipe) into an unnamed temporary
// file, so line runs can read their points twice without holding them in memory.
int spool_unseekable(int input, const char* path) {
    std::FILE* spool = std::tmpfile();
    if (spool == nullptr) {
        complain("cannot buffer input '%s': %s", path, std::strerror(errno));
        return -1;
    }
    const int copy = ::dup(fileno(spool));
    std::fclose(spool);
    file_descriptor keep(copy);
    if (copy < 0) {
        complain("cannot buffer input '%s': %s", path, std::strerror(errno));
        return -1;
    }
    try {
        file_source from(input);
        file_sink to(copy);
        std::uint8_t block[64 * 1024];
        while (const std::size_t count = from.read(block, sizeof block)) to.write(block, count);
    } catch (const picture_stop& stop) {
        const char* what = stop.kind() == stop_kind::read_failed ? "cannot read input '%s': %s"
                                                                  : "cannot buffer input '%s': %s";
        complain(what, path, std::strerror(stop.error_number()));
        return -1;
    }
    if (::lseek(copy, 0, SEEK_SET) != 0) {
        complain("cannot buffer input '%s': %s", path, std::strerror(errno));
        return -1;
    }
    return keep.release();
}

// Opens the input for reading, refusing what would go wrong later: a folder,
// or the very file the output would empty.
int open_input(const paths& names) {
    // Without O_NONBLOCK, opening a pipe (as /dev/stdin) whose writer has
    // already finished would wait for another writer for ever.
    file_descriptor input(::open(names.input, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (input.get() < 0) {
        complain("cannot open input '%s': %s", names.input, std::strerror(errno));
        return -1;
    }
    ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) & ~O_NONBLOCK);
    struct stat in {}, out {};
    if (::fstat(input.get(), &in) != 0 || S_ISDIR(in.st_mode)) {
        complain("cannot read input '%s': %s", names.input, std::strerror(S_ISDIR(in.st_mode) ? EISDIR : errno));
        return -1;
    }
    if (::stat(names.output, &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
        complain("input '%s' and output '%s' are the same file", names.input, names.output);
        return -1;
    }
    if (::lseek(input.get(), 0, SEEK_CUR) < 0) {
        const int spooled = spool_unseekable(input.get(), names.input);
        input.reset(spooled);
        if (spooled < 0) return -1;
    }
    return input.release();
}

void report_stop(const picture_stop& stop, const paths& names) {
    char offset[32];
    switch (stop.kind()) {
    case stop_kind::unknown_code:
        std::printf("Unknown picture code 0x%02X!", stop.code());
        std::fflush(stdout);
        wait_for_key();
        return;
    case stop_kind::cut_short:
        std::snprintf(offset, sizeof offset, "%llu", static_cast<unsigned long long>(stop.offset()));
        complain("picture data cut short: input '%s' ends at byte offset %s, inside a command",
                 names.input, offset);
        return;
    case stop_kind::read_failed:
        complain("cannot read input '%s': %s", names.input, std::strerror(stop.error_number()));
        return;
    case stop_kind::write_failed:
        complain("cannot write output '%s': %s", names.output, std::strerror(stop.error_number()));
        return;
    case stop_kind::too_large:
        std::snprintf(offset, sizeof offset, "%llu", static_cast<unsigned long long>(stop.offset()));
        complain("input '%s' is too large for --exact: more than %s bytes", names.input, offset);
        return;
    }
}

// Reads the whole input for the exact conversion.
std::vector<std::uint8_t> read_whole(byte_source& source) {
    std::vector<std::uint8_t> picture(exact_input_limit + 1);
    std::size_t filled = 0;
    while (filled < picture.size()) {
        const std::size_t count = source.read(picture.data() + filled, picture.size() - filled);
        if (count == 0) break;
        filled += count;
    }
    if (filled > exact_input_limit) throw picture_stop(stop_kind::too_large, exact_input_limit, 0);
    picture.resize(filled);
    return picture;
}

void convert(pic_reader& in, pic_writer& out, byte_source& source, conversion how) {
    if (how == conversion::exact) {
        convert_picture_exact(read_whole(source), out);
        return;
    }
    conversion_state state;
    out.put_start();
    convert_picture(in, out, state);
}

int convert_files(const paths& names, conversion how) {
    file_descriptor input(open_input(names));
    if (input.get() < 0) return exit_failed;
    struct stat info {};
    if (how == conversion::exact && ::fstat(input.get(), &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) > exact_input_limit) {
        report_stop(picture_stop(stop_kind::too_large, exact_input_limit, 0), names);
        return exit_failed;
    }
    file_descriptor output(::open(names.output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (output.get() < 0) {
        complain("cannot create output '%s': %s", names.output, std::strerror(errno));
        return exit_failed;
    }

    file_source source(input.get());
    background_file_sink sink(output.get());
    pic_reader in(source);
    pic_writer out(sink);
    try {
        try {
            convert(in, out, source, how);
            out.flush();
        } catch (const picture_stop& stop) {
            // Keep what was written before the stop, then report it.
            if (stop.kind() != stop_kind::write_failed) out.flush();
            throw;
        }
    } catch (const picture_stop& stop) {
        output.close();
        report_stop(stop, names);
        return exit_failed;
    }
    if (!output.close()) {
        complain("cannot write output '%s': %s", names.output, std::strerror(errno));
        return exit_failed;
    }
    std::fputs(done, stdout);
    return exit_converted;
}

bool asks_for_help(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0;
}

}  // namespace

int run_tessik(int argc, char** argv) {
    std::fputs(banner, stdout);
    if (argc == 2 && asks_for_help(argv[1])) {
        std::fputs(usage, stdout);
        return exit_converted;
    }
    if (argc < 3) {
        std::fputs(usage, stdout);
        return exit_usage;
    }
    // The last two arguments are the paths; before them only --exact counts.
    conversion how = conversion::by_command;
    for (int i = 1; i < argc - 2; ++i)
        if (std::strcmp(argv[i], exact_option) == 0) how = conversion::exact;
    return convert_files({argv[argc - 2], argv[argc - 1]}, how);
}

}  // namespace tessik
