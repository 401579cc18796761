// Times a program as whole processes: runs it RUNS times with standard input
// from /dev/null and standard output to PATH (default /dev/null), and prints
// the fastest and the median wall time in seconds, the largest peak resident
// set in KiB, and the last exit status: "min median max_rss_kib status".
// Usage: tessik-time-process RUNS [--out PATH] -- program [arguments...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct one_run {
    double seconds;
    long max_rss_kib;
    int status;
};

one_run run_once(char** argv, const char* out_path) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("Usage: tessik-time-process RUNS [--out PATH] -- program [arguments...]\n", stderr);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char* out_path = "/dev/null";
    int first = 2;
    if (std::strcmp(argv[first], "--out") == 0 && first + 1 < argc) {
        out_path = argv[first + 1];
        first += 2;
    }
    if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) return 2;

    std::vector<double> seconds;
    long max_rss_kib = 0;
    int status = 0;
    for (int i = 0; i < runs; ++i) {
        const one_run run = run_once(argv + first, out_path);
        seconds.push_back(run.seconds);
        max_rss_kib = std::max(max_rss_kib, run.max_rss_kib);
        status = run.status;
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f %.6f %ld %d\n", seconds.front(), seconds[seconds.size() / 2], max_rss_kib, status);
    return 0;
}
