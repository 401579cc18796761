// An output that appears whole or not at all: the previous file stays until
// commit(), a run that ends otherwise leaves no file behind, links lead to
// their target, and a replaced file keeps its permissions.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/output_file.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;
using temporary = output_file::temporary;

constexpr temporary both_kinds[] = {temporary::unnamed_if_possible, temporary::named};

// Lists hidden files too, so a forgotten temporary file shows up whatever its name. Subfolders are
// listed but not entered.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
}

// The text must go out in a single write. A failed ASSERT leaves only this helper; the calling
// test goes on and fails at its later checks.
void put(output_file& file, const std::string& text) {
    ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string contents(const std::string& path) {
    const bytes data = read_file(path);
    return {data.begin(), data.end()};
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, bytes(text.begin(), text.end()));
}

TEST(OutputFile, ThePreviousFileStaysUntilCommit) {
    for (const temporary kind : both_kinds) {
        temp_folder folder;
        const std::string path = folder.path("out.sci");
        write_text(path, "previous");
        ::chmod(path.c_str(), 0640);
        {
            // The inner block ends the object's life before the last checks, so they also show
            // that destroying it after a commit neither undoes the result nor leaves a file.
            output_file file(path, kind);
            ASSERT_TRUE(file.open()) << std::strerror(file.error());
            EXPECT_TRUE(file.replaces());
            put(file, "new");
            // Read through the path while the new text is already written to the descriptor, which
            // shows that the descriptor belongs to another file.
            EXPECT_EQ(contents(path), "previous");
            EXPECT_EQ(file.commit(), 0);
        }
        EXPECT_EQ(contents(path), "new");
        // 0640 was set on the old file on purpose: under the common umask of 022 a newly created
        // file would usually get 0644, so the mode must have been carried over.
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"out.sci"});
    }
}

TEST(OutputFile, AbandonedOrDroppedLeavesThePreviousFileAndNoOther) {
    for (const temporary kind : both_kinds) {
        // With false nothing but the destructor ends the output, and that must have the same
        // effect as abandon().
        for (const bool explicitly : {true, false}) {
            temp_folder folder;
            const std::string path = folder.path("out.sci");
            write_text(path, "previous");
            {
                output_file file(path, kind);
                ASSERT_TRUE(file.open());
                put(file, "half of it");
                if (explicitly) file.abandon();
            }
            EXPECT_EQ(contents(path), "previous");
            EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"out.sci"});
        }
    }
}

TEST(OutputFile, NewFileAppearsOnlyOnCommit) {
    for (const temporary kind : both_kinds) {
        temp_folder folder;
        const std::string path = folder.path("new.sci");
        output_file file(path, kind);
        ASSERT_TRUE(file.open());
        put(file, "picture");
        // Unlike a replacement, a new output has no earlier file to protect, but its name must
        // still not appear while the content is incomplete.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(file.commit(), 0);
        EXPECT_EQ(contents(path), "picture");
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"new.sci"});
    }
}

// A link stays a link; the file it leads to is replaced, or created.
TEST(OutputFile, SymbolicLinkIsReplacedAtItsTarget) {
    temp_folder folder;
    fs::create_directory(folder.path("pictures"));
    write_text(folder.path("pictures/real.sci"), "previous");
    // A relative target is resolved from the folder of the link, not from the working folder, so
    // following it wrongly would put the file elsewhere.
    fs::create_symlink("pictures/real.sci", folder.path("link.sci"));
    fs::create_symlink("link.sci", folder.path("link-to-link.sci"));
    fs::create_symlink("pictures/missing.sci", folder.path("dangling.sci"));
    // The order matters for the checks after the loop: the first two names lead to the same file,
    // so real.sci ends up with the text of the second, "link-to-link.sci".
    for (const char* name : {"link.sci", "link-to-link.sci", "dangling.sci"}) {
        output_file file(folder.path(name));
        ASSERT_TRUE(file.open()) << name;
        put(file, name);
        EXPECT_EQ(file.commit(), 0) << name;
        EXPECT_TRUE(fs::is_symlink(folder.path(name))) << name;
        EXPECT_EQ(contents(folder.path(name)), name);
    }
    EXPECT_EQ(contents(folder.path("pictures/real.sci")), "link-to-link.sci");
    EXPECT_EQ(contents(folder.path("pictures/missing.sci")), "dangling.sci");
    // The temporary file of a replacement must not be left in the target's folder either, so that
    // folder is the one listed.
    EXPECT_EQ(names_in(folder.path("pictures")), (std::set<std::string>{"real.sci", "missing.sci"}));
}

TEST(OutputFile, WhatIsNoRegularFileIsWrittenDirectly) {
    temp_folder folder;
    ASSERT_EQ(::mkfifo(folder.path("pipe").c_str(), 0600), 0);
    // The reader has to come first, since opening a pipe for writing normally waits for one.
    // O_NONBLOCK lets this open return although there is no writer yet.
    const int reader = ::open(folder.path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    for (const std::string& path : {std::string("/dev/null"), folder.path("pipe")}) {
        output_file file(path);
        ASSERT_TRUE(file.open()) << path;
        EXPECT_FALSE(file.replaces()) << path;
        put(file, "data");
        EXPECT_EQ(file.commit(), 0) << path;
    }
    char got[8] = {};
    // The four bytes of "data" wait in the pipe after the writer has closed it, because the reader
    // was open all along.
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(folder.path("pipe")));
}

TEST(OutputFile, FailuresNameTheSystemsReason) {
    temp_folder folder;
    struct failure {
        std::string path;
        int error;
    };
    // A link to itself can never be resolved, which the system reports as ELOOP.
    fs::create_symlink("loop", folder.path("loop"));
    const failure cases[] = {
        {folder.path("missing/out.sci"), ENOENT},
        {folder.path(), EISDIR},
        {folder.path("loop"), ELOOP},
    };
    for (const failure& c : cases) {
        output_file file(c.path);
        EXPECT_FALSE(file.open()) << c.path;
        EXPECT_EQ(file.error(), c.error) << c.path << ": " << std::strerror(file.error());
        // Committing after a failed open must report an error too, so a caller that checks only
        // commit() does not take the output for written.
        EXPECT_NE(file.commit(), 0);
    }
}

// A named replacement is removed by the signals that end a process; an
// unnamed one goes with the process even on SIGKILL.
TEST(OutputFile, SignalLeavesNoFileBehind) {
    struct signal_case {
        temporary kind;
        int signal_number;
    };
    const signal_case cases[] = {
        {temporary::named, SIGINT}, {temporary::named, SIGTERM}, {temporary::named, SIGHUP},
        {temporary::unnamed_if_possible, SIGKILL},
    };
    for (const signal_case& c : cases) {
        temp_folder folder;
        const std::string path = folder.path("out.sci");
        write_text(path, "previous");
        // The child sends one byte through this pipe once its output is open and half written.
        // Without that the signal could arrive before there was anything to clean up.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        // The child must leave by the signal or by _exit. Returning from here would let a second
        // process carry on with the remaining tests.
        if (child == 0) {
            // Not ignored (as under nohup), and not reset either: the cleanup
            // may already have been set up by an earlier test of this process.
            struct sigaction current {};
            ::sigaction(c.signal_number, nullptr, &current);
            if (current.sa_handler == SIG_IGN) ::signal(c.signal_number, SIG_DFL);
            output_file file(path, c.kind);
            if (!file.open()) ::_exit(1);
            (void)!::write(file.fd(), "half", 4);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            ::_exit(2);
        }
        ::close(ready[1]);
        // The parent has closed its own writing end, so if the child fails to open the output and
        // exits, this read returns 0 and the test fails instead of waiting for ever.
        char ignored;
        ASSERT_EQ(::read(ready[0], &ignored, 1), 1);
        ::close(ready[0]);
        // A named replacement stands beside out.sci and makes two entries; an unnamed one has no
        // entry in the folder, which leaves one.
        EXPECT_EQ(names_in(folder.path()).size(), c.kind == temporary::named ? 2u : 1u) << "the replacement is open";
        ::kill(child, c.signal_number);
        int status = 0;
        // Waiting comes before the folder is listed, since the cleanup runs in the child and is
        // sure to be over only when the child has ended.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child has to die of the signal itself. Cleaning up and then exiting normally would
        // hide from its parent that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << c.signal_number;
        EXPECT_EQ(contents(path), "previous");
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"out.sci"}) << c.signal_number;
    }
}

// Two replacements of one file: each commit puts one whole file in place.
TEST(OutputFile, LastCommitWins) {
    for (const temporary kind : both_kinds) {
        temp_folder folder;
        const std::string path = folder.path("out.sci");
        output_file first(path, kind), second(path, kind);
        ASSERT_TRUE(first.open() && second.open());
        put(first, "first");
        put(second, "second");
        // Committed in the reverse of the order of opening, so the expected "first" shows that the
        // later commit decides, not the later open.
        EXPECT_EQ(second.commit(), 0);
        EXPECT_EQ(first.commit(), 0);
        EXPECT_EQ(contents(path), "first");
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"out.sci"});
    }
}

}  // namespace
}  // namespace tessik::test
