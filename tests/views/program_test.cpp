// tessik-view as users run it: real files in a temporary folder, real exit
// statuses; where its manners differ from tessik's (the whole input read, a
// refused view leaving no file, the notes and the description in the texts);
// and every real view through the built program.
#include <gtest/gtest.h>

#include <filesystem>

#include "draw/view.h"
#include "tessik/view.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

// Compared whole, with its closing empty line, so a change to the program's version text must be
// made here too.
const std::string banner =
    "tessik-view - AGI to SCI view converter\n"
    "Converts one AGI view resource into an SCI0 view patch file.\n"
    "Version 0.9  07.14.00\n"
    "\n";
// Expected straight after the banner, both for wrong arguments (status 2) and for --help (status
// 0).
const std::string usage = "Usage: tessik-view [--early] agiview sciview\n";
// One loop with one cel, 3 wide and 2 high, transparent colour 0. A run byte holds the colour in
// its high nibble and the length in its low one: 12 is two pixels of colour 1, and the 00 after it
// leaves the third transparent.
const char* const a1 = "01 01 01 00 00 07 00 01 03 00 03 02 00 12 00 01 22 00";
// The same cel at double width, after the two patch bytes 80 00. Here the length is in the high
// nibble, and each row fills all 6 columns: 41 20 is four pixels of colour 1 and two of colour 0.
// The x displacement is 3, half the width.
const char* const a1_sci = "80 00 01 00 00 00 00 00 00 00 0A 00 01 00 00 00 10 00 06 00 02 00 03 00 00 00 41 20 20 42";

run_result tessik_view(const std::vector<std::string>& arguments, const std::string& stdin_path = "/dev/null") {
    std::vector<std::string> argv{TESSIK_VIEW_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv, stdin_path);
}

// GoogleTest makes a new fixture object for each test, so each has a folder of its own and no file
// carries over from one test to another.
class ViewProgram : public testing::Test {
protected:
    // A second call with the same name replaces the file, which the loops over several inputs rely
    // on.
    std::string input(const std::string& hex, const std::string& name = "in.agv") {
        write_file(folder.path(name), from_hex(hex));
        return folder.path(name);
    }
    temp_folder folder;
};

TEST_F(ViewProgram, ConvertsAndSaysDone) {
    const run_result run = tessik_view({input(a1), folder.path("view.000")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, banner + "Done.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(to_hex(read_file(folder.path("view.000"))), to_hex(from_hex(a1_sci)));
}

TEST_F(ViewProgram, EarlyGivesYDisplacementOne) {
    const run_result run = tessik_view({"--early", input(a1), folder.path("view.000")});
    EXPECT_EQ(run.status, 0) << run.err;
    bytes expected = from_hex(a1_sci);
    // 2 patch bytes, then the cel header at offset 16 of the view, whose byte 5 is the y
    // displacement. The rest of the file must stay as it is without the option.
    expected[2 + 16 + 5] = 1;
    EXPECT_EQ(to_hex(read_file(folder.path("view.000"))), to_hex(expected));
}

// The view itself takes standard output here, so the banner and the closing line must move to
// standard error or they would be mixed into its bytes.
TEST_F(ViewProgram, StandardStreamsWithTheTextsOnStandardError) {
    const run_result run = tessik_view({"-", "-"}, input(a1));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(to_hex(bytes(run.out.begin(), run.out.end())), to_hex(from_hex(a1_sci)));
    EXPECT_EQ(run.err, banner + "Done.\n");
}

// The cel's row is eight runs of 15 and one of 10, 130 pixels in all, and the description starts
// at byte 17 hex, just after the row's end. Displacement 130 is 3 more than 127 can give. A cel is
// placed by its middle, so each added column moves the picture by half a column, and 6 columns
// make up the 3. The tab is printed as a backslash and a t.
TEST_F(ViewProgram, NotesAndTheDescriptionInTheTexts) {
    // One cel 130 wide and the description "Key\tring" after it.
    const std::string wide = std::string("01 01 01 ") + "17 00 07 00 01 03 00 82 01 00 " +
                             "1F 1F 1F 1F 1F 1F 1F 1F 1A 00 4B 65 79 09 72 69 6E 67 00";
    const run_result run = tessik_view({input(wide), folder.path("view.001")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, banner +
                           "Note: loop 0 cel 0: 130 pixels wide: x displacement 127 and 6 transparent columns on its left\n"
                           "Description (an SCI0 view has no place for it): Key\\tring\n"
                           "Done.\n");
}

// A refused view: the message with the offset and the reason, status 1, and no file
// made or replaced (the previous one stays).
struct refusal_case {
    const char* name;
    const char* input;
    const char* message;  // after "tessik-view: '<input>': "
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

// ViewProgram is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RefusedViews : public ViewProgram, public testing::WithParamInterface<refusal_case> {};

TEST_P(RefusedViews, LeaveThePreviousFileAndSayWhy) {
    const refusal_case& c = GetParam();
    const std::string in = input(c.input);
    // A known file in the output's place, to show that a refusal neither empties nor replaces it.
    // The second run below uses a name not yet taken, to show that none is created.
    write_file(folder.path("view.000"), from_hex("AA BB"));
    const run_result run = tessik_view({in, folder.path("view.000")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner);
    EXPECT_TRUE(run.err.starts_with("tessik-view: '" + in + "': " + c.message)) << run.err;
    EXPECT_EQ(to_hex(read_file(folder.path("view.000"))), "AA BB");
    const run_result fresh = tessik_view({in, folder.path("view.001")});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_FALSE(fs::exists(folder.path("view.001")));
}

// The offsets in the messages are decimal and count from the start of the view. In the first case
// the cel is 2 wide and its first run, 13 hex at byte 13, is 3 long; in the last the loop offset
// 40 hex is 64, past the 7 bytes given.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedViews,
    testing::Values(
        refusal_case{"RunLongerThanItsRow", "01 01 01 00 00 07 00 01 03 00 02 01 00 13 00",
                     "bad view: the run at byte 13 is longer than what is left of its row\n"},
        refusal_case{"Colours256", "0F F0 01 00 00 07 00 01 03 00 01 01 14 05 00",
                     "a 256-colour view (AGI256-2): SCI0 views have 16 colours\n"},
        refusal_case{"CutShort", "01 01 01 00 00 40 00",
                     "bad view: a header or table due at byte 64 lies past the end of the view\n"}),
    [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// An entry of volume 0 with its header would read as a view of no loops.
TEST_F(ViewProgram, AVolumeEntryWithItsHeaderIsRefused) {
    // The 5-byte header gives the length once and the 7-byte one twice. 12 hex is 18, the true
    // length of the view that follows.
    for (const char* header : {"12 34 00 12 00", "12 34 00 12 00 12 00"}) {
        const std::string in = input(std::string(header) + " " + a1);
        const run_result run = tessik_view({in, folder.path("view.000")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tessik-view: '" + in + "' is an entry of a game's volume file, with its header (12 34 ...) "
                           "still in front: strip the header (5 bytes, 7 in a v3 game), or use tessik-game\n");
        EXPECT_FALSE(fs::exists(folder.path("view.000")));
    }
}

TEST_F(ViewProgram, InputLargerThanAViewIsRefused) {
    write_file(folder.path("big"), bytes(70000, 1));
    const run_result run = tessik_view({folder.path("big"), folder.path("view.000")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessik-view: input '" + folder.path("big") + "' is larger than an AGI view can be (65535 bytes)\n");
    EXPECT_FALSE(fs::exists(folder.path("view.000")));
}

TEST_F(ViewProgram, UsageErrorsTouchNoFile) {
    const std::string in = input(a1);
    // In turn: no output name, one name too many, and the option after the names, where it is not
    // accepted.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{in}, {in, folder.path("a"), folder.path("b")}, {in, folder.path("a"), "--early"}}) {
        const run_result run = tessik_view(arguments);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, banner + usage);
    }
    EXPECT_FALSE(fs::exists(folder.path("a")));
}

TEST_F(ViewProgram, InputAsOutputIsRefused) {
    const std::string in = input(a1);
    const run_result run = tessik_view({in, in});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tessik-view: input '" + in + "' and output '" + in + "' are the same file\n");
    // Opening the output for writing would have emptied the input, so its bytes are checked as
    // well as the message.
    EXPECT_EQ(to_hex(read_file(in)), to_hex(from_hex(a1)));
}

TEST_F(ViewProgram, HelpAndVersion) {
    const run_result help = tessik_view({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(banner + usage)) << help.out;
    const run_result version = tessik_view({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, banner);
}

// Every real view through the built program, in shards for the test runner:
// the file it writes is the library's conversion, drawn back alike by Sierra's
// reading; a refused view leaves no file.
constexpr int view_shards = 4;

// The parameter is the shard's number. Shard n takes the views n, n + 4, n + 8 and so on, so each
// view falls into exactly one shard.
class RealViewsThroughTheProgram : public testing::TestWithParam<int> {};

TEST_P(RealViewsThroughTheProgram, WriteWhatDrawsTheSameCels) {
    const std::vector<std::string> views = corpus_views();
    TESSIK_NEED_VIEWS(views);
    temp_folder folder;
    std::size_t converted = 0, refused = 0;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < views.size(); i += view_shards) {
        const std::string out = folder.path("view");
        // The name is used again for each view. Without the removal, the file of the view before
        // would make a refused one look written.
        fs::remove(out);
        const run_result run = run_program({TESSIK_VIEW_BINARY, views[i], out});
        const bytes agi = read_file(views[i]);
        const view_conversion expected = convert_view(agi);
        // Takes in both a stopped conversion and a view too large for SCI; the program must answer
        // either with status 1.
        if (expected.end != view_ending::completed) {
            EXPECT_EQ(run.status, 1) << views[i];
            EXPECT_FALSE(fs::exists(out)) << views[i];
            ++refused;
            continue;
        }
        ASSERT_EQ(run.status, 0) << views[i] << ": " << run.err;
        const bytes written = read_file(out);
        // Ends the shard at the first difference, so what is drawn below is known to be the
        // library's own result.
        ASSERT_EQ(written, expected.sci) << views[i];
        const draw::view_comparison same =
            draw::compare_views(draw::draw_agi_view(agi), draw::draw_sci_view(written, sci::reading::sierra, false));
        EXPECT_EQ(same.differing, 0u) << views[i] << ": " << same.first_difference;
        ++converted;
    }
    // The program and the library could agree by refusing everything, so more than half of a shard
    // must convert. With 100 views a shard has 25, and at least 13 of them must.
    EXPECT_GT(converted, views.size() / view_shards / 2);
    std::cout << converted << " converted, " << refused << " refused\n";
}

// Range leaves out its end, so the shards are 0 to 3, and a change to view_shards alters the step
// and the range together.
INSTANTIATE_TEST_SUITE_P(Shards, RealViewsThroughTheProgram, testing::Range(0, view_shards));

}  // namespace
}  // namespace tessik::test
