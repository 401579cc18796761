// tessik in shells, scripts and pipes, as users run it: shell patterns,
// standard input and output, named pipes whose writer comes late, signals in
// the middle of a large picture, two runs on one output, and little memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <pthread.h>
#include <pwd.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "translate/convert_picture.h"
#include "streams/codes.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"
#include "translate/exact.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

// The exact conversion of a picture that converts whole.
bytes exact_conversion(const bytes& picture) {
    const conversion_result result = convert_exact_in_memory(picture);
    EXPECT_FALSE(result.stop) << "the exact conversion stopped";
    return result.output;
}

// A large picture: one line run whose points go on for `megabytes`, so its
// output (three times as large) is written by several writes.
bytes line_run_picture(std::size_t megabytes, std::uint8_t seed) {
    bytes picture = from_hex("F6 0A 14");
    for (std::size_t i = 0; picture.size() < megabytes << 20; ++i) {
        picture.push_back(static_cast<std::uint8_t>((i * 7 + seed) % first_code));
        picture.push_back(static_cast<std::uint8_t>(i * 13 + seed));
    }
    return picture;
}

// The folder a user converts in: three pictures, and an earlier output.
class Shell : public testing::Test {
protected:
    Shell() {
        for (const char* name : {"001.agp", "002.agp", "003.agp"}) pictures[name] = read_file(example_picture(picture_for(name)));
        for (const auto& [name, picture] : pictures) write_file(folder.path(name), picture);
        write_file(folder.path("out.sci"), previous);
        expected["old"] = previous;
        expected["001"] = convert_in_memory(pictures["001.agp"]).output;
        expected["001 exact"] = exact_conversion(pictures["001.agp"]);
        expected["start"] = concat({bytes(std::begin(sci::header), std::end(sci::header)),
                                    bytes(std::begin(sci::prologue), std::end(sci::prologue))});
    }
    static const char* picture_for(const std::string& name) {
        return name == "001.agp" ? "typical.agp" : name == "002.agp" ? "textured.agp" : "junk-after-end.agp";
    }

    // Runs a shell command line in the folder, with $T the program.
    run_result sh(const std::string& command, unsigned time_limit = 60) {
        return run_program({"/bin/sh", "-c", "cd '" + folder.path() + "' || exit 126\nT='" TESSIK_BINARY "'\n" + command},
                           "/dev/null", time_limit);
    }
    // The names in the folder.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.path())) found.insert(entry.path().filename().string());
        return found;
    }
    // The pictures are never written; the folder holds them, out.sci and `more`, nothing else.
    void expect_only(const std::set<std::string>& more, const std::string& context) {
        for (const auto& [name, picture] : pictures)
            EXPECT_EQ(read_file(folder.path(name)), picture) << context << ": " << name << " was written";
        std::set<std::string> wanted{"001.agp", "002.agp", "003.agp", "out.sci"};
        wanted.insert(more.begin(), more.end());
        EXPECT_EQ(names(), wanted) << context;
    }

    temp_folder folder;
    const bytes previous = from_hex("81 00 F0 05 FF");  // a good earlier conversion
    std::map<std::string, bytes> pictures;
    std::map<std::string, bytes> expected;
};

struct argument_case {
    const char* command;
    int status;
    std::map<std::string, std::string> files;  // name: what it holds (a key of `expected`)
    const char* message;                         // a part of standard error ("" for none expected)
};

TEST_F(Shell, ArgumentLists) {
    const argument_case cases[] = {
        // A pattern that matched several pictures never converts one into another.
        {"$T *.agp", 2, {{"out.sci", "old"}}, "3 paths given"},
        {"$T 002.agp 001.agp out.sci", 2, {{"out.sci", "old"}}, "3 paths given"},
        {"$T --exact *.agp", 2, {{"out.sci", "old"}}, "3 paths given"},
        {"$T", 2, {{"out.sci", "old"}}, ""},
        {"$T out.sci", 2, {{"out.sci", "old"}}, ""},
        // Options go before the paths, and a path is no option.
        {"$T 001.agp out.sci --exact", 2, {{"out.sci", "old"}}, "option '--exact' after the paths"},
        {"$T 001.agp --exact", 2, {{"out.sci", "old"}}, "option '--exact' after the paths"},
        {"$T --exact 001.agp", 2, {{"out.sci", "old"}}, ""},
        {"$T 001.agp out.sci", 0, {{"out.sci", "001"}}, ""},
        {"$T --exact 001.agp out.sci", 0, {{"out.sci", "001 exact"}}, ""},
        {"$T --exat 001.agp out.sci", 0, {{"out.sci", "001"}}, "unknown option '--exat' ignored"},
        {"$T -- 001.agp out.sci", 0, {{"out.sci", "001"}}, ""},
        {"$T --help *.agp", 0, {{"out.sci", "old"}}, ""},
        // Standard input and output, by "-" and by their names.
        {"$T - out.sci < 001.agp", 0, {{"out.sci", "001"}}, ""},
        {"cat 001.agp | $T - out.sci", 0, {{"out.sci", "001"}}, ""},
        {"cat 001.agp | $T /dev/stdin out.sci", 0, {{"out.sci", "001"}}, ""},
        // From a pipe whose writer has written all and gone before the run starts.
        {"mkfifo p && { cat 001.agp > p & exec 3< p; wait $!; $T /dev/stdin out.sci <&3; s=$?; rm p; exit $s; }", 0,
         {{"out.sci", "001"}}, ""},
        {"$T 001.agp - > piped.sci", 0, {{"out.sci", "old"}, {"piped.sci", "001"}}, "Done."},
        {"$T 001.agp /dev/stdout > piped.sci", 0, {{"out.sci", "old"}, {"piped.sci", "001"}}, "Done."},
        {"$T --exact 001.agp - | cat > piped.sci", 0, {{"out.sci", "old"}, {"piped.sci", "001 exact"}}, "Done."},
        {"$T - - < 001.agp > piped.sci", 0, {{"out.sci", "old"}, {"piped.sci", "001"}}, "Done."},
        {"$T 001.agp out.sci > out.sci", 0, {{"out.sci", "001"}}, "Done."},
        // A terminal as the picture's standard output: refused, for the picture would garble it.
        {"script -qec \"$T 001.agp -\" /dev/null >&2", 1, {{"out.sci", "old"}},
         "tessik: standard output is a terminal, which a picture would garble"},
        // Standard error joined to the picture's standard output: the texts would be mixed into it.
        {"texts=$($T 001.agp - 2>&1); s=$?; printf '%s' \"$texts\" | tail -n 1 >&2; exit $s", 1, {{"out.sci", "old"}},
         "tessik: standard error goes where the picture goes (2>&1?)"},
        {"$T 001.agp - > /dev/null 2>&1", 0, {{"out.sci", "old"}}, ""},
        // Standard output appended to the output itself: the output is replaced, not appended to.
        {"$T 001.agp out.sci >> out.sci", 0, {{"out.sci", "001"}}, "Done."},
        // Failures that leave the earlier output as it was.
        {"$T missing.agp out.sci", 1, {{"out.sci", "old"}}, "cannot open input 'missing.agp'"},
        // A name with a line break or a terminal's escape: the message stays one line, quoted as a shell reads it.
        {"$T \"$(printf 'new\\nline\\033[2J.agp')\" out.sci", 1, {{"out.sci", "old"}},
         "tessik: cannot open input 'new'$'\\n''line'$'\\x1B''[2J.agp': No such file or directory\n"},
        {"$T out.sci out.sci", 1, {{"out.sci", "old"}}, "are the same file"},
        {"$T 001.agp 001.agp", 1, {{"out.sci", "old"}}, "are the same file"},
        {"$T - out.sci < out.sci", 1, {{"out.sci", "old"}}, "are the same file"},
        {"mkfifo both && $T both both; s=$?; rm both; exit $s", 1, {{"out.sci", "old"}}, "are the same file"},
        {"cat 001.agp | TMPDIR=missing $T - out.sci", 1, {{"out.sci", "old"}}, "cannot buffer input '-': No such file"},
        {"$T 001.agp out.sci/", 1, {{"out.sci", "old"}}, "cannot create output 'out.sci/'"},
        {"(ulimit -f 1; exec $T 001.agp out.sci)", 1, {{"out.sci", "old"}}, "cannot write output 'out.sci': File too large"},
        // The picture is converted, but the texts cannot be written.
        {"$T 001.agp out.sci > /dev/full", 1, {{"out.sci", "001"}}, "cannot write to standard output"},
        // Closed standard descriptors: no text is written into the picture.
        {"$T 001.agp out.sci >&- 2>&-", 1, {{"out.sci", "001"}}, ""},
        {"$T - out.sci <&-", 1, {{"out.sci", "start"}}, "cannot read input '-': Bad file descriptor"},
    };
    for (const argument_case& c : cases) {
        write_file(folder.path("out.sci"), previous);
        fs::remove(folder.path("piped.sci"));
        const run_result run = sh(c.command);
        EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.out << run.err;
        if (*c.message != '\0') {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.command << "\n" << run.err;
        }
        std::set<std::string> more;
        for (const auto& [name, holds] : c.files) {
            if (name != "out.sci") more.insert(name);
            if (fs::exists(folder.path(name)))
                EXPECT_EQ(to_hex(read_file(folder.path(name))), to_hex(expected[holds])) << c.command << ": " << name;
            else
                ADD_FAILURE() << c.command << ": no " << name;
        }
        expect_only(more, c.command);
    }
}

// When the picture goes to standard output, none of the texts do.
TEST_F(Shell, TextsGoToStandardErrorWhenThePictureGoesToStandardOutput) {
    for (const char* output : {"-", "/dev/stdout"}) {
        fs::remove(folder.path("piped.sci"));
        const run_result run = sh(std::string("$T 001.agp ") + output + " | cat > piped.sci");
        EXPECT_EQ(run.status, 0) << output;
        EXPECT_EQ(to_hex(read_file(folder.path("piped.sci"))), to_hex(expected["001"])) << output;
        EXPECT_EQ(run.out, "") << output;
        EXPECT_EQ(run.err, "tessik - AGI to SCI picture converter\n"
                           "Converts one AGI picture resource into an SCI picture resource.\n"
                           "Version 0.9  07.14.00\n\nDone.\n")
            << output;
    }
}

// A line run longer than the input buffer reads its points again from the
// copy of the pipe: the result equals the conversion of the file.
TEST_F(Shell, LongLineRunFromAPipeConvertsAsFromAFile) {
    const bytes large = concat({line_run_picture(1, 4), from_hex("F0 01 F6 00 00 10 10 FF")});
    write_file(folder.path("large.agp"), large);
    const run_result run = sh("cat large.agp | $T - out.sci");
    EXPECT_EQ(run.status, 1) << run.err;  // too large for an interpreter, but complete
    EXPECT_EQ(read_file(folder.path("out.sci")), convert_in_memory(large).output);
}

// A pipe is copied aside only as far as the conversion reads it: a picture
// that stops at its first byte does not have the rest of the pipe read.
TEST_F(Shell, PipeIsReadOnlyAsFarAsTheConversionNeeds) {
    struct pipe_case {
        const char* command;
        int status;
    };
    // 1 GB offered; dd (SIGPIPE ignored) says how much of it went into the pipe before the run closed it.
    const pipe_case cases[] = {
        {"dd if=/dev/zero bs=64k count=15259 2> dd.txt | $T --exact - out.sci", 1},
        {"{ printf '\\022'; dd if=/dev/zero bs=64k count=15259 2> dd.txt; } | $T - out.sci", 1},
        {"{ printf '\\377'; dd if=/dev/zero bs=64k count=15259 2> dd.txt; } | $T /dev/stdin out.sci", 0},
    };
    for (const pipe_case& c : cases) {
        const run_result run = sh(std::string("trap '' PIPE\n") + c.command, 20);
        EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.err;
        const bytes report = read_file(folder.path("dd.txt"));
        const std::string said(report.begin(), report.end());
        const std::size_t end = said.find(" bytes");
        const std::size_t start = said.rfind('\n', end) + 1;
        ASSERT_NE(end, std::string::npos) << said;
        EXPECT_LT(std::stoull(said.substr(start, end - start)), 1u << 20) << c.command << "\n" << said;
        fs::remove(folder.path("dd.txt"));
    }
    // The --exact stop on a too large input keeps the header and prologue, as
    // the default conversion's stops do.
    const run_result large = sh("head -c 70000 /dev/zero | $T --exact - out.sci");
    EXPECT_EQ(large.status, 1);
    EXPECT_NE(large.err.find("tessik: input '-' is too large for --exact: more than 65536 bytes"), std::string::npos)
        << large.err;
    EXPECT_EQ(to_hex(read_file(folder.path("out.sci"))), to_hex(expected["start"]));
    // 64 KiB, the most it takes, read from the pipe in pieces: converted whole,
    // down to the plot in its last bytes.
    bytes largest_picture;
    while (largest_picture.size() < 64 * 1024 - 4) largest_picture.insert(largest_picture.end(), {0xF0, 0x01});
    largest_picture.insert(largest_picture.end(), {0xF6, 0x10, 0x10, 0xFF});
    write_file(folder.path("largest.agp"), largest_picture);
    const run_result largest = sh("cat largest.agp | $T --exact - out.sci");
    EXPECT_EQ(largest.status, 0) << largest.err;
    EXPECT_EQ(to_hex(read_file(folder.path("out.sci"))), to_hex(exact_conversion(largest_picture)));
}

// Starts the program with its input from `input` (standard output and error
// to /dev/null) and returns its process id; `idle`: at idle priority (see one_processor).
pid_t start(const std::vector<std::string>& argv, const std::string& input, bool idle = false) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (idle) run_only_when_idle();
        const int in = ::open(input.c_str(), O_RDONLY), none = ::open("/dev/null", O_WRONLY);
        ::dup2(none, 1);
        ::dup2(none, 2);
        if (in >= 0) ::dup2(in, 0);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal_number, SIG_DFL);
        exec_program(argv, 60);
    }
    return child;
}

int wait_status(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A named pipe is read as cat reads it: the open waits for the writer. The
// writer comes once the run is seen waiting in that open.
TEST_F(Shell, NamedPipeWaitsForItsWriter) {
    ASSERT_EQ(::mkfifo(folder.path("pipe").c_str(), 0600), 0);
    for (const char* option : {"", "--exact"}) {
        SCOPED_TRACE(option);
        write_file(folder.path("out.sci"), previous);
        std::vector<std::string> argv{TESSIK_BINARY, folder.path("pipe"), folder.path("out.sci")};
        if (*option) argv.insert(argv.begin() + 1, option);
        const pid_t run = start(argv, "/dev/null");
        EXPECT_TRUE(wait_until_blocked_in(run, SYS_openat)) << "the run never waited in the open of the pipe";
        const int writer = ::open(folder.path("pipe").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const bytes& picture = pictures["001.agp"];
        EXPECT_EQ(::write(writer, picture.data(), picture.size()), static_cast<ssize_t>(picture.size()));
        ::close(writer);
        EXPECT_EQ(wait_status(run), 0);
        EXPECT_EQ(read_file(folder.path("out.sci")), expected[*option ? "001 exact" : "001"]);
    }
}

// Writes the first `count` bytes of `data` into the named pipe from a child
// process, which then holds the pipe open, writing no more, until it is
// killed: the reader can never reach the end. The returned descriptor becomes
// readable once those bytes are written, the pipe holding one page of them at
// most: the reader has taken all the others.
pid_t feed(const std::string& pipe, const bytes& data, std::size_t count, int& written) {
    int notice[2];
    if (::pipe(notice) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(notice[0]);
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (::fcntl(fd, F_SETPIPE_SZ, 4096) < 0) ::_exit(1);
        for (std::size_t done = 0; done < count;) {
            const ssize_t put = ::write(fd, data.data() + done, count - done);
            if (put <= 0) ::_exit(1);
            done += static_cast<std::size_t>(put);
        }
        (void)!::write(notice[1], "x", 1);
        for (;;) ::pause();
    }
    ::close(notice[1]);
    written = notice[0];
    return child;
}

// Whether `process` has a file open in `folder` besides those named in `inputs`:
// a run's output, held until it is whole.
bool writes_in(pid_t process, const std::string& folder, const std::set<std::string>& inputs) {
    for (const std::string& name : open_files(process))
        if (name.starts_with(folder + "/") && !inputs.contains(name)) return true;
    return false;
}

// The bytes a process has read so far, by its own count.
std::uint64_t bytes_read(pid_t process) {
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A run ended by a signal while it converts leaves the earlier output byte
// for byte, and no file of its own: from a pipe whose writer stops half-way
// and holds it open (so the run cannot end by itself), and from a large file,
// the run frozen (SIGSTOP) once megabytes of it are read and signalled there.
TEST_F(Shell, SignalMidwayLeavesThePreviousOutput) {
    const bytes large = line_run_picture(32, 1);
    const std::string pipe = folder.path("pipe"), file = folder.path("large.agp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    write_file(file, large);
    struct signal_case {
        int signal_number;
        const char* option;
        bool from_pipe;
    };
    const signal_case cases[] = {
        {SIGINT, "", true}, {SIGTERM, "", true}, {SIGHUP, "", true}, {SIGKILL, "", true},
        {SIGINT, "", false}, {SIGTERM, "", false}, {SIGKILL, "", false},
        {SIGTERM, "--exact", true},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal_number) + " " + c.option + (c.from_pipe ? " from a pipe" : " from a file"));
        write_file(folder.path("out.sci"), previous);
        std::vector<std::string> argv{TESSIK_BINARY};
        if (*c.option) argv.emplace_back(c.option);
        argv.insert(argv.end(), {c.from_pipe ? pipe : file, folder.path("out.sci")});
        pid_t writer = -1;
        pid_t run;
        bool stopped = false;
        if (c.from_pipe) {
            int written = -1;
            writer = feed(pipe, large, *c.option ? 40000 : 8u << 20, written);
            run = start(argv, "/dev/null");
            char ignored;
            ASSERT_EQ(::read(written, &ignored, 1), 1);  // all but a page of it read, the rest never to come
            ::close(written);
        } else {
            // The run gets the processor only while this test waits: it is
            // frozen a few hundred microseconds of work after the read count passes 4 MiB.
            const one_processor shared;
            run = start(argv, "/dev/null", true);
            siginfo_t ended{};
            while (bytes_read(run) < 4u << 20 &&
                   (::waitid(P_PID, static_cast<id_t>(run), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0))
                ::usleep(200);
            stopped = stop_child(run);
            ASSERT_TRUE(stopped) << "the run ended before it could be stopped";
            EXPECT_LT(bytes_read(run), large.size()) << "the run was stopped after reading all its input";
        }
        EXPECT_TRUE(writes_in(run, folder.path(), {pipe, file})) << "the run holds no output";
        ::kill(run, c.signal_number);
        if (stopped) ::kill(run, SIGCONT);
        EXPECT_EQ(wait_status(run), 128 + c.signal_number) << "the run did not end by the signal";
        if (writer > 0) {
            ::kill(writer, SIGKILL);
            wait_status(writer);
        }
        EXPECT_EQ(to_hex(read_file(folder.path("out.sci"))), to_hex(previous));
        expect_only({"pipe", "large.agp"}, "after the signal");
    }
}

// Two runs writing one output at once: it ends as one of the two whole
// conversions, never a mix of both.
TEST_F(Shell, TwoRunsOnOneOutputLeaveOneWholeConversion) {
    const bytes first = line_run_picture(2, 1), second = line_run_picture(2, 2);
    const bytes first_out = convert_in_memory(first).output, second_out = convert_in_memory(second).output;
    ASSERT_GT(first_out.size(), 4u << 20);
    for (const char* name : {"a.pipe", "b.pipe"}) ASSERT_EQ(::mkfifo(folder.path(name).c_str(), 0600), 0);
    const pid_t a = start({TESSIK_BINARY, folder.path("a.pipe"), folder.path("out.sci")}, "/dev/null");
    const pid_t b = start({TESSIK_BINARY, folder.path("b.pipe"), folder.path("out.sci")}, "/dev/null");
    // Both inputs fed in turns, so that the two runs write at the same time.
    const int to_a = ::open(folder.path("a.pipe").c_str(), O_WRONLY), to_b = ::open(folder.path("b.pipe").c_str(), O_WRONLY);
    ASSERT_GE(to_a, 0);
    ASSERT_GE(to_b, 0);
    constexpr std::size_t slice = 64 * 1024;
    const std::size_t middle = first.size() / 2 / slice * slice;
    ASSERT_GT(middle, 0u);
    for (std::size_t at = 0; at < first.size(); at += slice) {
        if (at == middle) {
            // Half-way, both wait for more input with an output of their own
            // open in the folder: the two really write at once.
            ASSERT_TRUE(wait_until_blocked_in(a, SYS_read)) << "the first run never waited for input";
            ASSERT_TRUE(wait_until_blocked_in(b, SYS_read)) << "the second run never waited for input";
            const std::set<std::string> pipes = {folder.path("a.pipe"), folder.path("b.pipe")};
            EXPECT_TRUE(writes_in(a, folder.path(), pipes) && writes_in(b, folder.path(), pipes))
                << "the two runs did not hold their outputs at the same time";
        }
        const std::size_t count = std::min(slice, first.size() - at);
        ASSERT_EQ(::write(to_a, first.data() + at, count), static_cast<ssize_t>(count));
        ASSERT_EQ(::write(to_b, second.data() + at, count), static_cast<ssize_t>(count));
    }
    ::close(to_a);
    ::close(to_b);
    // Both complete; their outputs are too large for an interpreter, hence status 1.
    EXPECT_EQ(wait_status(a), 1);
    EXPECT_EQ(wait_status(b), 1);
    const bytes result = read_file(folder.path("out.sci"));
    EXPECT_TRUE(result == first_out || result == second_out) << result.size() << " bytes, a mix";
    expect_only({"a.pipe", "b.pipe"}, "after both runs");
}

#if !TESSIK_SANITIZED
// The program under an address space limit of `kib` KiB (0: none) and a stack
// limit of `stack_kib` KiB, which is also the size of a thread's stack.
run_result run_limited(const std::vector<std::string>& argv, rlim_t kib, rlim_t stack_kib) {
    return run_program(argv, "/dev/null", 60, [=] {
        const rlimit stack{stack_kib << 10, stack_kib << 10};
        if (::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(125);
        const rlimit space{kib << 10, kib << 10};
        if (kib != 0 && ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(125);
    });
}

constexpr rlim_t thread_stack_kib = 8192;

// The least address space (to 16 KiB) in which `tessik --version` runs on this
// machine: below it the system's loader gives up before tessik runs, at a size
// and with a message that depend on the machine. 0 when 1 GiB is not enough.
rlim_t least_to_start() {
    const auto starts = [](rlim_t kib) {
        const run_result run = run_limited({TESSIK_BINARY, "--version"}, kib, thread_stack_kib);
        return run.status == 0 && run.out.starts_with("tessik - AGI to SCI picture converter\n");
    };
    rlim_t fails = 0, runs = 1 << 20;
    if (!starts(runs)) return 0;
    while (runs - fails > 16) {
        const rlim_t middle = (fails + runs) / 2;
        (starts(middle) ? runs : fails) = middle;
    }
    return runs;
}
#endif

// Little memory: a message and status 1 at worst (never an abort or a
// crash), and the output whole or the earlier one. The limits are taken from
// where tessik starts on this machine up; a run the loader refuses (status
// 127, whatever its message) never counts as tessik's.
TEST_F(Shell, LittleMemoryIsAMessageNeverACrash) {
#if TESSIK_SANITIZED
    GTEST_SKIP() << "the sanitizers need far more address space than the limits tried here";
#else
    if (run_limited({TESSIK_BINARY, "--version"}, 0, thread_stack_kib).status == 125)
        GTEST_SKIP() << "a stack limit of " << thread_stack_kib << " KiB cannot be set here";
    write_file(folder.path("large.agp"), line_run_picture(1, 3));
    const bytes large_out = convert_in_memory(read_file(folder.path("large.agp"))).output;
    const rlim_t start_kib = least_to_start();
    ASSERT_NE(start_kib, 0u) << "tessik --version does not run in 1 GiB of address space";
    struct memory_case {
        std::vector<std::string> arguments;
        const bytes* whole;    // the output when the conversion completes
        rlim_t completed = 0;  // the least limit tried at which it did
    };
    memory_case cases[] = {
        {{"large.agp"}, &large_out},
        {{"--exact", "001.agp"}, &expected["001 exact"]},
        {{"001.agp"}, &expected["001"]},
    };
    int short_of_memory = 0, refused = 0;
    // From where --version runs up by 64 KiB, then by a quarter, past the size of a thread's stack.
    for (rlim_t above = 0; above <= 2 * thread_stack_kib; above += above < 1024 ? 64 : above / 4) {
        for (memory_case& c : cases) {
            const rlim_t kib = start_kib + above;
            const std::string context = std::to_string(kib) + " KiB: " + c.arguments.front();
            write_file(folder.path("out.sci"), previous);
            std::vector<std::string> argv{TESSIK_BINARY};
            for (const std::string& argument : c.arguments) argv.push_back(folder.path(argument));
            if (c.arguments.front() == "--exact") argv[1] = "--exact";
            argv.push_back(folder.path("out.sci"));
            const run_result run = run_limited(argv, kib, thread_stack_kib);
            if (run.status == 127) {  // the loader's: tessik never ran, and must have touched nothing
                ++refused;
                EXPECT_EQ(read_file(folder.path("out.sci")), previous) << context;
                expect_only({"large.agp"}, context);
                continue;
            }
            ASSERT_TRUE(run.status == 0 || run.status == 1) << context << ": status " << run.status << "\n" << run.err;
            const bytes out = read_file(folder.path("out.sci"));
            if (out == *c.whole) {
                if (c.completed == 0) c.completed = kib;
            } else {
                EXPECT_EQ(to_hex(out), to_hex(previous)) << context << ": neither whole nor the earlier output";
                EXPECT_NE(run.err.find("not enough memory"), std::string::npos) << context << "\n" << run.err;
                ++short_of_memory;
            }
            if (&c == &cases[0] && out == large_out) {  // completes: only the size is reported
                EXPECT_EQ(run.status, 1) << context;
                EXPECT_NE(run.err.find("more than the 65520 an SCI interpreter loads"), std::string::npos) << context;
            }
            expect_only({"large.agp"}, context);
        }
    }
    for (const memory_case& c : cases)
        EXPECT_NE(c.completed, 0u) << c.arguments.front() << " never converted, up to "
                                   << start_kib + 2 * thread_stack_kib << " KiB";
    // Where the output's thread finds no room for its stack, the output is written without it.
    EXPECT_LT(cases[0].completed, start_kib + thread_stack_kib)
        << "the default conversion needs room for its output's thread (" << thread_stack_kib << " KiB)";
    // The exact conversion runs on the main thread's stack: it must need little of it.
    write_file(folder.path("out.sci"), previous);
    const run_result small_stack = run_limited({TESSIK_BINARY, "--exact", folder.path("001.agp"), folder.path("out.sci")}, 0, 64);
    EXPECT_EQ(small_stack.status, 0) << small_stack.err;
    EXPECT_EQ(read_file(folder.path("out.sci")), expected["001 exact"]);
    if (short_of_memory == 0)
        GTEST_SKIP() << "from " << start_kib << " KiB up, where tessik starts on this machine, no run ran short of "
                     << "memory (" << refused << " refused by the loader): the limits never bit";
#endif
}

// Another user's file, run as an ordinary user: written when the user may
// write it (replaced, or in place where it cannot be replaced: in a folder the
// user cannot write, or a sticky one such as /tmp), refused when not.
TEST_F(Shell, AnotherUsersFileIsWrittenWhereTheUserMayWriteIt) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv, to own the files and run as another user";
    struct owner_case {
        mode_t folder_mode, file_mode;
        int status;
        const char* holds;  // a key of `expected`
    };
    const owner_case cases[] = {
        {01777, 0666, 0, "001"}, {0755, 0666, 0, "001"}, {0777, 0666, 0, "001"},
        {0777, 0644, 1, "old"},  {01777, 0644, 1, "old"},
    };
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(folder.path("001.agp").c_str(), 0644);
    const std::string shared = folder.path("shared");
    for (const owner_case& c : cases) {
        char modes[40];
        std::snprintf(modes, sizeof modes, "folder %04o, file %04o", unsigned(c.folder_mode), unsigned(c.file_mode));
        SCOPED_TRACE(modes);
        fs::create_directory(shared);
        write_file(shared + "/out.sci", previous);
        ::chmod((shared + "/out.sci").c_str(), c.file_mode);
        ::chmod(shared.c_str(), c.folder_mode);
        const run_result run = sh("setpriv --reuid=65534 --regid=65534 --clear-groups \"$T\" 001.agp shared/out.sci");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(to_hex(read_file(shared + "/out.sci")), to_hex(expected[c.holds]));
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1) << "a stray file";
        fs::remove_all(shared);
    }
}

// A user id that no account has and no process runs as, chosen by this
// process's id so that tests running at once pick different ones: the
// processes that run as it are this test's alone.
uid_t unused_user_id() {
    std::set<uid_t> running;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("Uid:")) running.insert(static_cast<uid_t>(std::stoul(line.substr(4))));
    }
    constexpr uid_t first = 61000, count = 1000;
    for (uid_t i = 0; i < count; ++i) {
        const uid_t uid = first + (static_cast<uid_t>(::getpid()) + i) % count;
        if (!running.contains(uid) && ::getpwuid(uid) == nullptr) return uid;
    }
    return 0;
}

// One process allowed to a user: no thread can start. As root, the run is
// made a user of its own first (a process limit does not hold for root).
TEST_F(Shell, NoThreadForTheOutputWritesItWithout) {
    if (TESSIK_SANITIZED) GTEST_SKIP() << "the leak checker needs a thread of its own at exit";
    const uid_t user = ::geteuid() == 0 ? unused_user_id() : 0;
    if (::geteuid() == 0 && user == 0) GTEST_SKIP() << "no unused user id in 61000 to 61999 to run as";
    write_file(folder.path("large.agp"), line_run_picture(1, 3));
    ::chmod(folder.path().c_str(), 0777);
    ::chmod(folder.path("large.agp").c_str(), 0644);
    // The limit is set, and shown to hold (no thread starts), just before the program starts.
    const auto one_process = [user] {
        if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) {
            std::fputs("cannot become the user\n", stderr);
            ::_exit(125);
        }
        const rlimit one{1, 1};
        pthread_t thread;
        if (::setrlimit(RLIMIT_NPROC, &one) != 0 ||
            ::pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
            std::fputs("a thread still starts under the limit\n", stderr);
            ::_exit(125);
        }
    };
    const std::string as = user != 0 ? "user " + std::to_string(user) : "this user";
    const run_result run = run_program({TESSIK_BINARY, folder.path("large.agp"), folder.path("new.sci")}, "/dev/null",
                                       60, one_process);
    if (run.status == 125) GTEST_SKIP() << "one process allowed to " << as << ": " << run.err;
    if (run.status == 127) GTEST_SKIP() << as << " cannot run " << TESSIK_BINARY << " (a folder on the way closed to others?)";
    EXPECT_EQ(run.status, 1) << run.err;  // complete, but too large for an interpreter
    EXPECT_NE(run.err.find("more than the 65520"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(folder.path("new.sci")), convert_in_memory(read_file(folder.path("large.agp"))).output);
    // The exact conversion starts no thread: it is not hindered either.
    const run_result exact = run_program({TESSIK_BINARY, "--exact", folder.path("001.agp"), folder.path("exact.sci")},
                                         "/dev/null", 60, one_process);
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(read_file(folder.path("exact.sci")), expected["001 exact"]);
}

}  // namespace
}  // namespace tessik::test
