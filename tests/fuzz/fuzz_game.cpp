// The fuzz target of the game reader: any bytes as a small game folder, read
// whole. The first byte chooses the layout (v2 PICDIR and VOL.0 with 5- or
// 7-byte headers, or a v3 XDIR and XVOL.0), the next two the directory file's
// length; the rest is the volume file. Every picture must be either read or bad
// with its reason, never both, and no stream may be larger than its entry can
// make (a packed picture of 65,535 stored bytes unpacks to at most twice that).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

#include "games/game.h"

namespace {

constexpr std::size_t largest_stream = 2 * 65535;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "tessik game fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

constexpr const char* game_file_names[] = {"picdir", "logdir", "vol.0", "xdir", "xvol.0"};
char folder_name[] = "/tmp/tessik-fuzz-game-XXXXXX";  // a plain array: still there when the run ends

void remove_files() {
    for (const char* file : game_file_names) ::unlink((std::string(folder_name) + "/" + file).c_str());
}

// One folder for the whole run, removed at its end; each input rewrites its files.
const std::string& game_folder() {
    static const std::string folder = [] {
        if (::mkdtemp(folder_name) == nullptr) fail("cannot make a folder", folder_name);
        std::atexit([] {
            remove_files();
            ::rmdir(folder_name);
        });
        return std::string(folder_name);
    }();
    return folder;
}

void put(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::ofstream file(game_folder() + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int layout = data[0] % 3;
    const std::size_t directory_size = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    const std::span<const std::uint8_t> directory(data + 3, directory_size);
    const std::span<const std::uint8_t> volume(data + 3 + directory_size, size - 3 - directory_size);
    game_folder();
    remove_files();
    if (layout == 2) {
        put("xdir", directory);
        put("xvol.0", volume);
    } else {
        put("picdir", directory);
        put("vol.0", volume);
        // Logic 0 at the start of VOL.0: its headers decide between 5- and 7-byte entry headers.
        const std::uint8_t logic[] = {0, 0, 0};
        if (layout == 1) put("logdir", logic);
    }
    const tessik::games::found_game game = tessik::games::find_game(game_folder());
    if (!game.files) fail("no game found", game.error);
    const tessik::games::game_reading reading = tessik::games::read_pictures(*game.files);
    int last = -1;
    for (const tessik::games::game_picture& picture : reading.pictures) {
        if (picture.number <= last || picture.number >= tessik::games::picture_count)
            fail("pictures out of order", std::to_string(picture.number));
        last = picture.number;
        if (picture.bad && !picture.stream.empty()) fail("a bad entry with a stream", *picture.bad);
        if (picture.stream.size() > largest_stream) fail("a stream too large", std::to_string(picture.stream.size()));
        if (tessik::games::describe(picture).empty()) fail("no description", std::to_string(picture.number));
    }
    return 0;
}
