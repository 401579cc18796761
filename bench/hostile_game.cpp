// Writes a hostile AGI v2 game into a folder: one picture of 64 KiB of
// overlapping lines (the largest exact output there is, about 2 MB), named by
// all 256 entries of the picture directory. bench/report_memory measures
// tessik-game --exact --report on it.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/constructed_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessik-hostile-game FOLDER (an existing folder)\n");
        return 2;
    }
    std::vector<std::uint8_t> picture;
    for (const auto& constructed : tessik::test::constructed_pictures())
        if (constructed.name == "64 KiB of overlapping lines") picture = constructed.bytes;
    if (picture.empty() || picture.size() > 0xFFFF) return 1;
    // The volume's one entry: 12 34, volume 0, the length, the stream.
    std::vector<std::uint8_t> volume{0x12, 0x34, 0x00, static_cast<std::uint8_t>(picture.size() & 0xFF),
                                     static_cast<std::uint8_t>(picture.size() >> 8)};
    volume.insert(volume.end(), picture.begin(), picture.end());
    // Every directory entry: volume 0, offset 0.
    const std::vector<std::uint8_t> directory(256 * 3, 0x00);
    const std::string folder = argv[1];
    std::ofstream(folder + "/PICDIR", std::ios::binary)
        .write(reinterpret_cast<const char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
    std::ofstream(folder + "/VOL.0", std::ios::binary)
        .write(reinterpret_cast<const char*>(volume.data()), static_cast<std::streamsize>(volume.size()));
    return 0;
}
