// tessik-render on files that are no pictures: refused with the reason, the byte offset and
// status 1, and no image; and pictures as large as tessik writes drawn all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/preview/program_support.h"
#include "tests/support/constructed_pictures.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

// 2 KiB of random bytes, the same every run, its first byte no picture code.
bytes random_bytes() {
    std::mt19937 generator(2027);
    bytes data(2048);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(generator());
    data[0] &= 0x7F;
    return data;
}

TEST(RenderNonPictures, FilesThatAreNoPictures) {
    temp_folder folder;
    write_file(folder.path("random.bin"), random_bytes());
    write_file(folder.path("notes.txt"), from_hex("23 20 74 65 73 73 69 6B 0A"));  // "# tessik\n"
    const std::string sci = folder.path("typical.sci");
    ASSERT_EQ(run_program({TESSIK_BINARY, example_picture("typical.agp"), sci}).status, 0);
    struct refused {
        const char* what;
        std::vector<std::string> arguments;
        std::string file, message;
    };
    const std::string out = folder.path("out.png");
    const refused cases[] = {
        {"the ls program", {"/bin/ls", out}, "/bin/ls", "unknown picture code 0x7F at byte 0"},
        {"a text", {folder.path("notes.txt"), out}, folder.path("notes.txt"), "unknown picture code 0x23 at byte 0"},
        {"2 KiB of random bytes", {folder.path("random.bin"), out}, folder.path("random.bin"), "at byte 0"},
        {"the ls program as AGI picture to compare", {"--compare", "/bin/ls", sci, out}, "/bin/ls",
         "unknown picture code 0x7F at byte 0"},
        {"the ls program read as AGI", {"--format", "agi", "/bin/ls", out}, "/bin/ls", "at byte 0"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.what);
        const run_result run = render_program(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "") << "no figures";
        EXPECT_EQ(run.err.rfind("tessik-render: '" + c.file + "' is not an AGI picture: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
        EXPECT_FALSE(fs::exists(out));
    }
}

// The exact conversion of the largest AGI picture writes about 2 MB; tessik-render draws it, and
// states the most it reads when a file is larger.
TEST(RenderNonPictures, PicturesAsLargeAsTessikWritesAreDrawn) {
    temp_folder folder;
    bytes largest;
    for (const constructed_picture& picture : constructed_pictures())
        if (picture.name == "64 KiB of overlapping lines") largest = picture.bytes;
    ASSERT_FALSE(largest.empty());
    write_file(folder.path("lines.agp"), largest);
    ASSERT_EQ(run_program({TESSIK_BINARY, "--exact", folder.path("lines.agp"), folder.path("lines.sci")}).status, 1)
        << "larger than an interpreter loads";
    const std::size_t size = fs::file_size(folder.path("lines.sci"));
    ASSERT_GT(size, std::size_t{1} << 20) << "over the former limit of 1 MiB";
    const run_result drawn = render_program({folder.path("lines.sci"), folder.path("lines.png")});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    const run_result compared =
        render_program({"--exact", "--compare", folder.path("lines.agp"), folder.path("lines.sci"), folder.path("c.png")});
    EXPECT_EQ(compared.status, 0) << compared.err;
    EXPECT_TRUE(is_match_report(compared.out)) << compared.out;
    EXPECT_EQ(compared.out.find("100.00%"), compared.out.find("visual: ") + 8);

    // Past the most it reads: a message that says how much that is.
    bytes huge((std::size_t{16} << 20) + 1, 0xFF);
    huge[0] = 0x81;
    huge[1] = 0x00;
    write_file(folder.path("huge.sci"), huge);
    const run_result refused = render_program({folder.path("huge.sci"), folder.path("huge.png")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is too large for a picture: over 16 MiB, the most tessik-render reads"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(folder.path("huge.png")));
}

}  // namespace
}  // namespace tessik::test
