/*
 * Finds an AGI game in a folder and reads its pictures or views out of the volume files. find_game
 * lists the folder once, matches names without regard to case, and settles the layout, which
 * decides where the directories are and which entry header is expected. read_pictures and
 * read_views then share read_resources, which walks the directory and has read_picture locate,
 * check and, where needed, unpack each entry. Trouble with one entry is stored in that entry's
 * `bad` text and the reading goes on; trouble with the directory ends the reading with an error.
 */
#include "games/game.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "base/quoted.h"
#include "games/unpack.h"

namespace tessik::games {

namespace {

constexpr std::uint8_t empty_entry = 0xFF;
// Far above any directory (a v3 file's offsets are 16 bits), low enough to refuse a wrong file quickly.
constexpr std::size_t largest_directory_file = 1 << 20;
// ScummVM's test for v2 directories with v3 volumes: this many 7-byte headers from the start of logic 0's volume.
constexpr int v3_volume_test_headers = 10;
// These names also end in "dir", so find_v3 has to skip them or it would take one for a v3
// directory with a prefix such as "log".
constexpr const char* v2_directory_names[] = {"logdir", "picdir", "viewdir", "snddir"};

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool ends_with_upper(const std::string& name, std::size_t count) {
    // Characters without case count as upper, so the dot and digit of "VOL.0" do not matter. A
    // name shorter than count gives false.
    return name.size() >= count &&
           std::all_of(name.end() - static_cast<std::ptrdiff_t>(count), name.end(),
                       [](unsigned char c) { return !std::islower(c); });
}

// Closes a descriptor at the end of its scope. Files are opened without
// waiting (O_NONBLOCK), so that a pipe put in a file's place cannot stop the reading.
class open_file {
public:
    // Takes ownership of the descriptor. A negative one, from a failed open, is accepted and not
    // closed, so callers test get() afterwards.
    explicit open_file(int fd) : fd_(fd) {}
    // A copy would close the same descriptor twice, and the second close could hit a file opened
    // in the meantime under that number.
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;
    ~open_file() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `count` bytes at `offset`; an error text when the system refuses.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& into) {
    // The buffer is sized for the full request and cut to what arrived at the end. Reaching the
    // end of the file is no error here, so callers must compare the size of `into` with what they
    // asked for.
    into.resize(count);
    std::size_t filled = 0;
    while (filled < count) {
        // pread may return fewer bytes than asked, hence the loop; it leaves the descriptor's own
        // position alone, so each read states its full offset.
        const ssize_t got = ::pread(fd, into.data() + filled, count - filled, static_cast<off_t>(offset + filled));
        // A signal interrupted the call before any data came; the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::string(std::strerror(errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    into.resize(filled);
    return std::nullopt;
}

struct file_contents {
    std::vector<std::uint8_t> bytes;
    std::string error;
};

file_contents read_small_file(const std::string& folder, const std::string& name) {
    file_contents result;
    open_file file(::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // errno is used right after the failing call, before the descriptor's destructor can run
    // close() and change it.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        result.error = "cannot open " + name + ": " + std::strerror(errno);
        return result;
    }
    // The type is checked on the open descriptor rather than by name, since the name may have come
    // to mean something else after the folder was listed.
    if (!S_ISREG(info.st_mode)) {
        result.error = name + " is no longer a regular file";
        return result;
    }
    // Checked before read_at, which allocates the whole size at once.
    if (static_cast<std::uint64_t>(info.st_size) > largest_directory_file) {
        result.error = name + " is too large for a directory file (" + std::to_string(info.st_size) + " bytes)";
        return result;
    }
    if (const auto error = read_at(file.get(), 0, static_cast<std::size_t>(info.st_size), result.bytes))
        result.error = "cannot read " + name + ": " + *error;
    return result;
}

// What a name of a folder that is no regular file leads to, as "vol.0 is ..." says it.
std::string what_it_is(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // status() follows symbolic links, so a link to a folder is described as a folder.
    const fs::file_status target = fs::status(path, error);
    if (error) return "a symbolic link that leads nowhere (" + error.message() + ")";
    switch (target.type()) {
    case fs::file_type::directory: return "a folder, not a file";
    case fs::file_type::fifo: return "a pipe, not a file";
    case fs::file_type::character:
    case fs::file_type::block: return "a device, not a file";
    case fs::file_type::socket: return "a socket, not a file";
    default: return "not a regular file";
    }
}

// The regular files of a folder by lower-cased name (the first in sorted order wins a
// clash), and what each other name of it is (a folder, a pipe, a link to nowhere), so
// that a file the game needs can be said to be no file rather than missing.
struct folder_names {
    // Maps the lower-cased name to the name as it is on disk, which is the one needed to open the
    // file.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> others;  // lower-cased name -> "VOL.0 is a folder, not a file"
};

std::optional<std::string> list_folder(const std::string& folder, folder_names& names) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return quoted_name(folder) + " is not a folder";
    std::vector<std::string> found, other;
    // The error_code forms keep the iteration from throwing. A failure part way ends the loop and
    // is reported below, so a partial listing is not used.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        (it->is_regular_file(ignored) ? found : other).push_back(it->path().filename().string());
    }
    if (error) return "cannot read folder " + quoted_name(folder) + ": " + error.message();
    // The directory iterator gives no fixed order, so sorting makes the winner of a clash
    // predictable. In byte order capitals come first, and emplace keeps the first entry: of
    // "VOL.0" and "vol.0", "VOL.0" is kept.
    std::sort(found.begin(), found.end());
    std::sort(other.begin(), other.end());
    for (const std::string& name : found) names.files.emplace(lower(name), name);
    for (const std::string& name : other)
        names.others.emplace(lower(name), name + " is " + what_it_is(fs::path(folder) / name));
    return std::nullopt;
}

std::string find_name(const folder_names& names, const std::string& lower_name) {
    // Returns the name as spelled on disk, or an empty string when no regular file has it; callers
    // use the empty string as "absent".
    const auto it = names.files.find(lower_name);
    return it == names.files.end() ? std::string() : it->second;
}

// Why the name is no regular file of the folder, when something else has it.
std::string no_file(const folder_names& names, const std::string& lower_name) {
    // A regular file wins over a folder or pipe whose name differs only in case, so no problem is
    // reported then.
    if (names.files.contains(lower_name)) return {};
    const auto it = names.others.find(lower_name);
    return it == names.others.end() ? std::string() : it->second;
}

// Fills in the volume files `prefix`VOL.n, written in the case of the directory file's name.
bool find_volumes(const folder_names& names, const std::string& prefix, bool upper_case, game_files& files) {
    // Every slot is written on each call, so a second try with another prefix leaves nothing of
    // the first. One volume found is enough for true; gaps are kept as empty names with the
    // expected name beside them, to be reported when an entry needs that volume.
    bool any = false;
    for (int n = 0; n < volume_count; ++n) {
        files.volumes[n] = find_name(names, lower(prefix) + "vol." + std::to_string(n));
        files.expected[n] = prefix + (upper_case ? "VOL." : "vol.") + std::to_string(n);
        files.volume_problems[n] = no_file(names, lower(prefix) + "vol." + std::to_string(n));
        any = any || !files.volumes[n].empty();
    }
    return any;
}

// Whether logic 0's volume file opens with ten 7-byte entry headers of its own volume.
bool holds_v3_headers(const game_files& files, const folder_names& names) {
    const std::string logdir = find_name(names, "logdir");
    if (logdir.empty()) return false;
    const file_contents logic = read_small_file(files.folder, logdir);
    if (!logic.error.empty() || logic.bytes.size() < 3) return false;
    const directory_entry first = read_entry(std::span<const std::uint8_t, 3>(logic.bytes.data(), 3));
    // The empty flag is tested first because an empty entry's volume number is only the top half
    // of 0xFF, not a real volume.
    if (first.empty || files.volumes[first.volume].empty()) return false;
    open_file volume(::open((files.folder + "/" + files.volumes[first.volume]).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (volume.get() < 0) return false;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < v3_volume_test_headers; ++i) {
        // read_at returns a text on failure, so a true value here means an error. A volume too
        // short for all ten headers fails the test as well.
        if (read_at(volume.get(), offset, v3_header_size, bytes) || bytes.size() < v3_header_size) return false;
        const entry_header header = read_v3_header(std::span<const std::uint8_t, v3_header_size>(bytes.data(), v3_header_size));
        if (!header.signed_ok || header.volume != first.volume) return false;
        // Entries are expected to follow each other without gaps: a header at 0 with 100 stored
        // bytes puts the next one at 7 + 100 = 107. Data with v2 headers soon breaks this chain,
        // as the bytes at the computed place are then not a signature.
        offset += v3_header_size + header.stored_length;
    }
    return true;
}

// The prefix of the first file named <id>VOL.0, or "" when there is none.
std::string volume_prefix(const folder_names& names) {
    // The length test leaves out a plain "vol.0", which has no prefix. The match is on the
    // lower-cased name but the prefix is cut from the real one, so "ABVOL.0" gives "AB".
    for (const auto& [lower_name, name] : names.files)
        if (lower_name.size() > 5 && lower_name.ends_with("vol.0")) return name.substr(0, name.size() - 5);
    return {};
}

bool is_v2_directory(const std::string& lower_name) {
    return std::any_of(std::begin(v2_directory_names), std::end(v2_directory_names),
                       [&](const char* name) { return lower_name == name; });
}

// A v3 game: the first <id>DIR with <id>VOL.n files, else the first with unprefixed VOL.n, else DIRS.
bool find_v3(const folder_names& names, game_files& files) {
    // The prefixed pass covers the whole folder before the unprefixed one starts, so a directory
    // with volumes of its own prefix wins over an earlier name that merely has plain VOL.n files
    // near it.
    for (const bool prefixed : {true, false}) {
        for (const auto& [lower_name, name] : names.files) {
            // A bare "dir" has no prefix and is skipped, as are the v2 directory names.
            if (lower_name.size() <= 3 || !lower_name.ends_with("dir") || is_v2_directory(lower_name)) continue;
            const std::string prefix = prefixed ? name.substr(0, name.size() - 3) : std::string();
            if (find_volumes(names, prefix, ends_with_upper(name, 3), files)) {
                files.directory = name;
                files.prefix = prefix;
                return true;
            }
        }
    }
    // "dirs" does not end in "dir", so the loop above cannot have matched it.
    const std::string dirs = find_name(names, "dirs");
    if (dirs.empty() || !find_volumes(names, "", ends_with_upper(dirs, 4), files)) return false;
    files.directory = dirs;
    return true;
}

std::string at_offset(std::uint32_t offset, const std::string& volume) {
    return "offset " + std::to_string(offset) + " of " + volume;
}

std::string hex_pair(std::uint8_t a, std::uint8_t b) {
    // Gives the same form as the "12 34" in the signature message: 0x1A and 0x05 become "1A 05".
    static const char digits[] = "0123456789ABCDEF";
    return {digits[a >> 4], digits[a & 15], ' ', digits[b >> 4], digits[b & 15]};
}

// An open volume file and its size, opened on first use.
struct volume_file {
    // Set on the first attempt, successful or not, so a missing volume is not opened again for
    // each entry and each of them gets the same error text.
    bool tried = false;
    std::unique_ptr<open_file> file;
    std::uint64_t size = 0;
    std::string error;
};

class volume_files {
public:
    // Keeps a reference, so the game_files must outlive this object.
    explicit volume_files(const game_files& files) : files_(files) {}

    // The open volume, or the reason it cannot be read.
    const volume_file& get(int volume) {
        volume_file& v = volumes_[volume];
        if (v.tried) return v;
        v.tried = true;
        if (files_.volumes[volume].empty()) {
            // A name held by a folder, pipe or the like gives a more exact reason than "missing".
            v.error = files_.volume_problems[volume].empty()
                          ? "volume file " + files_.expected[volume] + " is missing"
                          : "volume file " + files_.volume_problems[volume];
            return v;
        }
        v.file = std::make_unique<open_file>(
            ::open((files_.folder + "/" + files_.volumes[volume]).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        if (v.file->get() < 0 || ::fstat(v.file->get(), &info) != 0)
            v.error = "cannot open volume file " + files_.volumes[volume] + ": " + std::strerror(errno);
        else if (!S_ISREG(info.st_mode))
            v.error = "volume file " + files_.volumes[volume] + " is no longer a regular file";
        else
            v.size = static_cast<std::uint64_t>(info.st_size);
        return v;
    }

private:
    const game_files& files_;
    // A fixed array, so the references get() hands out stay valid while other volumes are opened.
    std::array<volume_file, volume_count> volumes_{};
};

// Reads the picture or view an entry locates; sets `bad` when there is none.
void read_picture(const directory_entry& entry, const game_files& files, volume_files& volumes, game_picture& picture) {
    // The checks run from the outside in: volume, offset, header, signature, stated length, data.
    // Each relies on the ones before it, and the first that fails sets `bad` and returns, leaving
    // the stream empty.
    const volume_file& volume = volumes.get(entry.volume);
    if (!volume.error.empty()) {
        picture.bad = volume.error;
        return;
    }
    const std::string& name = files.volumes[entry.volume];
    // Both the v3 layout and v2 directories with v3 volumes use the 7-byte header; only plain v2
    // has the shorter one.
    const bool v3_headers = files.kind != layout::v2;
    const std::size_t header_size = v3_headers ? v3_header_size : v2_header_size;
    if (entry.offset >= volume.size) {
        picture.bad = "offset " + std::to_string(entry.offset) + " is past the end of " + name + " (" +
                      std::to_string(volume.size) + " bytes)";
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (const auto error = read_at(volume.file->get(), entry.offset, header_size, bytes)) {
        picture.bad = "cannot read " + name + ": " + *error;
        return;
    }
    // The offset lies inside the file, but the header may still be cut off by its end, which
    // read_at shows as a short result.
    if (bytes.size() < header_size) {
        picture.bad = "the entry header at " + at_offset(entry.offset, name) + " runs past the end of the file (" +
                      std::to_string(volume.size) + " bytes)";
        return;
    }
    const entry_header header =
        v3_headers ? read_v3_header(std::span<const std::uint8_t, v3_header_size>(bytes.data(), v3_header_size))
                   : read_v2_header(std::span<const std::uint8_t, v2_header_size>(bytes.data(), v2_header_size));
    if (!header.signed_ok) {
        picture.bad = "no entry header at " + at_offset(entry.offset, name) + ": signature " +
                      hex_pair(bytes[0], bytes[1]) + ", not 12 34";
        return;
    }
    // A differing volume number is only noted; the data is still read from the volume the
    // directory names.
    if (header.volume != entry.volume)
        picture.notes.push_back("the entry header at " + at_offset(entry.offset, name) + " names volume " +
                                std::to_string(header.volume));
    const std::uint64_t data_start = entry.offset + header_size;
    // Compared with what is left in the file before any buffer is allocated. In a file of 1000
    // bytes, a 7-byte header at 900 puts the data at 907, so 93 bytes remain and a stated length
    // of 94 is refused.
    if (header.stored_length > volume.size - data_start) {
        picture.bad = "the entry at " + at_offset(entry.offset, name) + " states " +
                      std::to_string(header.stored_length) + " bytes, only " +
                      std::to_string(volume.size - data_start) + " follow in the file";
        return;
    }
    std::vector<std::uint8_t> stored;
    if (const auto error = read_at(volume.file->get(), data_start, header.stored_length, stored)) {
        picture.bad = "cannot read " + name + ": " + *error;
        return;
    }
    // The length fitted the size taken at opening, so a short read now means that the file has
    // shrunk since.
    if (stored.size() < header.stored_length) {
        picture.bad = name + " ended while it was being read";
        return;
    }
    // Recorded before unpacking, so the stored size is known even for an entry that fails to
    // unpack.
    picture.stored_size = stored.size();
    if (!v3_headers) {
        picture.stream = std::move(stored);
        return;
    }
    // Must come before unpack_entry, which would put any data with this flag through the picture
    // unpacker.
    if (header.packed && picture.kind == resource_kind::view) {
        picture.bad = "the entry at " + at_offset(entry.offset, name) + " has the picture packing flag, on a view";
        return;
    }
    picture_data data = unpack_entry(header, stored);
    // Set before the error test, so that a failed entry still tells which method was tried.
    picture.method = data.method;
    if (data.error) {
        picture.bad = "the entry at " + at_offset(entry.offset, name) + ": " + *data.error;
        return;
    }
    picture.stream = std::move(data.stream);
}

}  // namespace

found_game find_game(const std::string& folder) {
    found_game result;
    folder_names names;
    if (auto error = list_folder(folder, names)) {
        result.error = *error;
        return result;
    }
    game_files files;
    files.folder = folder;
    // PICDIR is looked for first, so a folder with both it and a v3 directory is taken as v2.
    const std::string picdir = find_name(names, "picdir");
    if (!picdir.empty()) {
        files.directory = picdir;
        // May be empty. The game is still found, and the lack is reported only when its views are
        // read.
        files.view_directory = find_name(names, "viewdir");
        // Volumes are VOL.n; without any, <id>VOL.n, as the interpreter takes the prefix from <id>VOL.0.
        if (!find_volumes(names, "", ends_with_upper(picdir, 3), files)) {
            const std::string prefix = volume_prefix(names);
            // Missing volumes are named in the case of that file.
            if (!prefix.empty())
                find_volumes(names, prefix, ends_with_upper(find_name(names, lower(prefix) + "vol.0"), 5), files);
        }
        // Needs the volume names filled in above, as it opens logic 0's volume to look at the
        // headers.
        files.kind = holds_v3_headers(files, names) ? layout::v2_with_v3_volumes : layout::v2;
    } else if (find_v3(names, files)) {
        files.kind = layout::v3;
    } else if (const std::string problem = no_file(names, "picdir"); !problem.empty()) {
        result.error = quoted_name(folder) + " holds no AGI game: " + problem;
        return result;
    } else {
        result.error = quoted_name(folder) + " holds no AGI game: no PICDIR, no <id>DIR with <id>VOL.n files beside it";
        return result;
    }
    result.files = std::move(files);
    return result;
}

directory_entry read_entry(std::span<const std::uint8_t, 3> bytes) {
    directory_entry entry;
    entry.empty = bytes[0] == empty_entry && bytes[1] == empty_entry && bytes[2] == empty_entry;
    // The top four bits are the volume and the other twenty the offset, high byte first: 12 34 56
    // gives volume 1 and offset 0x23456, or 144470. The fields are filled for an empty entry too,
    // so `empty` has to be tested before they are used.
    entry.volume = bytes[0] >> 4;
    entry.offset = static_cast<std::uint32_t>((bytes[0] & 0x0F) << 16 | bytes[1] << 8 | bytes[2]);
    return entry;
}

std::vector<directory_entry> read_directory(std::span<const std::uint8_t> directory) {
    std::vector<directory_entry> entries;
    // An entry's position is its resource number, so empty entries are kept in the list. One or
    // two bytes left at the end are ignored (8 bytes give two entries), and the cap at
    // picture_count keeps each index within the `wanted` array.
    for (std::size_t at = 0; at + 3 <= directory.size() && entries.size() < picture_count; at += 3)
        entries.push_back(read_entry(std::span<const std::uint8_t, 3>(directory.data() + at, 3)));
    return entries;
}

directory_part v3_picture_directory(std::span<const std::uint8_t> file) { return v3_directory(file, resource_kind::picture); }

directory_part v3_directory(std::span<const std::uint8_t> file, resource_kind kind) {
    directory_part part;
    const std::string which = std::string("its ") + kind_name(kind) + " directory starts at ";
    constexpr std::size_t header = 8;
    if (file.size() < header) {
        part.error = "it is shorter than its 8-byte header (" + std::to_string(file.size()) + " bytes)";
        return part;
    }
    std::size_t offsets[4];
    // Offsets are stored low byte first: 08 01 is 0x0108, or 264.
    for (int i = 0; i < 4; ++i) offsets[i] = static_cast<std::size_t>(file[2 * i] | file[2 * i + 1] << 8);
    // The second offset is that of the pictures and the third that of the views.
    const std::size_t start = offsets[kind == resource_kind::picture ? 1 : 2];
    if (start < header) {
        part.error = which + std::to_string(start) + ", inside its 8-byte header";
        return part;
    }
    // A start exactly at the end of the file passes and gives an empty directory.
    if (start > file.size()) {
        part.error = which + std::to_string(start) + ", past its end (" + std::to_string(file.size()) + " bytes)";
        return part;
    }
    // The part ends at the nearest offset above its start, whatever order the offsets are in, or
    // at the end of the file. With offsets 8, 308, 608 and 908, the pictures run from 308 to 608:
    // 300 bytes, or 100 entries. Offsets past the end of the file have no effect.
    std::size_t end = file.size();
    for (const std::size_t offset : offsets)
        if (offset > start && offset < end) end = offset;
    // A view into the caller's bytes, not a copy; they must outlive the returned part.
    part.bytes = file.subspan(start, end - start);
    return part;
}

entry_header read_v2_header(std::span<const std::uint8_t, v2_header_size> bytes) {
    entry_header header;
    header.signed_ok = bytes[0] == signature[0] && bytes[1] == signature[1];
    header.volume = bytes[2];
    // This header has a single length, low byte first; both fields get it, since the data is
    // stored as it is.
    header.length = header.stored_length = static_cast<std::size_t>(bytes[3] | bytes[4] << 8);
    return header;
}

entry_header read_v3_header(std::span<const std::uint8_t, v3_header_size> bytes) {
    entry_header header;
    header.signed_ok = bytes[0] == signature[0] && bytes[1] == signature[1];
    header.packed = (bytes[2] & packed_flag) != 0;
    // The flag shares its byte with the volume number and has to be masked out, or a packed
    // picture would seem to name another volume.
    header.volume = bytes[2] & ~packed_flag;
    header.length = static_cast<std::size_t>(bytes[3] | bytes[4] << 8);
    // Here the two lengths are separate: the first is the size once unpacked, the second the size
    // in the volume file.
    header.stored_length = static_cast<std::size_t>(bytes[5] | bytes[6] << 8);
    return header;
}

picture_data unpack_entry(const entry_header& header, std::span<const std::uint8_t> stored) {
    picture_data data;
    // There is no flag for LZW: without the packing flag, two differing lengths are the sign of
    // it. An entry of 500 bytes stored as 500 is copied; one of 500 stored as 320 is expanded.
    if (!header.packed && header.length == header.stored_length) {
        data.stream.assign(stored.begin(), stored.end());
        return data;
    }
    data.method = header.packed ? storage::packed : storage::lzw;
    unpacked result = header.packed ? unpack_picture(stored) : expand_lzw(stored, header.length);
    const char* verb = header.packed ? "unpacks" : "expands";
    if (result.error)
        data.error = *result.error;
    else if (result.bytes.size() != header.length)
        data.error = std::string(verb) + " to " + std::to_string(result.bytes.size()) + " bytes, the header states " +
                     std::to_string(header.length);
    // The bytes are handed over even when there is an error, so a caller must look at `error`
    // before using the stream.
    data.stream = std::move(result.bytes);
    return data;
}

const char* kind_name(resource_kind kind) { return kind == resource_kind::picture ? "picture" : "view"; }

std::string describe(const game_picture& picture) {
    return std::string(kind_name(picture.kind)) + " " + std::to_string(picture.number) + ": " +
           (picture.bad ? *picture.bad : std::string("read"));
}

namespace {

game_reading read_resources(const game_files& files, resource_kind kind, const std::array<bool, picture_count>* wanted) {
    game_reading reading;
    // v2 games keep each kind in a file of its own; v3 games all in one.
    const std::string& file = kind == resource_kind::view && files.kind != layout::v3 ? files.view_directory : files.directory;
    // find_game sets the main directory whenever it finds a game, so an empty name here comes from
    // a v2 game without a VIEWDIR.
    if (file.empty()) {
        reading.error = "the game has no VIEWDIR";
        return reading;
    }
    const file_contents directory = read_small_file(files.folder, file);
    if (!directory.error.empty()) {
        reading.error = directory.error;
        return reading;
    }
    // Points into `directory`, or into a part of it for v3, so `directory` has to stay in scope
    // until the entries are read.
    std::span<const std::uint8_t> pictures(directory.bytes);
    if (files.kind == layout::v3) {
        const directory_part part = v3_directory(directory.bytes, kind);
        if (!part.error.empty()) {
            reading.error = files.directory + " holds no " + kind_name(kind) + " directory: " + part.error;
            return reading;
        }
        pictures = part.bytes;
    }
    const std::vector<directory_entry> entries = read_directory(pictures);
    // Shared by the whole loop, so a volume is opened once however many entries lie in it.
    volume_files volumes(files);
    for (std::size_t n = 0; n < entries.size(); ++n) {
        // A null `wanted` means every entry. Empty entries give no result at all, even when asked
        // for; convert_rows later makes a row for a named number that is absent.
        if (entries[n].empty || (wanted != nullptr && !(*wanted)[n])) continue;
        game_picture& picture = reading.pictures.emplace_back();
        // The kind must be set before read_picture, which checks it to refuse a packed view.
        picture.kind = kind;
        picture.number = static_cast<int>(n);
        read_picture(entries[n], files, volumes, picture);
        if (picture.bad) picture.stream.clear();
    }
    return reading;
}

}  // namespace

game_reading read_pictures(const game_files& files, const std::array<bool, picture_count>* wanted) {
    return read_resources(files, resource_kind::picture, wanted);
}

game_reading read_views(const game_files& files, const std::array<bool, picture_count>* wanted) {
    return read_resources(files, resource_kind::view, wanted);
}

}  // namespace tessik::games
