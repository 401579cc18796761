// Reading game folders: the picture packing and LZW of v3 resources, the
// directories, the entry headers, and whole synthetic games with every kind of
// bad entry.
#include <gtest/gtest.h>

#include "games/game.h"
#include "games/unpack.h"
#include "tests/games/game_files.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

using namespace games;

// Either the expected bytes or the expected error.
struct unpack_case {
    // The text fields are hex with optional spaces, turned into bytes by from_hex when a test
    // runs.
    const char* name;
    const char* stored;
    const char* stream;
    // An empty error means the case must succeed. For a failing case the stream is left empty and
    // is never compared.
    const char* error = "";
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages. Without it the struct would be dumped as raw bytes. The other case types below have
// one for the same reason.
void PrintTo(const unpack_case& c, std::ostream* os) { *os << c.name; }

// Checks the two halves of a result separately: the bytes only when success is expected, the
// message only when an error is. The value streamed after an EXPECT or ASSERT is evaluated only
// when the check fails, so the optional is dereferenced there only if it holds an error.
void expect_unpacked(const unpacked& result, const unpack_case& c) {
    if (*c.error == '\0') {
        EXPECT_FALSE(result.error.has_value()) << *result.error;
        // The expected text goes through from_hex and back, so its spacing does not matter, and a
        // mismatch shows as readable hex rather than a list of numbers.
        EXPECT_EQ(to_hex(result.bytes), to_hex(from_hex(c.stream)));
    } else {
        // ASSERT leaves the function here, which keeps the next line from dereferencing an empty
        // optional.
        ASSERT_TRUE(result.error.has_value()) << to_hex(result.bytes);
        EXPECT_EQ(*result.error, c.error);
    }
}

class PicturePacking : public testing::TestWithParam<unpack_case> {};

TEST_P(PicturePacking, UnpacksOrSaysWhyNot) { expect_unpacked(unpack_picture(from_hex(GetParam().stored)), GetParam()); }

// Shared by the cases that reach the end of the input without an FF code: too few half bytes left
// to make one, or no input at all.
const char* const runs_out = "the packed picture runs out before its end code";
// The byte after F0 or F2 is stored as a single half byte, so what follows shifts by four bits
// until the next such operand. N1: F0, then 5 gives 05, then F6 10 20 30 40 F2 are read across
// byte borders, then A gives 0A and F8 is aligned again, so 12 stored bytes become 13. In N2 and
// N4 the FF ends on a high half byte and the last 0 is filler. In N5 the F0 after F9 takes F as
// its operand, leaving one F, which is no end code.
const unpack_case packing_cases[] = {
    {"N1HalfByteRunAndReturnToAlignment", "F0 5F 61 02 03 04 0F 2A F8 50 60 FF",
     "F0 05 F6 10 20 30 40 F2 0A F8 50 60 FF"},
    {"N2EndCodeOnAHighNibble", "F0 1F F0", "F0 01 FF"},
    {"N3TwoColourCommandsInARow", "F0 CF 23 FF", "F0 0C F2 03 FF"},
    {"N4SameLengthAsItsStream", "F0 0F 84 64 7F F0", "F0 00 F8 46 47 FF"},
    {"N5PenByteF0IsUnpackedAsAColourCommand", "F9 F0 FF", "", runs_out},
    {"N6NoEndCode", "F0 5F 61", "", runs_out},
    {"N7EndsInsideTheOperand", "F6 10 F2", "", "the packed picture ends inside the operand of a colour command"},
    {"NothingStored", "", "", runs_out},
};
// The lambda makes the case name part of the test name, so names must be unique within a table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vectors, PicturePacking, testing::ValuesIn(packing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using codes = std::vector<std::pair<unsigned, unsigned>>;

struct lzw_case {
    const char* name;
    // Pairs of a code and the width in bits it is written with. Code 256 resets the table, 257
    // ends the data, and 258 is the first table entry.
    codes input;
    const char* stored;  // the bytes the codes pack into, as the facts list them ("" when not listed)
    // Stays empty in the cases that expect an error, where it is not compared.
    bytes output;
    const char* error = "";
};

void PrintTo(const lzw_case& c, std::ostream* os) { *os << c.name; }

// L6: the 255 byte codes 00..FE at 9 bits, then 41 at 10 bits.
lzw_case width_ten_case() {
    // The first code after a reset adds no entry and each later one adds one, so 255 byte codes
    // fill entries 258 to 511. The 9-bit range is then used up, and the next code must be read at
    // 10 bits.
    lzw_case c{"L6WidthTenAfterEntry511", {{256, 9}}, "", {}};
    for (unsigned k = 0; k < 255; ++k) {
        c.input.push_back({k, 9});
        c.output.push_back(static_cast<std::uint8_t>(k));
    }
    // Both the last byte and the end code are 10 bits wide. A reader that widened one code early
    // or late would lose its place in the bits here.
    c.input.insert(c.input.end(), {{0x41, 10}, {257, 10}});
    c.output.push_back(0x41);
    return c;
}

// L7: byte codes until the table is full, the reset read at 11 bits, then a fresh table.
lzw_case full_table_case() {
    // After the byte code for k, the last entry is 257 + k: 511 at k = 254, 1023 at k = 766 and
    // 2047 at k = 1790. These are the points where the width goes to 10, then to 11, and where the
    // table is full.
    lzw_case c{"L7FullTableStaysAtElevenBits", {{256, 9}}, "", {}};
    for (unsigned k = 0; k <= 1790; ++k) {
        // Only the low eight bits of k are sent, so the codes stay plain bytes while k goes on
        // counting entries.
        c.input.push_back({k & 0xFF, k <= 254 ? 9u : k <= 766 ? 10u : 11u});
        c.output.push_back(static_cast<std::uint8_t>(k & 0xFF));
    }
    // The width does not grow to 12 after entry 2047, so the reset is still 11 bits wide. It takes
    // the width back to 9 for the two codes after it.
    c.input.insert(c.input.end(), {{256, 11}, {0x41, 9}, {257, 9}});
    c.output.push_back(0x41);
    return c;
}

class Lzw : public testing::TestWithParam<lzw_case> {};

TEST_P(Lzw, ExpandsOrSaysWhyNot) {
    const lzw_case& c = GetParam();
    const bytes stored = pack_codes(c.input);
    // Where the packed bytes are listed, the test's own packer is checked against them first, so
    // that a mistake in pack_codes is not taken for one in expand_lzw.
    if (*c.stored != '\0') {
        EXPECT_EQ(to_hex(stored), to_hex(from_hex(c.stored)));
    }
    // The limit is far above what these cases produce. The largest, L7, gives 1792 bytes.
    const unpacked result = expand_lzw(stored, 65535);
    if (*c.error == '\0') {
        EXPECT_FALSE(result.error.has_value()) << *result.error;
        EXPECT_EQ(to_hex(result.bytes), to_hex(c.output));
    } else {
        ASSERT_TRUE(result.error.has_value()) << to_hex(result.bytes);
        EXPECT_EQ(*result.error, c.error);
    }
}

// Codes are packed from the low bit up. In L1, 256 fills byte 0 with 00 and puts its top bit in
// bit 0 of byte 1, where 41 shifted left by one joins it: 82 + 1 = 83. Entry 258 is then 41 42,
// made when 42 followed 41. In L2, 258 is used while it is still being made, so it means the
// previous string plus that string's first byte: 41 41. In L3, 258 must mean 43 43 after the reset
// and no longer 41 42.
const lzw_case lzw_cases[] = {
    {"L1BitOrderAndFirstEntry", {{256, 9}, {0x41, 9}, {0x42, 9}, {258, 9}, {257, 9}}, "00 83 08 11 18 10",
     from_hex("41 42 41 42")},
    {"L2CodeEqualToTheNextFreeEntry", {{256, 9}, {0x41, 9}, {258, 9}, {257, 9}}, "00 83 08 0C 08",
     from_hex("41 41 41")},
    {"L3ResetEmptiesTheTable",
     {{256, 9}, {0x41, 9}, {0x42, 9}, {256, 9}, {0x43, 9}, {0x43, 9}, {258, 9}, {257, 9}},
     "00 83 08 01 38 64 88 C0 80", from_hex("41 42 43 43 43 43")},
    {"L4NoEndCode", {{256, 9}, {0x41, 9}}, "00 83 00", {}, "the LZW data ends without its end code"},
    {"L5CodeNotYetDefined", {{256, 9}, {0x41, 9}, {300, 9}, {257, 9}}, "00 83 B0 0C 08", {},
     "LZW code 300 is not yet defined"},
    width_ten_case(),
    full_table_case(),
    {"NoResetFirstIsAByteCode", {{0x41, 9}, {0x42, 9}, {258, 9}, {257, 9}}, "", from_hex("41 42 41 42")},
    {"EntryCodeBeforeAnyByte", {{256, 9}, {258, 9}, {257, 9}}, "", {}, "LZW code 258 comes before any table entry"},
};
// The suite is named Lzw like the two plain tests below. Those use TEST and the fixture uses
// TEST_P, and the Vectors prefix keeps their full names apart.
INSTANTIATE_TEST_SUITE_P(Vectors, Lzw, testing::ValuesIn(lzw_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes expand to 41, then 41 41, then 41 41 41, so the output would go from 3 bytes to 6 and
// cross the limit of 4 at code 259, before the end code is reached.
TEST(Lzw, StopsOnceTheOutputPassesItsLimit) {
    const unpacked result = expand_lzw(pack_codes({{256, 9}, {0x41, 9}, {258, 9}, {259, 9}, {257, 9}}), 4);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(*result.error, "the LZW data expands to more than 4 bytes");
}

// L6 is 256 codes of 9 bits and 2 of 10, 2324 bits, which round up to 291 bytes. L7 is 256 of 9
// bits, 512 of 10, 1025 of 11 and 2 of 9, 18717 bits, which round up to 2340 bytes. A wrong width
// in either builder would change these sizes.
TEST(Lzw, L6AndL7HaveTheirStatedSizes) {
    EXPECT_EQ(pack_codes(width_ten_case().input).size(), 291u);
    EXPECT_EQ(pack_codes(full_table_case().input).size(), 2340u);
}

struct entry_case {
    const char* name;
    const char* bytes;
    // When this is true the volume and offset in the table are only placeholders, and the test
    // does not look at them.
    bool empty;
    int volume;
    std::uint32_t offset;
};

void PrintTo(const entry_case& c, std::ostream* os) { *os << c.name; }

class DirectoryEntry : public testing::TestWithParam<entry_case> {};

TEST_P(DirectoryEntry, ReadsVolumeAndOffset) {
    const bytes raw = from_hex(GetParam().bytes);
    // The span has a fixed length of 3, so the hex text of a case must hold exactly three bytes.
    const directory_entry e = read_entry(std::span<const std::uint8_t, 3>(raw.data(), 3));
    EXPECT_EQ(e.empty, GetParam().empty);
    if (!GetParam().empty) {
        EXPECT_EQ(e.volume, GetParam().volume);
        EXPECT_EQ(e.offset, GetParam().offset);
    }
}

// The high half of the first byte is the volume and the other 20 bits are the offset, high byte
// first: 12 34 56 is volume 1, offset 0x23456.
const entry_case entry_cases[] = {
    {"AllOnesIsEmpty", "FF FF FF", true, 0, 0},
    {"VolumeAndTwentyBitOffset", "12 34 56", false, 1, 0x23456},
    {"FirstVolumeAtZero", "00 00 00", false, 0, 0},
    // Only FF FF FF is empty: other entries naming volume 15 are read (and fail when VOL.15 is absent).
    {"VolumeFifteenIsNotEmpty", "FF 23 C1", false, 15, 0xF23C1},
    {"LargestOffsetIsNotEmpty", "0F FF FF", false, 0, 0xFFFFF},
};
INSTANTIATE_TEST_SUITE_P(Directories, DirectoryEntry, testing::ValuesIn(entry_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight bytes make two entries and the two bytes left over are dropped. In the second check 300
// entries are cut to 256. Empty entries are kept in the result, so an entry's index stays equal to
// its picture number.
TEST(Directory, IgnoresARemainderAndStopsAt256Entries) {
    EXPECT_EQ(read_directory(from_hex("00 00 05 FF FF FF 10 00")).size(), 2u);
    EXPECT_EQ(read_directory(bytes(3 * 300, 0xFF)).size(), 256u);
    EXPECT_TRUE(read_directory({}).empty());
}

struct v3_directory_case {
    const char* name;
    bytes file;
    // Both stay 0 in the error cases, where they are not compared.
    std::size_t start, size;  // the picture directory's place in the file
    const char* error = "";
};

void PrintTo(const v3_directory_case& c, std::ostream* os) { *os << c.name; }

class CombinedDirectory : public testing::TestWithParam<v3_directory_case> {};

TEST_P(CombinedDirectory, FindsThePictureDirectory) {
    const v3_directory_case& c = GetParam();
    const directory_part part = v3_picture_directory(c.file);
    EXPECT_EQ(part.error, c.error);
    if (*c.error == '\0') {
        // The part must point into the file it was given and not into a copy, since subtracting
        // pointers is only defined within one array. The file belongs to the parameter, which
        // outlives this test body.
        EXPECT_EQ(part.bytes.data() - c.file.data(), static_cast<std::ptrdiff_t>(c.start));
        EXPECT_EQ(part.bytes.size(), c.size);
    }
}

// Only the header and the total size matter to these cases, so the rest is filled with FF.
bytes with_size(bytes header, std::size_t size) {
    header.resize(size, 0xFF);
    return header;
}

// The header holds four 16-bit offsets, low byte first. The second is the picture directory and
// the third the view directory. In Demo3 these are 66 02 = 614 and D9 04 = 1241, so the pictures
// take 627 bytes. In SoundBetweenPicturesAndViews the next part starts at 14, which gives 3 bytes.
// Measuring up to the views at 20 would wrongly give 9.
const v3_directory_case v3_directory_cases[] = {
    // The headers of two real demos (sizes as shipped): the picture directory ends at the view directory.
    {"Demo3", with_size(from_hex("08 00 66 02 D9 04 4F 07"), 2552), 614, 627},
    {"Kq4dem", with_size(from_hex("08 00 F8 00 E5 01 D5 02"), 2711), 248, 237},
    {"G2PictureDirectoryLastRunsToTheEnd", v3_directory(from_hex("00 00 00"), from_hex("00 00 10 FF FF FF"),
                                                        from_hex("00 00 20"), from_hex("00 00 30"), {0, 2, 3, 1}),
     17, 6},
    // The nearest larger offset ends it, whatever the order of the parts.
    {"SoundBetweenPicturesAndViews", v3_directory(from_hex("00 00 00"), from_hex("00 00 10"), from_hex("00 00 20"),
                                                  from_hex("00 00 30 00 00 40"), {0, 1, 3, 2}),
     11, 3},
    {"ShorterThanItsHeader", from_hex("08 00 08 00"), 0, 0, "it is shorter than its 8-byte header (4 bytes)"},
    {"PicturesInsideTheHeader", from_hex("08 00 02 00 08 00 08 00 FF FF FF"), 0, 0,
     "its picture directory starts at 2, inside its 8-byte header"},
    {"PicturesPastItsEnd", from_hex("08 00 00 10 08 00 08 00"), 0, 0,
     "its picture directory starts at 4096, past its end (8 bytes)"},
};
INSTANTIATE_TEST_SUITE_P(Directories, CombinedDirectory, testing::ValuesIn(v3_directory_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct header_case {
    const char* name;
    const char* bytes;
    // Tells whether the entry opens with 12 34. The other fields are read even when it does not.
    bool signed_ok;
    int volume;
    bool packed;
    // The length once unpacked, and the length in the volume file. A v2 header has just one
    // length, so both are the same there.
    std::size_t length, stored_length;
};

void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

class VolumeHeader : public testing::TestWithParam<header_case> {};

TEST_P(VolumeHeader, ReadsItsFields) {
    const header_case& c = GetParam();
    const bytes raw = from_hex(c.bytes);
    // The number of bytes picks the reader: five for v2, otherwise seven for v3. A new case must
    // therefore hold exactly one of these two counts.
    const entry_header h = raw.size() == v2_header_size
                               ? read_v2_header(std::span<const std::uint8_t, v2_header_size>(raw.data(), 5))
                               : read_v3_header(std::span<const std::uint8_t, v3_header_size>(raw.data(), 7));
    EXPECT_EQ(h.signed_ok, c.signed_ok);
    EXPECT_EQ(h.volume, c.volume);
    EXPECT_EQ(h.packed, c.packed);
    EXPECT_EQ(h.length, c.length);
    EXPECT_EQ(h.stored_length, c.stored_length);
}

// Lengths are low byte first: F2 05 is 1522 and CE 05 is 1486. The third byte differs between the
// formats. In v3, 81 means the packing flag with volume 1, while in v2 the whole byte is volume
// 0x81.
const header_case header_cases[] = {
    {"V2", "12 34 02 34 12", true, 2, false, 0x1234, 0x1234},
    {"V2WholeVolumeByte", "12 34 81 05 00", true, 0x81, false, 5, 5},
    {"V2WrongSignature", "21 43 00 05 00", false, 0, false, 5, 5},
    {"V3Packed", "12 34 81 F2 05 CE 05", true, 1, true, 1522, 1486},
    {"V3Stored", "12 34 00 5C 1C 5C 1C", true, 0, false, 7260, 7260},
    {"V3SignatureZero", "00 00 00 03 00 03 00", false, 0, false, 3, 3},
};
INSTANTIATE_TEST_SUITE_P(Headers, VolumeHeader, testing::ValuesIn(header_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct entry_data_case {
    const char* name;
    bool packed;
    std::size_t length;
    bytes stored;
    // Checked in the failing cases too, so the method must be reported even when unpacking goes
    // wrong.
    storage method;
    const char* stream;
    const char* error = "";
};

void PrintTo(const entry_data_case& c, std::ostream* os) { *os << c.name; }

class EntryData : public testing::TestWithParam<entry_data_case> {};

// The flag decides before the lengths do. Without it, equal lengths mean stored and different
// lengths mean LZW. The lengths alone could not tell the first table row from a stored entry,
// since its 6 packed bytes unpack to 6.
TEST_P(EntryData, FlagFirstThenLengths) {
    const entry_data_case& c = GetParam();
    entry_header header;
    header.packed = c.packed;
    header.length = c.length;
    // Taken from the real data, so a case sets only the unpacked length and cannot contradict
    // itself.
    header.stored_length = c.stored.size();
    const picture_data data = unpack_entry(header, c.stored);
    EXPECT_EQ(data.method, c.method);
    EXPECT_EQ(data.error.value_or(""), c.error);
    if (*c.error == '\0') {
        EXPECT_EQ(to_hex(data.stream), to_hex(from_hex(c.stream)));
    }
}

// The two methods report too much data differently. Packed data is unpacked to its end and then
// measured, giving 3 bytes against 2, while LZW stops as soon as it passes the stated length. The
// five codes take 45 bits, so 6 stored bytes, which differs from the stated 3, 4 and 2 and selects
// LZW in those rows.
const entry_data_case entry_data_cases[] = {
    {"FlagWithEqualLengthsIsPacked", true, 6, from_hex("F0 0F 84 64 7F F0"), storage::packed, "F0 00 F8 46 47 FF"},
    {"EqualLengthsIsStored", false, 3, from_hex("F0 01 FF"), storage::stored, "F0 01 FF"},
    {"OtherLengthsIsLzw", false, 3, pack_codes({{256, 9}, {0xF0, 9}, {0x01, 9}, {0xFF, 9}, {257, 9}}),
     storage::lzw, "F0 01 FF"},
    {"PackedShorterThanStated", true, 14, from_hex("F0 5F 61 02 03 04 0F 2A F8 50 60 FF"), storage::packed, "",
     "unpacks to 13 bytes, the header states 14"},
    {"PackedLongerThanStated", true, 2, from_hex("F0 1F F0"), storage::packed, "",
     "unpacks to 3 bytes, the header states 2"},
    {"LzwShorterThanStated", false, 4, pack_codes({{256, 9}, {0xF0, 9}, {0x01, 9}, {0xFF, 9}, {257, 9}}),
     storage::lzw, "", "expands to 3 bytes, the header states 4"},
    {"LzwLongerThanStated", false, 2, pack_codes({{256, 9}, {0xF0, 9}, {0x01, 9}, {0xFF, 9}, {257, 9}}),
     storage::lzw, "", "the LZW data expands to more than 2 bytes"},
};
INSTANTIATE_TEST_SUITE_P(Headers, EntryData, testing::ValuesIn(entry_data_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture as a test expects it: its number, then its stream or its reason.
struct expected_picture {
    int number;
    const char* stream;
    // The reason the picture could not be read, or empty when it could. A bad picture is expected
    // to have an empty stream.
    const char* bad = "";
    // A remark on a picture that was still read. Empty means that no note is expected.
    const char* note = "";
};

// Compares a whole reading in order. Empty directory entries give no picture at all, so an
// expected list simply leaves their numbers out.
void expect_pictures(const game_reading& reading, std::span<const expected_picture> expected) {
    ASSERT_TRUE(reading.ok()) << reading.error;
    // Stops here when the counts differ, because the loop uses one index for both lists.
    ASSERT_EQ(reading.pictures.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const game_picture& got = reading.pictures[i];
        SCOPED_TRACE("picture " + std::to_string(expected[i].number));
        EXPECT_EQ(got.number, expected[i].number);
        EXPECT_EQ(got.bad.value_or(""), expected[i].bad);
        EXPECT_EQ(to_hex(got.stream), to_hex(from_hex(expected[i].stream)));
        // Only the first note is compared.
        EXPECT_EQ(got.notes.empty() ? "" : got.notes.front(), std::string(expected[i].note));
    }
}

// Returns a value, so it cannot use ASSERT, which needs a void function. A folder without a game
// is recorded as a failure, and the test goes on with an empty game_files.
game_files found(const std::string& folder) {
    const found_game game = find_game(folder);
    if (!game.files) ADD_FAILURE() << game.error;
    return game.files.value_or(game_files{});
}

// The same data as case N1 above: 12 stored bytes that unpack to 13.
const char* const n1_stored = "F0 5F 61 02 03 04 0F 2A F8 50 60 FF";
const char* const n1_stream = "F0 05 F6 10 20 30 40 F2 0A F8 50 60 FF";
const char* const n4_stored = "F0 0F 84 64 7F F0";

TEST(SyntheticGame, G1V3WithEveryKindOfEntry) {
    temp_folder folder;
    const bytes lzw = pack_codes({{256, 9}, {0xF0, 9}, {0x01, 9}, {0xFF, 9}, {257, 9}});
    bytes vol0 = v3_entry(0x80, 13, from_hex(n1_stored));                  // 0: packed
    // Offsets are noted before the next entry is appended. With 7-byte headers this one is 19, and
    // the ones below come to 32, 39 and 58, in a volume of 68 bytes.
    const std::size_t lzw_at = vol0.size();
    vol0 = concat({vol0, v3_entry(0x00, 3, lzw)});                         // 3: LZW
    const std::size_t zeros_at = vol0.size();
    vol0 = concat({vol0, bytes(7, 0)});                                    // 7: signature 00 00
    const std::size_t short_at = vol0.size();
    vol0 = concat({vol0, v3_entry(0x80, 14, from_hex(n1_stored))});        // 9: U = 14
    const std::size_t cut_at = vol0.size();
    vol0 = concat({vol0, from_hex("12 34 00 28 00 28 00"), from_hex("F0 01 FF")});  // 8: 40 stated
    // The first entry takes 7 + 3 = 10 bytes, which is where the directory's entry(1, 10) for
    // picture 4 comes from.
    const bytes vol1 = concat({v3_entry(0x01, 3, from_hex("F0 01 FF")),    // 2: stored
                               v3_entry(0x81, 6, from_hex(n4_stored))});   // 4: packed, S = U
    // The position in this list is the picture number, which need not follow the order in the
    // volume. Picture 1 is empty, picture 5 names a volume that is not written, and picture 6
    // points past the end.
    const bytes pictures = concat({entry(0, 0), from_hex("FF FF FF"), entry(1, 0), entry(0, lzw_at), entry(1, 10),
                                   entry(2, 0), entry(0, 0xFFFF), entry(0, zeros_at), entry(0, cut_at),
                                   entry(0, short_at)});
    write_game(folder.path(), {{"TSDIR", v3_directory(from_hex("00 00 00"), pictures, {}, from_hex("FF FF FF"))},
                               {"TSVOL.0", vol0},
                               {"tsvol.1", vol1},
                               {"OBJECT", {}}});
    const game_files files = found(folder.path());
    EXPECT_EQ(files.kind, layout::v3);
    EXPECT_EQ(files.prefix, "TS");
    EXPECT_EQ(files.directory, "TSDIR");
    // Volumes are found whatever the letter case of their names, and are reported as they are
    // spelled in the folder.
    EXPECT_EQ(files.volumes[1], "tsvol.1");
    // The expected messages are built from the real offsets. They are kept in named strings
    // because expected_picture holds bare pointers, which must stay valid until the comparison.
    const std::string vol0_size = std::to_string(vol0.size());
    const std::string past_end = "offset 65535 is past the end of TSVOL.0 (" + vol0_size + " bytes)";
    const std::string zeros = "no entry header at offset " + std::to_string(zeros_at) +
                              " of TSVOL.0: signature 00 00, not 12 34";
    const std::string cut = "the entry at offset " + std::to_string(cut_at) +
                            " of TSVOL.0 states 40 bytes, only 3 follow in the file";
    const std::string short_unpacked = "the entry at offset " + std::to_string(short_at) +
                                       " of TSVOL.0: unpacks to 13 bytes, the header states 14";
    const expected_picture expected[] = {
        {0, n1_stream},
        {2, "F0 01 FF"},
        {3, "F0 01 FF"},
        {4, "F0 00 F8 46 47 FF"},
        {5, "", "volume file TSVOL.2 is missing"},
        {6, "", past_end.c_str()},
        {7, "", zeros.c_str()},
        {8, "", cut.c_str()},
        {9, "", short_unpacked.c_str()},
    };
    const game_reading reading = read_pictures(files);
    expect_pictures(reading, expected);
    EXPECT_EQ(reading.pictures[0].method, storage::packed);
    EXPECT_EQ(reading.pictures[0].stored_size, 12u);
    // Index 2 is picture 3 and index 4 below is picture 5, because the empty picture 1 takes no
    // place in the result.
    EXPECT_EQ(reading.pictures[2].method, storage::lzw);
    EXPECT_EQ(describe(reading.pictures[4]), "picture 5: volume file TSVOL.2 is missing");
}

TEST(SyntheticGame, G2PictureDirectoryLastInTheFile) {
    temp_folder folder;
    // Two empty entries come first, so the only picture has number 2. If the directory's end were
    // not taken from the file size, this last part would have no end.
    const bytes pictures = concat({from_hex("FF FF FF FF FF FF"), entry(0, 0)});
    write_game(folder.path(),
               {{"gdir", v3_directory(from_hex("00 00 00"), pictures, from_hex("FF FF FF"), from_hex("FF FF FF"),
                                      {0, 2, 3, 1})},
                {"gvol.0", v3_entry(0, 3, from_hex("F0 02 FF"))}});
    const expected_picture expected[] = {{2, "F0 02 FF"}};
    expect_pictures(read_pictures(found(folder.path())), expected);
}

TEST(SyntheticGame, G3V2WithUpperCaseNames) {
    temp_folder folder;
    const bytes good = v2_entry(0, from_hex("F0 01 FF"));
    const bytes other_volume = v2_entry(1, from_hex("F0 02 FF"));
    const bytes wrong = from_hex("21 43 00 03 00 F0 01 FF");
    const bytes cut = from_hex("12 34 00 09 00 F0 01 FF");
    const bytes vol0 = concat({good, other_volume, wrong, cut});
    // Here headers are 5 bytes and each of the four entries takes 8, so these are 8, 16 and 24,
    // and the volume is 32 bytes long.
    const std::size_t other_at = good.size(), wrong_at = other_at + other_volume.size(),
                      cut_at = wrong_at + wrong.size();
    // Picture 4 points at exactly the volume's size, 32, the first offset that counts as past the
    // end. Picture 5 points at the entry whose header names volume 1 although it lies in VOL.0. It
    // is read all the same and only gets a note.
    const bytes pictures = concat({entry(0, 0), entry(3, 0), entry(0, wrong_at), entry(0, cut_at),
                                   entry(0, vol0.size()), entry(0, other_at)});
    write_game(folder.path(), {{"PICDIR", pictures}, {"LOGDIR", entry(0, 0)}, {"VOL.0", vol0}});
    const game_files files = found(folder.path());
    EXPECT_EQ(files.kind, layout::v2);
    EXPECT_EQ(files.volumes[0], "VOL.0");
    const std::string wrong_reason = "no entry header at offset " + std::to_string(wrong_at) +
                                     " of VOL.0: signature 21 43, not 12 34";
    const std::string cut_reason = "the entry at offset " + std::to_string(cut_at) +
                                   " of VOL.0 states 9 bytes, only 3 follow in the file";
    const std::string past_reason =
        "offset " + std::to_string(vol0.size()) + " is past the end of VOL.0 (" + std::to_string(vol0.size()) + " bytes)";
    const std::string note = "the entry header at offset " + std::to_string(other_at) + " of VOL.0 names volume 1";
    const expected_picture expected[] = {
        {0, "F0 01 FF"},
        {1, "", "volume file VOL.3 is missing"},
        {2, "", wrong_reason.c_str()},
        {3, "", cut_reason.c_str()},
        {4, "", past_reason.c_str()},
        {5, "F0 02 FF", "", note.c_str()},
    };
    expect_pictures(read_pictures(files), expected);
}

TEST(SyntheticGame, G4V2DirectoriesWithV3Volumes) {
    temp_folder folder;
    bytes vol0;
    // Ten entries of 7 + 1 bytes put the picture at offset 80. The file names look like v2, so
    // only the contents of the volume can show that its headers are v3. Read as v2, the picture's
    // header would end two bytes early.
    for (int i = 0; i < 10; ++i) vol0 = concat({vol0, v3_entry(0, 1, from_hex("00"))});
    const std::size_t picture_at = vol0.size();
    vol0 = concat({vol0, v3_entry(0x80, 13, from_hex(n1_stored))});
    write_game(folder.path(), {{"picdir", entry(0, picture_at)}, {"logdir", entry(0, 0)}, {"vol.0", vol0}});
    const game_files files = found(folder.path());
    EXPECT_EQ(files.kind, layout::v2_with_v3_volumes);
    const expected_picture expected[] = {{0, n1_stream}};
    expect_pictures(read_pictures(files), expected);
}

// The other side of the previous test: nine v3 entries in the volume are too few to change the
// layout from v2.
TEST(SyntheticGame, NineV3HeadersAreStillV2) {
    temp_folder folder;
    bytes vol0;
    for (int i = 0; i < 9; ++i) vol0 = concat({vol0, v3_entry(0, 1, from_hex("00"))});
    write_game(folder.path(), {{"picdir", entry(0, 0)}, {"logdir", entry(0, 0)}, {"vol.0", vol0}});
    EXPECT_EQ(found(folder.path()).kind, layout::v2);
}

TEST(SyntheticGame, V2WithPrefixedVolumes) {
    temp_folder folder;
    // A prefix on the volumes alone does not make the game v3, since picdir is there. The prefix
    // must also appear in the name given for a missing volume.
    write_game(folder.path(), {{"picdir", concat({entry(0, 0), entry(1, 0)})},
                               {"kqvol.0", v2_entry(0, from_hex("F0 01 FF"))}});
    const game_files files = found(folder.path());
    EXPECT_EQ(files.kind, layout::v2);
    const expected_picture expected[] = {{0, "F0 01 FF"}, {1, "", "volume file kqvol.1 is missing"}};
    expect_pictures(read_pictures(files), expected);
}

TEST(SyntheticGame, ChosenPicturesOnly) {
    temp_folder folder;
    const bytes one = v2_entry(0, from_hex("F0 01 FF")), two = v2_entry(0, from_hex("F0 02 FF"));
    write_game(folder.path(), {{"picdir", concat({entry(0, 0), entry(0, one.size()), entry(3, 0)})},
                               {"vol.0", concat({one, two})}});
    std::array<bool, picture_count> wanted{};
    // Indexed by picture number. Picture 0 could be read but is not asked for, and 200 lies beyond
    // the three entries of the directory, so neither shows up, not even as a bad picture.
    wanted[1] = wanted[2] = wanted[200] = true;
    const expected_picture expected[] = {{1, "F0 02 FF"}, {2, "", "volume file vol.3 is missing"}};
    expect_pictures(read_pictures(found(folder.path()), &wanted), expected);
}

// Offset 0 is inside the file but only 3 of the 5 header bytes are there, so the message differs
// from the one for an offset past the end.
TEST(SyntheticGame, EntryHeaderCutByTheEndOfTheFile) {
    temp_folder folder;
    write_game(folder.path(), {{"picdir", entry(0, 0)}, {"vol.0", from_hex("12 34 00")}});
    const expected_picture expected[] = {
        {0, "", "the entry header at offset 0 of vol.0 runs past the end of the file (3 bytes)"}};
    expect_pictures(read_pictures(found(folder.path())), expected);
}

struct folder_case {
    const char* name;
    // Maps file names to contents. Empty contents are enough here, because the search fails on the
    // names.
    std::map<std::string, bytes> files;
    const char* error;  // after the folder's name
};

void PrintTo(const folder_case& c, std::ostream* os) { *os << c.name; }

class NoGame : public testing::TestWithParam<folder_case> {};

TEST_P(NoGame, SaysWhy) {
    temp_folder folder;
    write_game(folder.path(), GetParam().files);
    const found_game game = find_game(folder.path());
    EXPECT_FALSE(game.files.has_value());
    EXPECT_EQ(game.error, "'" + folder.path() + "' " + GetParam().error);
}

const char* const no_game = "holds no AGI game: no PICDIR, no <id>DIR with <id>VOL.n files beside it";
// In the last case logdir would fit the <id>DIR pattern, but the volume beside it is vol.0 and not
// logvol.0, so it does not count as a v3 game.
const folder_case no_game_cases[] = {
    {"EmptyFolder", {}, no_game},
    {"DirectoryWithoutVolumes", {{"kqdir", {}}, {"object", {}}}, no_game},
    {"OnlyV2DirectoriesButNoPicdir", {{"logdir", {}}, {"vol.0", {}}}, no_game},
};
INSTANTIATE_TEST_SUITE_P(Folders, NoGame, testing::ValuesIn(no_game_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoGame, AMissingFolderIsNoFolder) {
    // The folder itself exists, but nothing is created under the name "absent".
    temp_folder folder;
    EXPECT_EQ(find_game(folder.path("absent")).error, "'" + folder.path("absent") + "' is not a folder");
}

TEST(SyntheticGame, UnprefixedVolumesAndDirs) {
    temp_folder folder;
    // A v3 game may also have no prefix at all, with DIRS as its directory file and plain VOL
    // names.
    write_game(folder.path(), {{"DIRS", v3_directory({}, entry(0, 0), {}, {})},
                               {"VOL.0", v3_entry(0, 3, from_hex("F0 03 FF"))}});
    const game_files files = found(folder.path());
    EXPECT_EQ(files.kind, layout::v3);
    EXPECT_EQ(files.directory, "DIRS");
    const expected_picture expected[] = {{0, "F0 03 FF"}};
    expect_pictures(read_pictures(files), expected);
}

TEST(SyntheticGame, DirectoryTooShortIsAGameError) {
    temp_folder folder;
    // The names are enough for find_game to accept the folder. The two-byte directory is noticed
    // only when pictures are read, and then fails the whole reading rather than a single picture.
    write_game(folder.path(), {{"xdir", from_hex("08 00")}, {"xvol.0", {}}});
    const game_reading reading = read_pictures(found(folder.path()));
    EXPECT_EQ(reading.error, "xdir holds no picture directory: it is shorter than its 8-byte header (2 bytes)");
}

// Views are read like pictures, from their own directory: VIEWDIR in v2
// games, the third part of a v3 directory file; a view entry with the picture
// packing flag is bad, an LZW one is expanded.
TEST(SyntheticGame, ViewsFromViewdirBesidePictures) {
    temp_folder folder;
    const bytes vol0 = concat({v2_entry(0, from_hex("F0 01 FF")), v2_entry(0, from_hex("01 01 00 00 00"))});
    // The picture entry takes 5 + 3 = 8 bytes, so the view starts at offset 8. The empty first
    // entry makes it view 1.
    write_game(folder.path(), {{"picdir", entry(0, 0)}, {"viewdir", concat({from_hex("FF FF FF"), entry(0, 8)})},
                               {"vol.0", vol0}});
    const game_files files = found(folder.path());
    EXPECT_EQ(files.view_directory, "viewdir");
    const expected_picture views[] = {{1, "01 01 00 00 00"}};
    // Views come back in the same game_reading type, also under pictures. The describe check below
    // makes sure that they are still called views in messages.
    const game_reading reading = read_views(files);
    expect_pictures(reading, views);
    EXPECT_EQ(describe(reading.pictures[0]), "view 1: read");
    const expected_picture pictures[] = {{0, "F0 01 FF"}};
    expect_pictures(read_pictures(files), pictures);
}

TEST(SyntheticGame, AV2GameWithoutViewdirHasNoViews) {
    temp_folder folder;
    write_game(folder.path(), {{"picdir", entry(0, 0)}, {"vol.0", v2_entry(0, from_hex("F0 01 FF"))}});
    // The game itself is still found. Only asking for its views gives the error.
    EXPECT_EQ(read_views(found(folder.path())).error, "the game has no VIEWDIR");
}

TEST(SyntheticGame, V3ViewsStoredCompressedAndWronglyPacked) {
    temp_folder folder;
    const bytes view = from_hex("01 01 00 00 00");
    // Seven codes of 9 bits take 8 bytes, which differs from the view's 5, so the entry is taken
    // as LZW.
    const bytes lzw = pack_codes({{256, 9}, {0x01, 9}, {0x01, 9}, {0x00, 9}, {0x00, 9}, {0x00, 9}, {257, 9}});
    const bytes stored = v3_entry(0, view.size(), view);
    const bytes compressed = v3_entry(0, view.size(), lzw);
    // Holds the plain view bytes with equal lengths, so the flag is the only thing that sets it
    // apart from the stored entry.
    const bytes packed = v3_entry(0x80, view.size(), view);
    const bytes vol0 = concat({stored, compressed, packed});
    const bytes views = concat({entry(0, 0), entry(0, stored.size()), entry(0, stored.size() + compressed.size())});
    write_game(folder.path(), {{"xdir", v3_directory(from_hex("FF FF FF"), entry(0, 0), views, from_hex("FF FF FF"))},
                               {"xvol.0", vol0}});
    const std::string flagged = "the entry at offset " + std::to_string(stored.size() + compressed.size()) +
                                " of xvol.0 has the picture packing flag, on a view";
    const expected_picture expected[] = {{0, "01 01 00 00 00"}, {1, "01 01 00 00 00"}, {2, "", flagged.c_str()}};
    const game_reading reading = read_views(found(folder.path()));
    expect_pictures(reading, expected);
    EXPECT_EQ(reading.pictures[1].method, storage::lzw);
}

TEST(SyntheticGame, V3ViewDirectoryPastTheEndIsAGameError) {
    temp_folder folder;
    // The third offset is 40 00 = 64, while the file is only its 8-byte header.
    write_game(folder.path(), {{"xdir", from_hex("08 00 08 00 40 00 08 00")}, {"xvol.0", {}}});
    EXPECT_EQ(read_views(found(folder.path())).error,
              "xdir holds no view directory: its view directory starts at 64, past its end (8 bytes)");
}

}  // namespace
}  // namespace tessik::test
