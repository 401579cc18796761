// tessik-game under the faults a process meets: a file size limit, a reader of
// the table that goes away, signals while patch files replace older ones.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/corpus.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

const std::string binary = TESSIK_GAME_BINARY;
// A game of many pictures, some of them patch files of more than a few KiB.
const char* const big_game = "g004";

// Files in `folder` a finished or interrupted run must not leave: hidden
// temporaries of the writer (.pic.NNN..., .view.NNN...), anything not named
// pic.NNN, view.NNN or descriptions.txt.
std::vector<std::string> strays(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        const bool patch = (name.size() == 7 && name.starts_with("pic.")) || (name.size() == 8 && name.starts_with("view."));
        if (!patch && name != "descriptions.txt" && name != "report") found.push_back(name);
    }
    return found;
}

int status_of(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// With a file size limit, the patch files over it are rows that say so; the
// run ends with status 1, not killed by SIGXFSZ, and leaves no temporary.
TEST(GameFaults, FileSizeLimitIsAWriteError) {
    TESSIK_NEED_GAMES();
    temp_folder out;
    const std::string into = out.path("out");
    // The literal translation's patch files: several over the limit.
    const run_result result = run_program({"/usr/bin/prlimit", "--fsize=4096", binary, "--literal", "--jobs", "2",
                                           game_folder(big_game), into});
    ASSERT_NE(result.status, 127) << "prlimit could not run the program: " << result.err;
    EXPECT_EQ(result.status, 1) << result.err;
    const std::size_t too_large = result.out.find(": File too large");
    ASSERT_NE(too_large, std::string::npos) << "no patch file went over the limit, so it was not tried:\n" << result.out;
    EXPECT_NE(result.out.find("converted"), std::string::npos) << "the small patch files are still written";
    EXPECT_EQ(strays(into), std::vector<std::string>{});
}

// The table's reader gone before the table is written (`| head -2` once the
// report takes its time): the report is written all the same, the failure to
// write the table is told, and the status is 1, not a death by SIGPIPE.
TEST(GameFaults, TableReaderGoneStillWritesTheReport) {
    TESSIK_NEED_GAMES();
    temp_folder out;
    const std::string into = out.path("out");
    int table[2], messages[2];
    ASSERT_EQ(::pipe(table), 0);
    ASSERT_EQ(::pipe(messages), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(table[1], 1);
        ::dup2(messages[1], 2);
        for (const int fd : {table[0], table[1], messages[0], messages[1]}) ::close(fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::alarm(120);
        ::execl(binary.c_str(), binary.c_str(), "--report", "--jobs", "2", game_folder("g002").c_str(), into.c_str(),
                nullptr);
        ::_exit(127);
    }
    // The reader goes away at once: whatever the program writes to the table meets a pipe without one.
    ::close(table[0]);
    ::close(table[1]);
    ::close(messages[1]);
    std::string err;
    char block[4096];
    for (ssize_t count; (count = ::read(messages[0], block, sizeof block)) > 0;) err.append(block, static_cast<std::size_t>(count));
    ::close(messages[0]);
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    EXPECT_EQ(status_of(wait_status), 1) << err;
    EXPECT_NE(err.find("tessik-game: cannot write the table: Broken pipe"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(into + "/report/index.html"));
    EXPECT_TRUE(fs::exists(into + "/pic.001"));
}

// Runs interrupted by SIGINT, SIGTERM and SIGHUP while patch files replace
// older ones leave no temporary beside them. A run counts when the signal
// landed while it was replacing: some patch files new, others still old.
TEST(GameFaults, SignalsDuringReplacementLeaveNoTemporary) {
    TESSIK_NEED_GAMES();
    temp_folder out;
    const std::string into = out.path("out");
    const std::string game = game_folder(big_game);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_program({binary, "--jobs", "2", game, into}).status, 0);
    const auto whole_run = std::chrono::steady_clock::now() - start;
    std::vector<std::string> patches;
    for (const auto& entry : fs::directory_iterator(into)) patches.push_back(entry.path());
    ASSERT_GT(patches.size(), 50u);

    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::mt19937 random(12345);
    const auto longest_delay = std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count() + 1000;
    std::uniform_int_distribution<long> delay_us(0, longest_delay);
    constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
    constexpr int wanted_landings = 30, most_runs = 3000;
    int landed = 0, runs = 0;
    for (; landed < wanted_landings && runs < most_runs; ++runs) {
        for (const std::string& patch : patches) fs::last_write_time(patch, old_time);
        const int signal_number = signals[runs % std::size(signals)];
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            for (const int s : signals) ::signal(s, SIG_DFL);
            ::execl(binary.c_str(), binary.c_str(), "--jobs", "2", game.c_str(), into.c_str(), nullptr);
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, signal_number);
        int wait_status = 0;
        ::waitpid(child, &wait_status, 0);
        ASSERT_EQ(strays(into), std::vector<std::string>{}) << "after a run ended by signal " << signal_number;
        if (!WIFSIGNALED(wait_status)) continue;
        std::size_t replaced = 0;
        for (const std::string& patch : patches) replaced += fs::last_write_time(patch) > old_time;
        landed += replaced > 0 && replaced < patches.size();
    }
    if (landed < wanted_landings)
        FAIL() << "only " << landed << " of " << runs << " signals landed while patch files were replaced";
}

}  // namespace
}  // namespace tessik::test
