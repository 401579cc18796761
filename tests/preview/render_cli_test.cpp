// tessik-render as users run it: real pictures and tessik's output of them in a
// temporary folder, real exit statuses, messages and the PNG files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "translate/convert_picture.h"
#include "draw/agi_picture.h"
#include "draw/sci_picture.h"
#include "preview/compare.h"
#include "tests/preview/program_support.h"
#include "tests/preview/png_file.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;
using namespace draw;

// GoogleTest builds a new fixture object for each test, so no test sees files another one wrote
// through `folder`. The helpers build the paths, render_program() or run_program() runs the tool
// on them, and the test then reads back whatever the run left in the folder.
class RenderProgram : public testing::Test {
protected:
    // This is the shared example, not a copy in `folder`, so a test that risks its input being
    // written over must copy it first.
    std::string agi_picture() const { return example_picture("typical.agp"); }
    // tessik's conversion of `agi`, written beside the images.
    std::string converted(const std::string& agi, const std::string& name = "typical.pic") {
        // A second call with the same name rewrites the same file with the same conversion, so a
        // command line may name the converted picture twice and still get one path.
        write_file(folder.path(name), convert_in_memory(read_file(agi)).output);
        return folder.path(name);
    }
    // Gives a path and creates nothing, which lets fs::exists(out()) tell whether the program
    // wrote an image.
    std::string out(const std::string& name = "out.png") const { return folder.path(name); }

    temp_folder folder;
};

// The picture drawn through the library is the reference for the one the program wrote, and the
// values compared are the numbers stored per pixel, not colours.
TEST_F(RenderProgram, DrawsAnAgiPictureTwiceAsWide) {
    const run_result run = render_program({agi_picture(), out()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const png_file image = read_png(out());
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.bit_depth, 8);
    // The two size checks must stop the test on failure, because the loop indexes the pixels
    // without a bound of its own.
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 168);
    auto screens = std::make_unique<agi_screens>();
    ASSERT_FALSE(draw_agi_picture(read_file(agi_picture()), *screens));
    for (int i = 0; i < agi_width * agi_height; ++i) {
        // One running index works across rows because both rows double together. AGI pixel (3, 1)
        // is i = 160 + 3 = 163 and lands on 326 and 327, columns 6 and 7 of the image's second
        // row, which starts at 320.
        ASSERT_EQ(image.pixels[2 * i], screens->visual[i]) << "pixel " << i;
        ASSERT_EQ(image.pixels[2 * i + 1], screens->visual[i]) << "pixel " << i;
    }
}

TEST_F(RenderProgram, DrawsTessiksOutputAsSci) {
    const std::string sci = converted(agi_picture());
    // No --format is given, so the program has to recognise the SCI picture from its contents.
    const run_result run = render_program({"--screen", "priority", sci, out()});
    ASSERT_EQ(run.status, 0) << run.err;
    const png_file image = read_png(out());
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 190);
    auto screens = std::make_unique<sci_screens>();
    ASSERT_FALSE(draw_sci_picture(read_file(sci), *screens));
    // std::equal takes its length from the image alone, and an empty range equals anything, so the
    // size checks above have to come first. SCI pixels are not doubled, so the two compare one to
    // one.
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), screens->priority.begin()));
}

// One command line of the size table: `sci` picks the converted picture over the AGI one, and
// width and height are those of the whole image, gaps and scale included.
struct size_case {
    const char* name;
    std::vector<std::string> options;
    bool sci;
    int width, height;
};

// Without this, GoogleTest would show a failing case's parameter as raw bytes. It is found by
// argument lookup, so it must stay in the namespace of size_case.
void PrintTo(const size_case& c, std::ostream* os) { *os << c.name; }

// RenderProgram already derives from testing::Test, so only the parameter interface is added.
// testing::TestWithParam would bring in a second Test base.
class RenderSizes : public RenderProgram, public testing::WithParamInterface<size_case> {};

TEST_P(RenderSizes, ImageHasTheScreensAndScale) {
    std::vector<std::string> arguments = GetParam().options;
    // The order matters: options come first, then the picture, then the image, since the program
    // refuses an option that follows the paths.
    arguments.push_back(GetParam().sci ? converted(agi_picture()) : agi_picture());
    arguments.push_back(out());
    const run_result run = render_program(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const png_file image = read_png(out());
    EXPECT_EQ(image.width, GetParam().width);
    EXPECT_EQ(image.height, GetParam().height);
}

// The screens of "all" stand side by side with 4 pixels between them: two for AGI make 2 * 320 + 4
// = 644, three for SCI make 3 * 320 + 2 * 4 = 968. Scale multiplies both sides, so 8 turns 320 x
// 190 into 2560 x 1520. The rows also cover both spellings, `--screen all` and `--screen=all`.
const size_case size_cases[] = {
    {"AgiAll", {"--screen", "all"}, false, 2 * 320 + 4, 168},
    {"SciAll", {"--screen=all"}, true, 3 * 320 + 2 * 4, 190},
    {"SciControl", {"--screen", "control"}, true, 320, 190},
    {"AgiScaled", {"--scale", "2"}, false, 640, 336},
    {"SciScaled8", {"--scale=8"}, true, 2560, 1520},
    {"ForcedFormat", {"--format", "agi"}, false, 320, 168},
};
// The case names become part of the test names, so they must be unique and made of letters and
// digits, without spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Options, RenderSizes, testing::ValuesIn(size_cases),
                         [](const testing::TestParamInfo<size_case>& info) { return std::string(info.param.name); });

TEST_F(RenderProgram, ComparesAPictureWithItsConversion) {
    const run_result run = render_program({"--compare", agi_picture(), converted(agi_picture()), out()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the form of the report is checked here, since a real picture's figures depend on the
    // conversion. The next test pins exact figures.
    EXPECT_TRUE(is_match_report(run.out)) << run.out;
    EXPECT_EQ(run.err, "");
    const png_file image = read_png(out());
    EXPECT_EQ(image.width, comparison_width);
    EXPECT_EQ(image.height, comparison_height);
}

TEST_F(RenderProgram, ComparingAPictureWithItselfDrawnIdentically) {
    // An SCI picture drawing exactly the AGI one: every pixel matches.
    write_file(folder.path("dot.agp"), from_hex("F0 01 F6 05 05 FF"));
    // An AGI pixel is two SCI pixels wide, so the AGI dot at (5, 5) becomes a line from (10, 5) to
    // (11, 5): 0A and 0B are the columns, 05 the row, and the 00 before each pair holds the high
    // bits of both. Neither picture draws priority or control, so those screens match as well.
    write_file(folder.path("dot.pic"), from_hex("81 00 F0 01 F6 00 0A 05 00 0B 05 FF"));
    const run_result run = render_program({"--compare", folder.path("dot.agp"), folder.path("dot.pic"), out()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "visual: 100.00% of pixels match\npriority: 100.00% of pixels match\ncontrol: 100.00% of pixels match\n");
}

// Bad input: a clear message, status 1 (2 for a command line it cannot use), nothing written that was not asked for.
struct refusal_case {
    const char* name;
    std::vector<std::string> arguments;  // "IN" stands for the AGI picture, "OUT" for the output image
    int status;
    // Kept as a beginning because the rest may hold a path in the temporary folder, which differs
    // from run to run.
    const char* message;  // the start of standard error
    bool writes_output;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class RenderRefusals : public RenderProgram, public testing::WithParamInterface<refusal_case> {};

TEST_P(RenderRefusals, SaysWhyAndWritesOnlyWhatWasAskedFor) {
    // Written for every case, though only those with "CUT" in their arguments use it.
    write_file(folder.path("cut.pic"), from_hex("81 00 F6 00 00 00 00 05"));
    std::vector<std::string> arguments;
    // The table is built before any temporary folder exists, so it holds placeholders that become
    // paths here. "SCI" turns into the converted picture, "CUT" into the cut-short one and "DIR"
    // into the folder itself; any other word passes through unchanged.
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "IN"    ? agi_picture()
                            : argument == "SCI" ? converted(agi_picture())
                            : argument == "OUT" ? out()
                            : argument == "CUT" ? folder.path("cut.pic")
                            : argument == "DIR" ? folder.path()
                                                : argument);
    const run_result run = render_program(arguments);
    EXPECT_EQ(run.status, GetParam().status);
    // substr() stops at the end of a shorter text, so an empty standard error fails the comparison
    // instead of throwing.
    EXPECT_EQ(run.err.substr(0, std::string(GetParam().message).size()), GetParam().message) << run.err;
    EXPECT_EQ(run.out, "") << "nothing printed before the refusal";
    EXPECT_EQ(fs::exists(out()), GetParam().writes_output);
}

// Status 2 is for the command line, status 1 for the files it names. An option at the very end
// without its value gets the message about the value, as in ScaleMissing, while one with its value
// gets the message about order, as in OptionAfterThePaths. Messages that go on with a temporary
// path are cut just before it.
const refusal_case refusal_cases[] = {
    {"NoArguments", {}, 2, "tessik-render: expected a picture and an output image\nUsage:", false},
    {"ScaleTooLarge", {"--scale", "9", "IN", "OUT"}, 2, "tessik-render: --scale takes a whole number from 1 to 8", false},
    {"ScaleMissing", {"IN", "OUT", "--scale"}, 2, "tessik-render: --scale takes a whole number from 1 to 8", false},
    {"UnknownScreen", {"--screen", "sky", "IN", "OUT"}, 2, "tessik-render: --screen takes visual, priority", false},
    {"UnknownOption", {"--fast", "IN", "OUT"}, 2, "tessik-render: unknown option '--fast'", false},
    {"OptionAfterThePaths", {"IN", "OUT", "--scale", "2"}, 2,
     "tessik-render: option '--scale' after the paths: options go before them\nUsage:", false},
    {"CompareTakesThree", {"--compare", "IN", "OUT"}, 2, "tessik-render: --compare takes an AGI picture", false},
    {"ScreenWithCompare", {"--compare", "--screen", "visual", "IN", "SCI", "OUT"}, 2,
     "tessik-render: --screen does not go with --compare", false},
    {"FormatWithCompare", {"--format=agi", "--compare", "IN", "SCI", "OUT"}, 2,
     "tessik-render: --format does not go with --compare", false},
    {"ExactWithoutCompare", {"--exact", "IN", "OUT"}, 2, "tessik-render: --exact goes with --compare", false},
    {"UnknownInterpreter", {"--interpreter", "sierra", "IN", "OUT"}, 2,
     "tessik-render: --interpreter takes scummvm or original", false},
    {"InterpreterMissing", {"IN", "OUT", "--interpreter"}, 2, "tessik-render: --interpreter takes scummvm or original",
     false},
    {"TwoStandardInputs", {"--compare", "-", "-", "OUT"}, 2, "tessik-render: only one of the pictures can be", false},
    // Formats are checked before anything is drawn or printed.
    {"SwappedFiles", {"--compare", "SCI", "IN", "OUT"}, 1, "tessik-render: '", false},
    {"AgiAsBoth", {"--compare", "IN", "IN", "OUT"}, 1, "tessik-render: '", false},
    {"SciAsBoth", {"--compare", "SCI", "SCI", "OUT"}, 1, "tessik-render: '", false},
    {"MissingInput", {"/nonexistent/x.agp", "OUT"}, 1,
     "tessik-render: cannot open input '/nonexistent/x.agp': No such file or directory\n", false},
    {"FolderAsInput", {"DIR", "OUT"}, 1, "tessik-render: cannot read input '", false},
    // A name with a line break or a terminal's escape stays on the message's one line, quoted as a shell reads it.
    {"ControlCharactersInName", {"new\nline\x1b[2J.agp", "OUT"}, 1,
     "tessik-render: cannot open input 'new'$'\\n''line'$'\\x1B''[2J.agp': No such file or directory\n", false},
    {"AgiHasNoControlScreen", {"--screen", "control", "IN", "OUT"}, 1, "tessik-render: '", false},
    {"CutShortPictureStillDrawn", {"CUT", "OUT"}, 1,
     "tessik-render: cannot draw '", true},
    {"FullDevice", {"IN", "/dev/full"}, 1, "tessik-render: cannot write output '/dev/full': No space left on device\n",
     false},
    {"UnwritableOutput", {"IN", "/nonexistent/out.png"}, 1,
     "tessik-render: cannot write output '/nonexistent/out.png': No such file or directory\n", false},
};
INSTANTIATE_TEST_SUITE_P(BadInput, RenderRefusals, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// These messages hold whole temporary paths, some in the middle of the sentence, so they are built
// at run time and not kept in the table above.
TEST_F(RenderProgram, SwappedOrWrongFilesAreNamed) {
    const std::string agi = agi_picture(), sci = converted(agi);
    // `agi` and `sci` here are the places on the command line, not the formats: the first case
    // puts the SCI file in the AGI place.
    struct wrong_case {
        std::string agi, sci, message;
    };
    // In the first case both files are wrong for their place, and the message has to be the one
    // about swapping, not one about a single file.
    const wrong_case cases[] = {
        {sci, agi, "'" + sci + "' is an SCI picture and '" + agi + "' is not: the files look swapped"},
        {agi, agi, "'" + agi + "' is not an SCI picture: it does not start with 81 00"},
        {sci, sci, "'" + sci + "' is an SCI picture (it starts with 81 00), not the AGI picture"},
    };
    for (const wrong_case& c : cases) {
        const run_result run = render_program({"--compare", c.agi, c.sci, out()});
        EXPECT_EQ(run.status, 1);
        // 15 is the length of "tessik-render: ", so the comparison covers the prefix and the whole
        // expected message, and leaves out what may follow.
        EXPECT_EQ(run.err.substr(0, 15 + c.message.size()), "tessik-render: " + c.message) << run.err;
    }
}

TEST_F(RenderProgram, CutShortMessageNamesTheOffset) {
    // After 81 00 and F6, bytes 3 to 5 are the line's first point. The next point needs three
    // bytes and finds only 00 05 at 6 and 7, so the data ends at offset 8, the one the message
    // names.
    write_file(folder.path("cut.pic"), from_hex("81 00 F6 00 00 00 00 05"));
    const run_result run = render_program({folder.path("cut.pic"), out()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessik-render: cannot draw '" + folder.path("cut.pic") +
                           "' to its end: picture data cut short: a command ends inside its operands (byte offset 8); "
                           "the image shows what was drawn before\n");
}

TEST_F(RenderProgram, RefusesToWriteOverItsInput) {
    // The program is given a copy, so that a failure of this test cannot damage the example the
    // other tests read.
    const std::string copy = folder.path("copy.agp");
    write_file(copy, read_file(agi_picture()));
    const run_result run = render_program({copy, copy});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessik-render: input '" + copy + "' and output '" + copy + "' are the same file\n");
    // Unchanged contents show that the refusal comes before the output is opened for writing.
    EXPECT_EQ(read_file(copy), read_file(agi_picture()));
}

// An image that cannot be written whole (here the file-size limit stops it)
// leaves the previous image as it was, and no file of its own beside it.
TEST_F(RenderProgram, AnImageNotWrittenWholeKeepsThePreviousOne) {
    const std::string image = folder.path("kept.png");
    const bytes previous = from_hex("89 50 4E 47 0D 0A 1A 0A");
    write_file(image, previous);
    // The limit is set in a shell so that it binds the program and not the test, and exec makes
    // the status the program's own. At scale 4 the image is 1280 x 672, too large for one block.
    // Writing past the limit raises SIGXFSZ, which by default ends a process, so status 1 with a
    // message needs the program to outlive that signal.
    const run_result run = run_program({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" --scale 4 \"$1\" \"$2\"",
                                        TESSIK_RENDER_BINARY, agi_picture(), image});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(image), previous);
    // The single entry is kept.png, which holds only while this test puts no other file in the
    // folder: a call to converted() would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path("")), fs::directory_iterator()), 1);
}

TEST_F(RenderProgram, HelpAndVersionGoToStandardOutput) {
    const run_result help = render_program({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, 7), "Usage: ");
    EXPECT_NE(help.out.find("--interpreter scummvm|original"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const run_result version = render_program({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, 16), "tessik-render - ");
    EXPECT_NE(version.out.find("\nVersion 0.9  07.14.00\n\n"), std::string::npos) << version.out;
    EXPECT_EQ(version.err, "");
    // --version wins over the rest of the command line: "a" and "b" do not exist, and neither is
    // opened.
    EXPECT_EQ(render_program({"--scale", "2", "--version", "a", "b"}).status, 0);
    for (const char* option : {"--help", "--version"}) {
        // Writes to /dev/full fail as on a full disk. Buffered text may fail only when it is
        // flushed, so the program has to check its output at the end, not just each print.
        const run_result full =
            run_program({"/bin/sh", "-c", std::string("exec \"$0\" ") + option + " > /dev/full", TESSIK_RENDER_BINARY});
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_EQ(full.err, "tessik-render: cannot write to standard output: No space left on device\n") << option;
    }
}

// The image on standard output: by "-", by /dev/stdout, by the path standard output was redirected to,
// through a pipe. The PNG stays clean and every text goes to standard error.
TEST_F(RenderProgram, ImageOnStandardOutputStaysClean) {
    const std::string agi = agi_picture(), sci = converted(agi);
    const std::string render = TESSIK_RENDER_BINARY, piped = folder.path("piped.png"), same = folder.path("same.png");
    struct output_case {
        const char* name;
        std::vector<std::string> argv;
        std::string image;  // where the PNG lands: empty for the captured standard output
    };
    // In the third case the shell opens the file as standard output and the program also gets its
    // path, so it must notice that the two are one. In the pipe case there is no exec and the
    // status is that of cat, so there only the report and the PNG tell whether the program
    // succeeded.
    const output_case cases[] = {
        {"dash", {render, "--compare", agi, sci, "-"}, ""},
        {"dev stdout", {render, "--compare", agi, sci, "/dev/stdout"}, ""},
        {"the redirected file", {"/bin/sh", "-c", "exec \"$0\" --compare \"$1\" \"$2\" \"$3\" > \"$3\"", render, agi, sci, same},
         same},
        {"a pipe", {"/bin/sh", "-c", "\"$0\" --compare \"$1\" \"$2\" - | cat > \"$3\"", render, agi, sci, piped}, piped},
    };
    for (const output_case& c : cases) {
        const run_result run = run_program(c.argv);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(is_match_report(run.err)) << c.name << ": " << run.err;
        if (c.image.empty()) {
            EXPECT_EQ(run.out.substr(0, 8), "\x89PNG\r\n\x1a\n") << c.name;
            // read_png() takes a path, so the captured bytes are saved to a file first.
            write_file(folder.path("captured.png"), std::vector<std::uint8_t>(run.out.begin(), run.out.end()));
        } else {
            EXPECT_EQ(run.out, "") << c.name;
        }
        const png_file png = read_png(c.image.empty() ? folder.path("captured.png") : c.image);
        EXPECT_EQ(png.error, "") << c.name;
        EXPECT_EQ(png.width, comparison_width) << c.name;
    }
    // Standard output appended to the image's own file: the image replaces the file, as it would any other.
    const bytes whole = read_file(same);
    // `same` still holds the image from the third case, and >> does not empty it. Equality with
    // `whole` therefore shows one image in the file, not a second one after the first.
    const run_result appended =
        run_program({"/bin/sh", "-c", "exec \"$0\" --compare \"$1\" \"$2\" \"$3\" >> \"$3\"", render, agi, sci, same});
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_TRUE(is_match_report(appended.err)) << appended.err;
    EXPECT_EQ(read_file(same), whole);
    // Standard error joined to it: the figures would corrupt the image, which is not written.
    const run_result joined =
        run_program({"/bin/sh", "-c", "exec \"$0\" --compare \"$1\" \"$2\" - > \"$3\" 2>&1", render, agi, sci, same});
    EXPECT_EQ(joined.status, 1);
    // `2>&1` comes after `>`, so standard error follows standard output into the file, and the
    // message has to be looked for there and not in joined.err.
    const bytes said = read_file(same);
    // Position 0 means that no byte of an image went before the message.
    EXPECT_EQ(std::string(said.begin(), said.end()).find("tessik-render: standard error goes where the image goes"), 0u);
    // A terminal: refused, for the image would garble it.
    const run_result terminal =
        run_program({"/bin/sh", "-c", "exec script -qec \"\\\"$0\\\" \\\"$1\\\" -\" /dev/null", render, agi});
    // script runs the command on a pseudo-terminal, and its -e passes on the command's status.
    // Both output streams reach the terminal, so the message arrives in terminal.out, where line
    // ends may be changed; hence a search and not an equality.
    EXPECT_EQ(terminal.status, 1);
    EXPECT_NE(terminal.out.find("tessik-render: standard output is a terminal, which an image would garble"),
              std::string::npos)
        << terminal.out;
    // A standard output that refuses the image: said, with the reason, and status 1.
    const run_result full = run_program({"/bin/sh", "-c", "exec \"$0\" \"$1\" - > /dev/full", render, agi});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tessik-render: cannot write output to standard output: No space left on device\n");
    // Drawing one picture to standard output prints nothing else.
    const run_result drawn = render_program({agi, "-"});
    EXPECT_EQ(drawn.status, 0);
    EXPECT_EQ(drawn.err, "");
    EXPECT_EQ(drawn.out.substr(0, 4), "\x89PNG");
}

// "-" as a picture reads standard input: the image is the one of the file itself.
TEST_F(RenderProgram, PictureFromStandardInput) {
    const std::string agi = agi_picture(), sci = converted(agi);
    ASSERT_EQ(render_program({agi, out("file.png")}).status, 0);
    // The last argument of run_program() is the file fed to standard input. "-" means input in a
    // picture's place and output in the image's place.
    const run_result piped = run_program({TESSIK_RENDER_BINARY, "-", out("stdin.png")}, agi);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Comparing whole files, not just pixels, also requires that the PNG holds nothing that
    // depends on where the picture came from.
    EXPECT_EQ(read_file(out("stdin.png")), read_file(out("file.png")));

    const run_result by_file = render_program({"--compare", agi, sci, out("cmp-file.png")});
    const run_result compared = run_program({TESSIK_RENDER_BINARY, "--compare", agi, "-", out("cmp-stdin.png")}, sci);
    ASSERT_EQ(compared.status, 0) << compared.err;
    EXPECT_EQ(compared.out, by_file.out);
    EXPECT_EQ(read_file(out("cmp-stdin.png")), read_file(out("cmp-file.png")));

    // No input file is given, so the picture is empty. It is refused like any other data without
    // the 81 00 start, and the message says "standard input" where a path would stand.
    const run_result empty = run_program({TESSIK_RENDER_BINARY, "--compare", agi, "-", out("none.png")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "tessik-render: standard input is not an SCI picture: it does not start with 81 00\n");
    EXPECT_FALSE(fs::exists(out("none.png")));
}

// --interpreter reaches the drawing: the image and the figures are those of the chosen rules.
TEST_F(RenderProgram, InterpreterChoosesTheSciRules) {
    // A textured pattern of size 0: ScummVM reads a texture byte per element, Sierra's interpreter none.
    const bytes probe = from_hex("81 00 F9 20 F4 04 00 0A 0A 00 10 FF");
    write_file(folder.path("probe.sci"), probe);
    // FF alone ends the picture at once, so the AGI screens stay blank and the comparison measures
    // only what the SCI probe draws.
    write_file(folder.path("blank.agp"), from_hex("FF"));
    for (const sci_interpreter rules : {sci_interpreter::scummvm, sci_interpreter::original}) {
        const std::string name = rules == sci_interpreter::original ? "original" : "scummvm";
        auto screens = std::make_unique<sci_screens>();
        // A failed drawing is not an error here: the screens keep what was drawn before it, the
        // program writes that image too, and its status has to be 1 to agree.
        const bool drawn = !draw_sci_picture(probe, *screens, rules);
        const run_result run = render_program({"--interpreter=" + name, folder.path("probe.sci"), out()});
        EXPECT_EQ(run.status, drawn ? 0 : 1) << name << ": " << run.err;
        // The image is read before the comparison below, which writes to the same path.
        const png_file image = read_png(out());
        ASSERT_EQ(image.error, "") << name;
        EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), screens->visual.begin())) << name;

        auto agi = std::make_unique<agi_screens>();
        ASSERT_FALSE(draw_agi_picture(from_hex("FF"), *agi));
        // The figure differs by interpreter, which is what shows that the option reached the
        // comparison: ScummVM's rules draw one pixel of 160 * 168 = 26880, shown as 99.99%, while
        // the original's draw none and give 100.00%. The mapping is that of the default
        // conversion, as --exact is not passed.
        const preview::picture_match match = compare_pictures(*agi, *screens, preview::value_mapping::conversion);
        const run_result compared =
            render_program({"--interpreter", name, "--compare", folder.path("blank.agp"), folder.path("probe.sci"), out()});
        // 8 is the length of "visual: ". The length of the percentage is added because it varies,
        // six characters for 99.99% and seven for 100.00%.
        EXPECT_EQ(compared.out.substr(0, 8 + preview::percentage(match.visual.share()).size()),
                  "visual: " + preview::percentage(match.visual.share()))
            << name << ": " << compared.out;
    }
}

// Real pictures and tessik's output of them, a sample across the games: both drawn, and compared.
TEST(RenderCorpus, DrawsAndComparesRealPictures) {
    const auto pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    temp_folder folder;
    for (std::size_t i = 0; i < pictures.size(); i += pictures.size() / 12) {
        const std::string& agi = pictures[i];
        const conversion_result conversion = convert_in_memory(read_file(agi));
        // The output is written even when the conversion stopped, so that the program can be tried
        // on the incomplete picture as well.
        write_file(folder.path("out.pic"), conversion.output);
        // A picture tessik stops on is said to be one by tessik-render too (status 1); one whose
        // first byte is no picture code is no picture at all, and refused without an image.
        const int expected = conversion.stop ? 1 : 0;
        const bool no_picture = conversion.stop && conversion.stop->offset() == 0;
        // All rounds share one folder, so an image left by the previous picture would otherwise
        // pass for this one's in the checks below.
        fs::remove(folder.path("cmp.png"));
        EXPECT_EQ(render_program({"--screen", "all", agi, folder.path("agi.png")}).status, expected) << agi;
        EXPECT_EQ(render_program({"--screen", "all", folder.path("out.pic"), folder.path("sci.png")}).status, expected)
            << agi;
        const run_result compared = render_program({"--compare", agi, folder.path("out.pic"), folder.path("cmp.png")});
        EXPECT_EQ(compared.status, expected) << agi << compared.err;
        if (no_picture) {
            EXPECT_FALSE(fs::exists(folder.path("cmp.png"))) << agi;
        } else {
            // This covers pictures that stop after their first byte too: the status is 1, yet a
            // readable comparison image is written.
            EXPECT_EQ(read_png(folder.path("cmp.png")).error, "") << agi;
        }
    }
}

}  // namespace
}  // namespace tessik::test
