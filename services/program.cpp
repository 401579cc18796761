#include "services/program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "services/output_file.h"

namespace tessik {

namespace {

// The date the banner has always shown beside the version.
constexpr char banner_date[] = "07.14.00";

const char* program_name = "tessik";

// Memory set aside at the start: when an allocation fails, it is given back so
// that the exception that tells of the failure can itself be allocated.
void* memory_reserve = nullptr;
constexpr std::size_t memory_reserve_size = 64 * 1024;

void release_reserve_and_fail() {
    if (memory_reserve == nullptr) {
        // Not even the reserve could be had: no exception can be thrown.
        std::fflush(nullptr);
        char message[64];
        const int size = std::snprintf(message, sizeof message, "%s: not enough memory\n", program_name);
        (void)!::write(STDERR_FILENO, message, static_cast<std::size_t>(size));
        output_file::remove_pending();
        std::_Exit(exit_failed);
    }
    std::free(memory_reserve);
    memory_reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

void hold_closed_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

}  // namespace

std::string banner(const char* name, const char* title, const char* line) {
    return std::string(name) + " - " + title + "\n" + line + "\nVersion " + program_version + "  " + banner_date +
           "\n\n";
}

void prepare_process(const char* name) {
    program_name = name;
    hold_closed_standard_descriptors();
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    memory_reserve = std::malloc(memory_reserve_size);
    std::set_new_handler(release_reserve_and_fail);
}

void complain(const char* name, const std::string& message) { std::fprintf(stderr, "%s: %s\n", name, message.c_str()); }

int run_program(const char* name, int (*body)(int, char**), int argc, char** argv) {
    prepare_process(name);
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        complain(name, "not enough memory");
        return exit_failed;
    }
}

int finish_standard_output(const char* name, int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    complain(name, std::string("cannot write to standard output: ") + std::strerror(errno));
    return exit_failed;
}

}  // namespace tessik
