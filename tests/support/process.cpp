/*
 * Runs programs in child processes for tests, and watches or stops processes through Linux's /proc
 * and wait calls. A run forks, points the child's standard streams at files in a temporary folder,
 * calls the caller's hook and replaces the child with the program; the parent waits and only then
 * reads the files back. The functions that look at a child leave its exit status uncollected, so
 * that the caller can still wait for it. Folder and processor settings are held by objects that
 * undo them when destroyed.
 */
#include "tests/support/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/hex.h"

namespace tessik::test {

temp_folder::temp_folder() {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessik-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    // A test may have taken away its own access to the folder, which would stop the removal;
    // errors are dropped because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Does not return: the alarm outlives execv and ends a program that runs too long, and a failed
// execv exits with 127. execv searches no PATH, so the first argument must be a path. A limit of 0
// sets no alarm.
void exec_program(const std::vector<std::string>& argv, unsigned time_limit_seconds) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::alarm(time_limit_seconds);
    ::execv(args[0], args.data());
    ::_exit(127);
}

run_result run_program(const std::vector<std::string>& argv, const std::string& stdin_path,
                       unsigned time_limit_seconds, const std::function<void()>& in_child) {
    temp_folder capture;
    // Files, unlike pipes, cannot fill up and block a child while the parent only waits.
    const std::string out_path = capture.path("stdout"), err_path = capture.path("stderr");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::setsid();  // no controlling terminal
        const int in = ::open(stdin_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Runs after the redirection, so what it writes is captured too, and before the program
        // starts.
        if (in_child) in_child();
        exec_program(argv, time_limit_seconds);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    run_result result;
    // An exit code passes through; a signal adds 128, so a program ended by SIGALRM (14) gives
    // 142.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const bytes out = read_file(out_path), err = read_file(err_path);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

bool wait_until_blocked_in(pid_t process, long number) {
    const std::string path = "/proc/" + std::to_string(process) + "/syscall";
    // The blank keeps call 1 from matching a line that starts with 10.
    const std::string blocked = std::to_string(number) + " ";
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream file(path);
        std::string line;
        if (!std::getline(file, line)) return false;  // ended
        if (line.starts_with(blocked)) {
            // Still there on a second look: blocked in it, not passing through.
            std::ifstream again(path);
            if (std::getline(again, line) && line.starts_with(blocked)) return true;
        }
        // With WNOHANG, si_pid stays 0 while the child runs; WNOWAIT leaves an ended child for the
        // caller to collect.
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(process), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::string> open_files(pid_t process) {
    std::vector<std::string> names;
    std::error_code error;
    const std::string folder = "/proc/" + std::to_string(process) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // A descriptor may close between the listing and this read; it is then left out.
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error) names.push_back(target.string());
    }
    return names;
}

one_processor::one_processor() {
    if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    held_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

one_processor::~one_processor() {
    if (held_) ::sched_setaffinity(0, sizeof saved_, &saved_);
}

void run_only_when_idle() {
    // SCHED_IDLE accepts no priority but 0.
    const sched_param none{};
    ::sched_setscheduler(0, SCHED_IDLE, &none);
}

bool stop_child(pid_t process) {
    ::kill(process, SIGSTOP);
    siginfo_t state{};
    // Waits for a stop or an end, whichever comes, and only looks, since an end must stay
    // collectable.
    if (::waitid(P_PID, static_cast<id_t>(process), &state, WEXITED | WSTOPPED | WNOWAIT) != 0) return false;
    if (state.si_code != CLD_STOPPED) return false;  // ended: left for the caller to collect
    int status = 0;
    ::waitpid(process, &status, WUNTRACED);  // the stop, collected
    return true;
}

}  // namespace tessik::test
