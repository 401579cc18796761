// Hostile and damaged input: every byte of real pictures flipped and every cut
// of them, the reader on tiny buffers, thousands of generated pictures through
// the built program, and streams far larger than any picture. Every run must end
// in a completed conversion or one of the program's stops, with well-formed
// output, in bounded time and memory.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/resource.h>

#include "translate/convert_picture.h"
#include "streams/codes.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"
#include "tests/support/sci_grammar.h"

namespace tessik::test {
namespace {

// No command makes more than six output bytes from each input byte: a point of
// a line run (two bytes) is written once per pass, three bytes each time.
constexpr std::size_t growth_per_byte = 6;
constexpr std::size_t fixed_output = 16;  // header, prologue and end code

// Empty when the conversion of `input` ended as it may, else what went wrong.
std::string conversion_fault(const bytes& input) {
    const conversion_result result = convert_in_memory(input);
    if (result.stop) {
        if (result.stop->kind() != stop_kind::unknown_code && result.stop->kind() != stop_kind::cut_short)
            return std::string("stopped with ") + result.stop->what();
        if (result.stop->offset() > input.size()) return "stopped past the end of the input";
    }
    if (result.output.size() > growth_per_byte * input.size() + fixed_output)
        return "output of " + std::to_string(result.output.size()) + " bytes";
    return sci_grammar_error(result.output, !result.stop.has_value());
}

// A few real pictures: the shipped examples, and two from the corpus when present.
std::vector<std::pair<std::string, bytes>> sweep_pictures() {
    std::vector<std::pair<std::string, bytes>> pictures;
    for (const char* name : {"typical.agp", "textured.agp", "junk-after-end.agp"})
        pictures.emplace_back(name, read_file(example_picture(name)));
    const std::vector<std::string> corpus = corpus_pictures();
    for (const std::size_t at : {std::size_t{0}, corpus.size() / 2})
        if (at < corpus.size()) pictures.emplace_back(corpus[at], read_file(corpus[at]));
    return pictures;
}

TEST(MutationSweep, EveryFlippedByteEndsInAConversionOrAStop) {
    for (const auto& [name, picture] : sweep_pictures()) {
        for (std::size_t at = 0; at < picture.size(); ++at) {
            // All bits flipped, and a code byte in the place (one of the sixteen, by position).
            for (const std::uint8_t replacement : {static_cast<std::uint8_t>(~picture[at]),
                                                   static_cast<std::uint8_t>(first_code + at % 16)}) {
                bytes mutated = picture;
                mutated[at] = replacement;
                const std::string fault = conversion_fault(mutated);
                ASSERT_EQ(fault, "") << name << " with byte " << at << " set to " << int{replacement};
            }
        }
    }
}

TEST(MutationSweep, EveryCutEndsInAConversionOrAStop) {
    for (const auto& [name, picture] : sweep_pictures()) {
        for (std::size_t size = 0; size <= picture.size(); ++size) {
            const bytes cut(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(size));
            ASSERT_EQ(conversion_fault(cut), "") << name << " cut to " << size << " bytes";
        }
    }
}

// The reader keeps the byte before its position and the bytes since a mark
// while they fit, and seeks otherwise: any buffer size gives the same output.
TEST(SmallBuffers, GiveTheSameOutputAsTheDefaultOnes) {
    std::vector<std::string> pictures = corpus_pictures();
    TESSIK_NEED_CORPUS(pictures);
    for (const std::string& path : pictures) {
        const bytes picture = read_file(path);
        const conversion_result expected = convert_in_memory(picture);
        for (const std::size_t size : {2u, 3u, 17u, 256u}) {
            const conversion_result result = convert_in_memory(picture, size);
            ASSERT_EQ(result.stop.has_value(), expected.stop.has_value()) << path << " with buffers of " << size;
            ASSERT_EQ(result.output, expected.output) << path << " with buffers of " << size;
        }
    }
}

// Pictures made to be hard: code bytes where operands are due, textured pens
// (so pen plots take three bytes an element, or wrongly two), coordinates
// beyond the screen, a byte without translation now and then, and an end of
// input anywhere.
class picture_generator {
public:
    explicit picture_generator(unsigned seed) : random_(seed) {}

    bytes next() {
        bytes picture;
        const int commands = below(40) + 1;
        for (int i = 0; i < commands; ++i) add_command(picture);
        if (below(10) < 7) picture.push_back(agi::end);
        if (below(10) < 3) picture.resize(static_cast<std::size_t>(below(static_cast<int>(picture.size()) + 1)));
        return picture;
    }

private:
    int below(int limit) { return static_cast<int>(random_() % static_cast<unsigned>(limit)); }
    // A byte nobody tests: a code byte one time in four.
    std::uint8_t any() { return static_cast<std::uint8_t>(below(4) == 0 ? first_code + below(16) : below(256)); }
    std::uint8_t operand() { return static_cast<std::uint8_t>(below(first_code)); }

    void add_command(bytes& picture) {
        if (below(50) == 0) {  // no translation: a low byte or one of FB to FE
            picture.push_back(static_cast<std::uint8_t>(below(2) ? below(first_code) : 0xFB + below(4)));
            return;
        }
        const auto code = static_cast<std::uint8_t>(agi::visual_colour + below(11));
        picture.push_back(code);
        const int elements = below(4) == 0 ? below(200) : below(8);
        switch (code) {
        case agi::visual_colour: case agi::priority_colour:
            picture.push_back(any());
            break;
        case agi::pen:
            picture.push_back(static_cast<std::uint8_t>(any() | (below(2) ? agi::pen_textured : 0)));
            break;
        case agi::corner_run_y_first: case agi::corner_run_x_first: case agi::relative_line_run:
            picture.insert(picture.end(), {any(), any()});
            for (int e = 0; e < elements; ++e) picture.push_back(operand());
            break;
        case agi::absolute_line_run:
            picture.insert(picture.end(), {any(), any()});
            for (int e = 0; e < elements; ++e) picture.insert(picture.end(), {operand(), any()});
            break;
        case agi::fill: case agi::pen_plot:
            for (int e = 0; e < elements; ++e) {
                picture.insert(picture.end(), {operand(), any()});
                if (code == agi::pen_plot && below(2)) picture.push_back(any());
            }
            break;
        default:
            break;
        }
    }

    std::mt19937 random_;
};

constexpr int generated_shards = 4;
constexpr int pictures_per_shard = 600;

class GeneratedPictures : public testing::TestWithParam<int> {};

// The built program (under the sanitizers in their build) on each generated
// picture: the same output and status as the conversion in memory, no report.
TEST_P(GeneratedPictures, ConvertThroughTheProgramAsInMemory) {
    picture_generator generate(static_cast<unsigned>(1000 + GetParam()));
    temp_folder folder;
    const std::string in = folder.path("in.agp"), out = folder.path("out.pic");
    for (int i = 0; i < pictures_per_shard; ++i) {
        const bytes picture = generate.next();
        const conversion_result expected = convert_in_memory(picture);
        ASSERT_EQ(sci_grammar_error(expected.output, !expected.stop.has_value()), "") << to_hex(picture);
        write_file(in, picture);
        const run_result run = run_program({TESSIK_BINARY, in, out});
        ASSERT_EQ(run.status, expected.stop ? 1 : 0) << to_hex(picture) << "\n" << run.out << run.err;
        ASSERT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
        ASSERT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
        ASSERT_EQ(to_hex(read_file(out)), to_hex(expected.output)) << to_hex(picture);
    }
}
INSTANTIATE_TEST_SUITE_P(Shards, GeneratedPictures, testing::Range(0, generated_shards));

// Streams far larger than any picture (pictures are at most 64 KiB), written
// in chunks to a file and converted into /dev/null.
using chunk_filler = void (*)(bytes& chunk, std::mt19937_64& random);

void random_bytes(bytes& chunk, std::mt19937_64& random) {
    for (auto& b : chunk) b = static_cast<std::uint8_t>(random());
}
// Points of a line run or a pen plot: a tested x below 0xF0, any y.
void points(bytes& chunk, std::mt19937_64& random) {
    for (std::size_t i = 0; i + 1 < chunk.size(); i += 2) {
        chunk[i] = static_cast<std::uint8_t>(random() % first_code);
        chunk[i + 1] = static_cast<std::uint8_t>(random());
    }
}
// Codes with translations only, so every operand is a code byte.
void codes(bytes& chunk, std::mt19937_64& random) {
    for (auto& b : chunk) b = static_cast<std::uint8_t>(agi::visual_colour + random() % 11);
}

struct large_case {
    const char* name;
    const char* head;        // bytes before the body
    chunk_filler body;
    std::size_t megabytes;
    const char* tail;        // bytes after the body
    int status;
    const char* message;     // on standard output
    const char* error;       // on standard error
};

const large_case large_cases[] = {
    // The first byte is a code position, so random bytes stop at the first
    // byte without translation, long before the end.
    {"random bytes", "", random_bytes, 200, "", 1, "Unknown picture code", "unknown picture code"},
    // The list is ended by the end of input; both passes read all of it. The
    // conversion completes, and its output is reported as too large for an
    // SCI interpreter.
    {"line run with no end", "F6 0A 14", points, 100, "", 1, "Done.", "more than the 65520"},
    {"one pen plot list", "F9 07 FA", points, 50, "FF", 1, "Done.", "more than the 65520"},
    // The end codes after the body are taken as any operands still due.
    {"only codes", "", codes, 50, "FF FF FF", 1, "Done.", "more than the 65520"},
};

// Writes head, body and tail to `path`; returns the head and the body's first chunk.
bytes write_large_input(const large_case& c, const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    const auto put = [&file](const bytes& data) {
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    };
    std::mt19937_64 random(4);
    const bytes head = from_hex(c.head);
    put(head);
    bytes chunk(1 << 20), first;
    for (std::size_t i = 0; i < c.megabytes; ++i) {
        c.body(chunk, random);
        if (i == 0) first = concat({head, chunk});
        put(chunk);
    }
    put(from_hex(c.tail));
    EXPECT_TRUE(file.good()) << path;
    return first;
}

// One case after another, each input deleted before the next is written, so
// the disk holds one of them at a time.
TEST(LargeInput, EndsWithTheRightStatusInBoundedMemory) {
    for (const large_case& c : large_cases) {
        SCOPED_TRACE(c.name);
        temp_folder folder;
        const std::string in = folder.path("large.agp");
        const bytes first_chunk = write_large_input(c, in);
        if (std::string(c.message) != "Done.") {
            // Where it stops is known from the first chunk alone.
            const conversion_result early = convert_in_memory(first_chunk);
            ASSERT_TRUE(early.stop.has_value());
            ASSERT_LT(early.stop->offset(), first_chunk.size() / 2);
        }
        const run_result run = run_program({TESSIK_BINARY, in, "/dev/null"}, "/dev/null", 300);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    // The input is streamed through a buffer, never held whole: the largest
    // peak of all the runs stays far below the smallest input.
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 32 * 1024) << "peak resident KiB";
}

}  // namespace
}  // namespace tessik::test
