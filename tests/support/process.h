// Runs a program as a user would, with no controlling terminal (so a key wait
// returns at once) and a time limit.
#pragma once

#include <string>
#include <vector>

namespace tessik::test {

struct run_result {
    int status = -1;     // the exit status, or 128 + the signal that ended it
    std::string out;     // standard output
    std::string err;     // standard error
};

run_result run_program(const std::vector<std::string>& argv, const std::string& stdin_path = "/dev/null",
                       unsigned time_limit_seconds = 120);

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
