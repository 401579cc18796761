// Runs a program as a user would, with no controlling terminal (so a key wait
// returns at once) and a time limit.
#pragma once

#include <functional>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessik::test {

struct run_result {
    int status = -1;     // the exit status, or 128 + the signal that ended it
    std::string out;     // standard output
    std::string err;     // standard error
};

// `in_child`, when given, runs in the new process just before the program is
// started (to set limits, say); it may end the process with a status of its own.
run_result run_program(const std::vector<std::string>& argv, const std::string& stdin_path = "/dev/null",
                       unsigned time_limit_seconds = 120, const std::function<void()>& in_child = {});

// In a child process: starts `argv` (its program first) with an alarm of
// `time_limit_seconds`, which survives the exec so that a hang ends in SIGALRM;
// ends the child with status 127 when the program cannot be started.
[[noreturn]] void exec_program(const std::vector<std::string>& argv, unsigned time_limit_seconds);

// Waits until `process` is blocked in the system call `number` (SYS_read, say),
// as /proc tells; false when it ends first or a minute passes.
bool wait_until_blocked_in(pid_t process, long number);

// The files `process` has open, by the names /proc gives them ("... (deleted)"
// for an unnamed or removed one).
std::vector<std::string> open_files(pid_t process);

// While it lives, this process runs on the one processor it was on. A process
// it starts meanwhile that calls run_only_when_idle() runs there too, at idle
// priority: it makes progress only while this process waits, and stops making
// it the moment this one wakes, however busy the machine. A test can so stop
// such a process where it chose, not where a race left it.
class one_processor {
public:
    one_processor();
    ~one_processor();
    one_processor(const one_processor&) = delete;
    one_processor& operator=(const one_processor&) = delete;

private:
    cpu_set_t saved_{};
    bool held_ = false;
};
void run_only_when_idle();

// Stops `process` (a child of this one) with SIGSTOP: true once it is stopped,
// false when it ended first.
bool stop_child(pid_t process);

// A fresh empty folder under the system's temporary folder, removed with the object.
class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    std::string path(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tessik::test
