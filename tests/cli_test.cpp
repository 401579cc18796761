// The built program as users run it: real files in a temporary folder, real
// exit statuses, and the key wait under a real terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "translate/convert_picture.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"
#include "tests/support/sci_grammar.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

const std::string banner =
    "tessik - AGI to SCI picture converter\n"
    "Converts one AGI picture resource into an SCI picture resource.\n"
    "Version 0.9  07.14.00\n"
    "\n";
const std::string usage = "Usage: tessik agipic scipic\n";
const char* const empty_picture = "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9 FF";
const char* const start_only = "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9";

run_result tessik(const std::vector<std::string>& arguments, const std::string& stdin_path = "/dev/null") {
    std::vector<std::string> argv{TESSIK_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv, stdin_path);
}

class Cli : public testing::Test {
protected:
    std::string input(const std::string& hex, const std::string& name = "in.agp") {
        write_file(folder.path(name), from_hex(hex));
        return folder.path(name);
    }
    std::string output_hex(const std::string& name = "out.pic") { return to_hex(read_file(folder.path(name))); }
    bool exists(const std::string& name) { return fs::exists(folder.path(name)); }

    temp_folder folder;
};

// Conversions that complete: the output, "Done." and status 0.
struct completed_case {
    const char* name;
    const char* input;
    const char* output;
};

TEST_F(Cli, CompletedConversions) {
    const completed_case cases[] = {
        {"empty input", "", empty_picture},
        {"only the end code, then junk", "FF 12 F6 00", empty_picture},
        {"end of input inside a list", "F6 0A 14 0C 14",
         "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9, F9 00 F4 00 13 14, F6 00 14 14 00 18 14, "
         "F6 00 15 14 00 19 14, F9 00, FF"},
    };
    for (const completed_case& c : cases) {
        const run_result run = tessik({input(c.input), folder.path("out.pic")});
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.out, banner + "Done.\n") << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(output_hex(), to_hex(from_hex(c.output))) << c.name;
    }
}

// Three paths are what a shell pattern gives: refused, with no file opened,
// so that no picture is converted into another.
TEST_F(Cli, MoreThanTwoPathsAreAUsageError) {
    const std::string in = input("FF");
    write_file(folder.path("z.pic"), from_hex("01 02"));
    const run_result run = tessik({folder.path("x.pic"), in, folder.path("z.pic")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, banner + usage);
    EXPECT_EQ(run.err, "tessik: 3 paths given, but a run converts one picture: a pattern may have matched several files\n");
    EXPECT_EQ(output_hex("z.pic"), "01 02");
    EXPECT_FALSE(exists("x.pic"));
}

TEST_F(Cli, MissingArgumentsPrintTheUsageAndTouchNoFile) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {folder.path("out.pic")}}) {
        const run_result run = tessik(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, banner + usage);
        EXPECT_FALSE(exists("out.pic"));
    }
}

TEST_F(Cli, HelpAndVersion) {
    const run_result help = tessik({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(banner + usage, 0), 0u) << help.out;
    for (const char* option : {"--exact", "-  ", "standard input", "standard output", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " missing from\n" << help.out;
    const run_result version = tessik({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, banner);
}

TEST_F(Cli, CodeWithoutTranslationStopsAndKeepsTheOutputWritten) {
    struct stop_case {
        const char* input;
        const char* message;  // on standard output
        const char* output;
        const char* err;      // after "tessik: 'path': "
    };
    const stop_case cases[] = {
        {"12", "Unknown picture code 0x12!", start_only, "unknown picture code 0x12 at byte offset 0\n"},
        {"F1 FB F1", "Unknown picture code 0xFB!", "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9 F1",
         "unknown picture code 0xFB at byte offset 1\n"},
        {"F8 0A 14 F1 FC", "Unknown picture code 0xFC!", "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9 F8 00 14 14 F1",
         "unknown picture code 0xFC at byte offset 4\n"},
        // A resource cut from a volume file with its header: one line more says so.
        {"12 34 00 05 00 F1", "Unknown picture code 0x12!", start_only,
         "unknown picture code 0x12 at byte offset 0\n"
         "tessik: '@' looks like an entry of a game's volume file, with its 5-byte header (12 34 ...) still in "
         "front: strip those 5 bytes, or use tessik-game\n"},
        {"12 35", "Unknown picture code 0x12!", start_only, "unknown picture code 0x12 at byte offset 0\n"},
        // An SCI picture given as the input: one line more says that it is one.
        {"81 00 F0 01 FF", "Unknown picture code 0x81!", start_only,
         "unknown picture code 0x81 at byte offset 0\n"
         "tessik: '@' is an SCI picture already (it starts with 81 00, as SCI picture files do): tessik converts AGI "
         "pictures into SCI pictures\n"},
        {"81 01", "Unknown picture code 0x81!", start_only, "unknown picture code 0x81 at byte offset 0\n"},
    };
    for (const stop_case& c : cases) {
        const std::string in = input(c.input);
        const run_result run = tessik({in, folder.path("out.pic")});
        EXPECT_EQ(run.status, 1) << c.input;
        // The message ends its line, so that a log of several runs reads line by line.
        EXPECT_EQ(run.out, banner + c.message + "\n") << c.input;
        std::string err = "tessik: '" + in + "': " + c.err;
        if (const std::size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, in);
        EXPECT_EQ(run.err, err) << c.input;
        EXPECT_EQ(output_hex(), to_hex(from_hex(c.output))) << c.input;
    }
}

TEST_F(Cli, DataCutShortNamesTheOffsetAndWritesNoEndCode) {
    const run_result run = tessik({input("F1 F6 0A"), folder.path("out.pic")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "tessik: picture data cut short: input '" + folder.path("in.agp") +
                           "' ends at byte offset 3, inside a command\n");
    EXPECT_EQ(output_hex(), to_hex(from_hex(std::string(start_only) + " F1")));
}

TEST_F(Cli, UnopenableInputLeavesAnExistingOutputUntouched) {
    write_file(folder.path("out.pic"), from_hex("01 02 03"));
    const run_result run = tessik({folder.path("missing.agp"), folder.path("out.pic")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "tessik: cannot open input '" + folder.path("missing.agp") + "': No such file or directory\n");
    EXPECT_EQ(output_hex(), "01 02 03");
}

TEST_F(Cli, FolderAsInputIsRefusedBeforeTheOutputIsCreated) {
    const run_result run = tessik({folder.path(), folder.path("out.pic")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessik: cannot read input '" + folder.path() + "': Is a directory\n");
    EXPECT_FALSE(exists("out.pic"));
}

TEST_F(Cli, InputAndOutputBeingOneFileIsRefused) {
    const std::string in = input("F0 04 FF");
    fs::create_hard_link(in, folder.path("hard.agp"));
    fs::create_symlink(in, folder.path("soft.agp"));
    for (const std::string& other : {in, folder.path("hard.agp"), folder.path("soft.agp"), folder.path("./in.agp")}) {
        const run_result run = tessik({in, other});
        EXPECT_EQ(run.status, 1) << other;
        EXPECT_EQ(run.err, "tessik: input '" + in + "' and output '" + other + "' are the same file\n");
        EXPECT_EQ(to_hex(read_file(in)), "F0 04 FF") << other;
    }
}

TEST_F(Cli, OutputErrors) {
    struct output_case {
        std::string path;
        std::string message;
    };
    const output_case cases[] = {
        {"/dev/full", "tessik: cannot write output '/dev/full': No space left on device\n"},
        {folder.path("missing/out.pic"),
         "tessik: cannot create output '" + folder.path("missing/out.pic") + "': No such file or directory\n"},
        {folder.path(), "tessik: cannot create output '" + folder.path() + "': Is a directory\n"},
    };
    const std::string in = input("F0 04 FF");
    for (const output_case& c : cases) {
        const run_result run = tessik({in, c.path});
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.out, banner) << c.path;
        EXPECT_EQ(run.err, c.message);
    }
}

TEST_F(Cli, OutputErrorAfterTheFirstWritesIsReportedAndLeavesThePreviousFile) {
    // A large output is written by a second thread after its first buffer; a
    // file size limit makes a later write fail there. The output is a new
    // file, dropped on the failure: the earlier one stays.
    std::string runs;
    for (int i = 0; i < 50000; ++i) runs += "F6 0A 14 0C 14 ";
    const std::string in = input(runs + "FF");
    const std::string out = folder.path("out.pic");
    write_file(out, from_hex("01 02 03"));
    constexpr int limit_blocks = 1000;  // of 512 bytes
    const run_result run = run_program({"/bin/sh", "-c",
                                        "ulimit -f " + std::to_string(limit_blocks) + "; trap '' XFSZ; exec \"$0\" \"$@\"",
                                        TESSIK_BINARY, in, out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "tessik: cannot write output '" + out + "': File too large\n");
    EXPECT_EQ(output_hex(), "01 02 03");
    EXPECT_EQ(fs::directory_iterator(folder.path()) == fs::directory_iterator(), false);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 2) << "in.agp and out.pic, nothing left of the failed run";
}

TEST_F(Cli, ReadErrorIsNotTheEndOfThePicture) {
    // Reading a process's own memory at offset 0 fails with an I/O error.
    const run_result run = tessik({"/proc/self/mem", folder.path("out.pic")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "tessik: cannot read input '/proc/self/mem': Input/output error\n");
}

TEST_F(Cli, UnseekableInputConvertsAsAFileDoes) {
    const std::string picture = example_picture("typical.agp");
    ASSERT_EQ(tessik({picture, folder.path("from-file.pic")}).status, 0);
    // Standard input redirected from a file is seekable; a pipe is not.
    const std::string pipe_path = folder.path("pipe");
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    const pid_t feeder = ::fork();
    if (feeder == 0) {
        const bytes data = read_file(picture);
        const int fd = ::open(pipe_path.c_str(), O_WRONLY);
        const ssize_t written = ::write(fd, data.data(), data.size());
        ::_exit(written == static_cast<ssize_t>(data.size()) ? 0 : 1);
    }
    const run_result run = tessik({"/dev/stdin", folder.path("from-pipe.pic")}, pipe_path);
    int status = 0;
    ::waitpid(feeder, &status, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(output_hex("from-pipe.pic"), output_hex("from-file.pic"));
}

TEST_F(Cli, ExactConversionRunsAsTheDefaultOneDoes) {
    const std::string typical = example_picture("typical.agp");
    const run_result run = tessik({"--exact", typical, folder.path("out.pic")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, banner + "Done.\n");
    EXPECT_EQ(sci_grammar_error(read_file(folder.path("out.pic"))), "");
    // Other options before the paths are ignored, each with a warning.
    const run_result again = tessik({"--ignored", "--exact", "-x", typical, folder.path("again.pic")});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "tessik: unknown option '--ignored' ignored\ntessik: unknown option '-x' ignored\n");
    EXPECT_EQ(output_hex("again.pic"), output_hex());
}

TEST_F(Cli, ExactConversionStopsWhereTheDefaultOneStops) {
    for (const char* input : {"12", "12 34 00", "F1 FB F1", "F1 F6 0A"}) {
        const std::string in = this->input(input);
        const run_result by_command = tessik({in, folder.path("default.pic")});
        const run_result exact = tessik({"--exact", in, folder.path("exact.pic")});
        EXPECT_EQ(exact.status, by_command.status) << input;
        EXPECT_EQ(exact.out, by_command.out) << input;
        EXPECT_EQ(exact.err, by_command.err) << input;
    }
}

// The stops of --exact that the default conversion does not have (an input
// larger than a picture, a read error) keep the header and prologue, as every
// stop of the default conversion does.
TEST_F(Cli, ExactConversionStopsOnItsOwnKeepTheStartOfThePicture) {
    write_file(folder.path("large.agp"), bytes(64 * 1024 + 1, 0xF1));
    struct exact_stop {
        std::string input;
        std::string message;
    };
    const exact_stop cases[] = {
        {folder.path("large.agp"),
         "tessik: input '" + folder.path("large.agp") + "' is too large for --exact: more than 65536 bytes\n"},
        {"/proc/self/mem", "tessik: cannot read input '/proc/self/mem': Input/output error\n"},
    };
    for (const exact_stop& c : cases) {
        write_file(folder.path("out.pic"), from_hex("01 02 03"));
        const run_result run = tessik({"--exact", c.input, folder.path("out.pic")});
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(output_hex(), start_only) << c.input;
    }
}

// Line runs through random points all over the screen, in many colours: a
// picture whose exact conversion is far larger than any interpreter loads.
bytes random_lines(int runs) {
    std::mt19937 random(5);
    bytes picture;
    for (int i = 0; i < runs; ++i) {
        picture.insert(picture.end(), {0xF0, static_cast<std::uint8_t>(random() % 16), 0xF2,
                                       static_cast<std::uint8_t>(random() % 16), 0xF6});
        for (int point = 0; point < 40; ++point)
            picture.insert(picture.end(), {static_cast<std::uint8_t>(random() % 160), static_cast<std::uint8_t>(random() % 168)});
    }
    picture.push_back(0xFF);
    return picture;
}

// `runs` line runs of one line each (22 output bytes), then `offs` visual-off
// codes (one byte each): 16 + 22 * runs + offs output bytes.
bytes sized_picture(int runs, int offs) {
    bytes picture;
    for (int i = 0; i < runs; ++i) picture.insert(picture.end(), {0xF6, 0x0A, 0x14, 0x0C, 0x14});
    picture.insert(picture.end(), static_cast<std::size_t>(offs), 0xF1);
    picture.push_back(0xFF);
    return picture;
}

// An output that an SCI interpreter cannot load is written, and "Done." said
// (the conversion completed), but the size is reported and the status is 1.
TEST_F(Cli, OutputTooLargeForAnInterpreterIsReported) {
    struct size_case {
        const char* option;
        bytes picture;
        const char* advice;  // after the size, or nullptr when the output fits
    };
    const size_case cases[] = {
        {"", sized_picture(2977, 10), nullptr},  // 65,520 bytes: the largest that loads
        {"", sized_picture(2977, 11), "; --exact may give a smaller one"},
        {"--exact", random_lines(60), ""},
    };
    for (const size_case& c : cases) {
        write_file(folder.path("in.agp"), c.picture);
        std::vector<std::string> arguments{folder.path("in.agp"), folder.path("out.pic")};
        if (*c.option) arguments.insert(arguments.begin(), c.option);
        const run_result run = tessik(arguments);
        const bytes out = read_file(folder.path("out.pic"));
        if (!*c.option) {
            EXPECT_EQ(out, convert_in_memory(c.picture).output);
        }
        EXPECT_EQ(run.out, banner + "Done.\n");
        EXPECT_EQ(sci_grammar_error(out), "");
        if (c.advice == nullptr) {
            EXPECT_EQ(out.size(), 65520u);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_GT(out.size(), 65520u);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "tessik: output '" + folder.path("out.pic") + "' is " + std::to_string(out.size()) +
                                   " bytes, more than the 65520 an SCI interpreter loads" + c.advice + "\n");
        }
    }
}

// Reads what the terminal shows until `text` appears (or the terminal closes,
// or a minute passes).
std::string read_until(int terminal, const std::string& text) {
    std::string seen;
    char block[256];
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t count = ::read(terminal, block, sizeof block);
        if (count <= 0) break;
        seen.append(block, static_cast<std::size_t>(count));
    }
    return seen;
}

// Any key ends the wait with status 1; Ctrl-C ends the run as an interrupt
// (so that a shell's loop over pictures stops there too), and either way the
// terminal gets its modes back.
TEST_F(Cli, KeyWaitUnderATerminalRestoresItsModes) {
    const std::string in = input("12");
    struct answer {
        const char* key;
        int exit_status;    // or -1 when it ends by
        int signal_number;  // this signal
    };
    for (const answer& a : {answer{"k", 1, 0}, answer{"\x03", -1, SIGINT}}) {
        SCOPED_TRACE(a.exit_status >= 0 ? "a key" : "Ctrl-C");
        int terminal = -1;
        const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGINT, SIG_DFL);
            ::execl(TESSIK_BINARY, TESSIK_BINARY, in.c_str(), folder.path("out.pic").c_str(), nullptr);
            ::_exit(127);
        }
        // The message on its line, then the wait said on standard error, so that it does not look hung.
        const std::string shown = read_until(terminal, "tessik: press a key to go on");
        EXPECT_NE(shown.find("Unknown picture code 0x12!\r\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("tessik: press a key to go on"), std::string::npos) << shown;
        // The program now waits for a key (blocked reading the terminal), with echo and line mode off.
        ASSERT_TRUE(wait_until_blocked_in(child, SYS_read)) << "the program did not wait for a key";
        termios waiting{};
        ASSERT_EQ(::tcgetattr(terminal, &waiting), 0);
        EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u);
        int status = 0;
        ASSERT_EQ(::write(terminal, a.key, 1), 1);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (a.exit_status >= 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == a.exit_status) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == a.signal_number) << status;
        }
        termios after{};
        ASSERT_EQ(::tcgetattr(terminal, &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO), ICANON | ECHO);
        // What was converted before the code stays, whichever way the wait ended.
        EXPECT_EQ(output_hex(), start_only);
        ::close(terminal);
    }
}

// No key is waited for where nobody can answer: with the texts redirected (a
// script's loop over pictures, run from an interactive shell), or in a
// background job (which a terminal read or mode change would stop). The run
// ends by itself with status 1 and leaves the terminal's modes alone.
TEST_F(Cli, NoKeyWaitWhereNobodyCanAnswer) {
    const std::string in = input("12");
    for (const char* setting : {"texts redirected", "background job"}) {
        int terminal = -1;
        const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool redirected = std::string(setting) == "texts redirected";
            const pid_t run = ::fork();
            if (run == 0) {
                if (redirected) {
                    const int log = ::open(folder.path("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    const int none = ::open("/dev/null", O_RDONLY);
                    ::dup2(none, 0);
                    ::dup2(log, 1);
                    ::dup2(log, 2);
                } else {
                    ::setpgid(0, 0);  // a process group the terminal does not have in its foreground
                }
                ::alarm(20);
                ::execl(TESSIK_BINARY, TESSIK_BINARY, in.c_str(), folder.path("out.pic").c_str(), nullptr);
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(run, &status, WUNTRACED);
            if (WIFSTOPPED(status)) {
                ::kill(run, SIGKILL);
                ::_exit(99);  // stopped, as by SIGTTOU or SIGTTIN
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        }
        termios before{};
        ASSERT_EQ(::tcgetattr(terminal, &before), 0);
        // The terminal is read meanwhile, so that the run never blocks on a full one.
        const std::string shown = read_until(terminal, "Unknown picture code 0x12!");
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << setting;
        EXPECT_EQ(WEXITSTATUS(status), 1) << setting << " (99: stopped; 114: the time limit)";
        termios after{};
        ASSERT_EQ(::tcgetattr(terminal, &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << setting;
        ::close(terminal);
    }
    const bytes log = read_file(folder.path("log"));
    EXPECT_NE(std::string(log.begin(), log.end()).find("Unknown picture code 0x12!"), std::string::npos);
}

// The real pictures whose conversion is larger than an SCI interpreter loads.
bool corpus_picture_too_large(const std::string& path) {
    static const char* const too_large[] = {"g001/007.agp", "g001/033.agp", "g013/013.agp",
                                            "g024/102.agp", "g044/048.agp", "g052/003.agp",
                                            "g073/007.agp", "g083/007.agp", "g143/002.agp"};
    return std::any_of(std::begin(too_large), std::end(too_large), [&](const char* name) { return path.ends_with(name); });
}

// The corpus in shards, so that the test runner can take them in parallel.
constexpr int corpus_shards = 8;

class Corpus : public testing::TestWithParam<int> {};

TEST_P(Corpus, EveryRealPictureConvertsToAWellFormedPicture) {
    const std::vector<std::string> pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    temp_folder folder;
    const std::string out = folder.path("out.pic");
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < pictures.size(); i += corpus_shards) {
        const std::string& picture = pictures[i];
        const run_result run = tessik({picture, out});
        const bool stops = corpus_picture_stops(picture);
        const bytes converted = read_file(out);
        const bool large = converted.size() > 65520;
        EXPECT_EQ(large, corpus_picture_too_large(picture)) << picture << ": " << converted.size() << " bytes";
        ASSERT_EQ(run.status, stops || large ? 1 : 0) << picture << ": " << run.err;
        if (stops) {
            EXPECT_NE(run.out.find("Unknown picture code 0x"), std::string::npos) << picture;
        }
        if (large) {
            EXPECT_NE(run.err.find("more than the 65520 an SCI interpreter loads"), std::string::npos) << picture;
        }
        EXPECT_EQ(sci_grammar_error(converted, !stops), "") << picture;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Corpus, testing::Range(0, corpus_shards));

// The pictures named above as stopping and as too large are all in the corpus.
TEST(CorpusNames, TheNamedPicturesAreInIt) {
    const std::vector<std::string> pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    const auto stops = std::count_if(pictures.begin(), pictures.end(), corpus_picture_stops);
    EXPECT_EQ(stops, 4);
    if (pictures.size() > 3000) {  // the whole corpus, not every 16th
        EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(), corpus_picture_too_large), 9);
    }
}

}  // namespace
}  // namespace tessik::test
