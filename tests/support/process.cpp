/*
 * Starts a program in a forked child, with its input taken from a file and its two outputs sent to
 * files in a temporary folder, then waits for it and returns its status and text. Files, unlike
 * pipes, need no reading while the program runs, so long output does not block it.
 */
#include "tests/support/process.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/hex.h"

namespace tessik::test {

temp_folder::temp_folder() {
    // mkdtemp writes the chosen name over the six X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessik-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    // Without its owner rights the folder could not be emptied. Errors are dropped because a
    // destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

run_result run_program(const std::vector<std::string>& argv, const std::string& stdin_path,
                       unsigned time_limit_seconds) {
    temp_folder capture;
    const std::string out_path = capture.path("stdout"), err_path = capture.path("stderr");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::setsid();  // no controlling terminal
        const int in = ::open(stdin_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit leaves out the exit handlers and buffered output that fork copied from the parent.
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::alarm(time_limit_seconds);  // survives exec: a hang ends in SIGALRM
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    run_result result;
    // A program ended by the time limit's SIGALRM, signal 14, gets status 142.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const bytes out = read_file(out_path), err = read_file(err_path);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

}  // namespace tessik::test
