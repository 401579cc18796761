// Reading the pictures and views of an AGI game folder: its files (found
// without regard to case), its picture and view directories, the volume
// entries and, for v3 games, the packed or compressed resources. Nothing in
// the folder is ever written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessik::games {

inline constexpr int largest_volume = 15;
inline constexpr int volume_count = largest_volume + 1;
inline constexpr int picture_count = 256;  // picture (and view) numbers are bytes in the logic scripts

// The resources read: each has its own directory.
enum class resource_kind { picture, view };

enum class layout {
    v2,                  // PICDIR and VOL.n, 5-byte entry headers
    v2_with_v3_volumes,  // PICDIR and VOL.n, 7-byte entry headers
    v3,                  // <id>DIR and <id>VOL.n, 7-byte entry headers
};

// Where a game's pictures are.
struct game_files {
    std::string folder;
    layout kind = layout::v2;
    std::string prefix;                                 // the v3 prefix as the files write it ("" for v2)
    std::string directory;                              // the directory file's name as found (v2: the picture directory)
    std::string view_directory;                         // v2: the view directory's name as found, "" when absent
    std::array<std::string, volume_count> volumes{};    // each volume file's name as found, "" when absent
    std::array<std::string, volume_count> expected{};   // each volume file's name as the game would write it
    std::array<std::string, volume_count> volume_problems{};  // "vol.0 is a folder, not a file" when no file has the name
};

// Finds the game in `folder`: PICDIR means v2; else an <id>DIR with <id>VOL.n
// files beside it (or unprefixed VOL.n), or DIRS with VOL.n, means v3. The
// error says why the folder holds no game.
struct found_game {
    std::optional<game_files> files;
    std::string error;
};
found_game find_game(const std::string& folder);

// One directory entry: FF FF FF is empty.
struct directory_entry {
    bool empty = true;
    int volume = 0;
    std::uint32_t offset = 0;
};
directory_entry read_entry(std::span<const std::uint8_t, 3> bytes);
// The entries of a directory: three bytes each, a remainder ignored, at most 256.
std::vector<directory_entry> read_directory(std::span<const std::uint8_t> directory);

// The picture (or view) directory of a combined v3 directory file: from the
// second (third) of the four offsets of its header to the nearest larger one
// (or the file's end). The error says why the file has none.
struct directory_part {
    std::span<const std::uint8_t> bytes;
    std::string error;
};
directory_part v3_directory(std::span<const std::uint8_t> file, resource_kind kind);
directory_part v3_picture_directory(std::span<const std::uint8_t> file);

// An entry header in a volume file.
inline constexpr std::uint8_t signature[] = {0x12, 0x34};
inline constexpr std::size_t v2_header_size = 5;
inline constexpr std::size_t v3_header_size = 7;
inline constexpr std::uint8_t packed_flag = 0x80;
struct entry_header {
    bool signed_ok = false;
    int volume = 0;                 // v2: the whole byte; v3: bits 0-6
    bool packed = false;            // v3 only: the picture packing flag
    std::size_t length = 0;         // v2: the data's length; v3: the length once unpacked (U)
    std::size_t stored_length = 0;  // the bytes stored after the header (v2: the same as length)
};
entry_header read_v2_header(std::span<const std::uint8_t, v2_header_size> bytes);
entry_header read_v3_header(std::span<const std::uint8_t, v3_header_size> bytes);

enum class storage { stored, packed, lzw };

// The stored bytes of a v3 entry turned into the picture stream: packed when
// the flag is set, as is when both lengths agree, else LZW; the result must be
// exactly as long as the header says.
struct picture_data {
    std::vector<std::uint8_t> stream;
    storage method = storage::stored;
    std::optional<std::string> error;
};
picture_data unpack_entry(const entry_header& header, std::span<const std::uint8_t> stored);

// One picture (or view) of the directory, read or not.
struct game_picture {
    resource_kind kind = resource_kind::picture;
    int number = 0;
    std::vector<std::uint8_t> stream;  // the bare command stream (or view resource) the converter reads
    std::size_t stored_size = 0;       // the bytes it takes in its volume file, header left out
    storage method = storage::stored;
    std::optional<std::string> bad;    // why the entry gives no picture; the stream is then empty
    std::vector<std::string> notes;    // what is odd about an entry that was read anyway
};

// "picture 5: volume file vol.3 is missing" ("view 5: ..."), for messages outside a table.
std::string describe(const game_picture& picture);
// "picture" or "view".
const char* kind_name(resource_kind kind);

// Reads every picture of the game's directory (or those `wanted` names, by
// number), in number order; each bad entry gets its reason and the reading
// goes on. The error is for a game whose directory cannot be read.
struct game_reading {
    std::vector<game_picture> pictures;
    std::string error;
    bool ok() const { return error.empty(); }
};
game_reading read_pictures(const game_files& files, const std::array<bool, picture_count>* wanted = nullptr);
// The same for the views (never packed: the picture packing flag makes a view entry bad).
game_reading read_views(const game_files& files, const std::array<bool, picture_count>* wanted = nullptr);

}  // namespace tessik::games
