// tessik in shells, scripts and pipes, as users run it: shell patterns,
// standard input and output, named pipes whose writer comes late, signals in
// the middle of a large picture, two runs on one output, and little memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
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
        {"cat 001.agp | { sleep 0.2; $T /dev/stdin out.sci; }", 0, {{"out.sci", "001"}}, ""},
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

// A named pipe is read as cat reads it: the open waits for the writer.
TEST_F(Shell, NamedPipeWaitsForItsWriter) {
    ASSERT_EQ(::mkfifo(folder.path("pipe").c_str(), 0600), 0);
    for (const char* options : {"", "--exact "}) {
        write_file(folder.path("out.sci"), previous);
        const run_result run =
            sh("(sleep 1; cat 001.agp > pipe) & $T " + std::string(options) + "pipe out.sci; s=$?; wait; exit $s", 20);
        EXPECT_EQ(run.status, 0) << options << run.err;
        EXPECT_EQ(read_file(folder.path("out.sci")), expected[*options ? "001 exact" : "001"]) << options;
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
    const pipe_case cases[] = {
        // 1 GB: were it all read, the time limit would end the run first.
        {"head -c 1000000000 /dev/zero | $T --exact - out.sci", 1},
        {"{ printf '\\022'; head -c 1000000000 /dev/zero; } | $T - out.sci", 1},
        {"{ printf '\\377'; head -c 1000000000 /dev/zero; } | $T /dev/stdin out.sci", 0},
    };
    for (const pipe_case& c : cases) {
        const run_result run = sh(c.command, 20);
        EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.err;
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
// to /dev/null) and returns its process id.
pid_t start(const std::vector<std::string>& argv, const std::string& input) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(input.c_str(), O_RDONLY), none = ::open("/dev/null", O_WRONLY);
        ::dup2(none, 1);
        ::dup2(none, 2);
        if (in >= 0) ::dup2(in, 0);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal_number, SIG_DFL);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::alarm(60);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return child;
}

int wait_status(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Writes `data` into the named pipe from a child process, `first` bytes at
// once, then (after `pause_ms`) the rest. The returned descriptor becomes
// readable once the first part is in the pipe's reader.
pid_t feed(const std::string& pipe, const bytes& data, std::size_t first, unsigned pause_ms, int& first_written) {
    int notice[2];
    if (::pipe(notice) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(notice[0]);
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        std::size_t done = 0;
        const auto put = [&](std::size_t until) {
            while (done < until) {
                const ssize_t count = ::write(fd, data.data() + done, until - done);
                if (count <= 0) ::_exit(1);
                done += static_cast<std::size_t>(count);
            }
        };
        put(first);
        (void)!::write(notice[1], "x", 1);
        ::usleep(pause_ms * 1000);
        put(data.size());
        ::_exit(0);
    }
    ::close(notice[1]);
    first_written = notice[0];
    return child;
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
// for byte, and no file of its own: from a pipe whose writer pauses half-way,
// and from a large file, signalled once megabytes of it are read.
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
        if (c.from_pipe) {
            int first_written = -1;
            writer = feed(pipe, large, *c.option ? 40000 : 8u << 20, 3000, first_written);
            run = start(argv, "/dev/null");
            char ignored;
            ASSERT_EQ(::read(first_written, &ignored, 1), 1);  // megabytes converted, more to come
            ::close(first_written);
        } else {
            run = start(argv, "/dev/null");
            int status = 0;
            while (bytes_read(run) < 4u << 20 && ::waitpid(run, &status, WNOHANG) == 0) ::usleep(100);
        }
        ::kill(run, c.signal_number);
        EXPECT_EQ(wait_status(run), 128 + c.signal_number) << "the run ended before the signal";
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
    for (std::size_t at = 0; at < first.size(); at += slice) {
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

// Little memory, or no thread for the output: a message and status 1 at worst
// (never an abort or a crash), and the output whole or the earlier one.
TEST_F(Shell, LittleMemoryIsAMessageNeverACrash) {
#if TESSIK_SANITIZED
    GTEST_SKIP() << "the sanitizers need far more address space than the limits tried here";
#else
    write_file(folder.path("large.agp"), line_run_picture(1, 3));
    const bytes large_out = convert_in_memory(read_file(folder.path("large.agp"))).output;
    struct memory_case {
        const char* command;
        const bytes* whole;  // the output when the conversion completes
    };
    const memory_case cases[] = {
        // The output's thread gets no stack: the output is written without it.
        {"ulimit -v 8000; exec $T large.agp out.sci", &large_out},
        {"ulimit -v 4000; exec $T large.agp out.sci", &large_out},
        {"ulimit -v 3500; exec $T --exact 001.agp out.sci", &expected["001 exact"]},
        // The exact conversion runs on the main thread's stack: it must need little of it.
        {"ulimit -s 64; exec $T --exact 001.agp out.sci", &expected["001 exact"]},
        {"ulimit -v 3000; exec $T 001.agp out.sci", &expected["001"]},
        {"ulimit -v 2800; exec $T 001.agp out.sci", &expected["001"]},
    };
    for (const memory_case& c : cases) {
        write_file(folder.path("out.sci"), previous);
        const run_result run = sh(c.command);
        // At the smallest limits the system's loader may find no room to map
        // the program and its libraries (a few kilobytes more code is enough):
        // then tessik never ran, and must have touched nothing.
        if (run.status == 127 && run.err.find("error while loading shared libraries") != std::string::npos) {
            EXPECT_EQ(read_file(folder.path("out.sci")), previous) << c.command;
            expect_only({"large.agp"}, c.command);
            continue;
        }
        ASSERT_TRUE(run.status == 0 || run.status == 1) << c.command << ": status " << run.status << "\n" << run.err;
        const bytes out = read_file(folder.path("out.sci"));
        if (out != previous) {
            EXPECT_EQ(to_hex(out), to_hex(*c.whole)) << c.command;
        } else {
            EXPECT_NE(run.err.find("not enough memory"), std::string::npos) << c.command << "\n" << run.err;
        }
        expect_only({"large.agp"}, c.command);
    }
    // The first of them does complete: only the size is reported.
    const run_result run = sh(cases[0].command);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("more than the 65520 an SCI interpreter loads"), std::string::npos) << run.err;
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

// One process allowed to a user: no thread can start.
TEST_F(Shell, NoThreadForTheOutputWritesItWithout) {
    if (TESSIK_SANITIZED) GTEST_SKIP() << "the leak checker needs a thread of its own at exit";
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "a process limit does not hold for root, and setpriv is absent to run as another user";
    write_file(folder.path("large.agp"), line_run_picture(1, 3));
    ::chmod(folder.path().c_str(), 0777);
    ::chmod(folder.path("large.agp").c_str(), 0644);
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const run_result run = sh(as_user + "bash -c 'ulimit -u 1; exec \"$0\" large.agp new.sci' \"$T\"");
    EXPECT_EQ(run.status, 1) << run.err;  // complete, but too large for an interpreter
    EXPECT_NE(run.err.find("more than the 65520"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(folder.path("new.sci")), convert_in_memory(read_file(folder.path("large.agp"))).output);
    // The exact conversion starts no thread: it is not hindered either.
    const run_result exact = sh(as_user + "bash -c 'ulimit -u 1; exec \"$0\" --exact 001.agp exact.sci' \"$T\"");
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(read_file(folder.path("exact.sci")), expected["001 exact"]);
}

}  // namespace
}  // namespace tessik::test
