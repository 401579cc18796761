/*
 * Builds the bytes of synthetic game files in memory. Lengths and header offsets go low byte first
 * through put16, while directory entries run high to low. Callers join the returned vectors into
 * volumes and directories, and write_game puts those on disk.
 */
#include "tests/games/game_files.h"

namespace tessik::test {

namespace {

void put16(bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

}  // namespace

bytes v2_entry(int volume, const bytes& data) {
    bytes out = {0x12, 0x34, static_cast<std::uint8_t>(volume)};
    put16(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bytes v3_entry(int volume_byte, std::size_t unpacked_length, const bytes& stored) {
    bytes out = {0x12, 0x34, static_cast<std::uint8_t>(volume_byte)};
    put16(out, unpacked_length);
    put16(out, stored.size());
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

// The volume takes the top four bits and the offset the other twenty: volume 1 at 0x12345 gives 11
// 23 45.
bytes entry(int volume, std::size_t offset) {
    return {static_cast<std::uint8_t>(volume << 4 | (offset >> 16 & 0x0F)), static_cast<std::uint8_t>(offset >> 8 & 0xFF),
            static_cast<std::uint8_t>(offset & 0xFF)};
}

bytes v3_directory(const bytes& logic, const bytes& pictures, const bytes& views, const bytes& sounds,
                   const int (&order)[4]) {
    const bytes* parts[4] = {&logic, &pictures, &views, &sounds};
    std::size_t offsets[4] = {};
    bytes body;
    // Only the bodies follow order; the header slots stay logic, picture, view, sound. With three
    // picture bytes alone the offsets are 8, 8, 11, 11.
    for (const int part : order) {
        offsets[part] = 8 + body.size();
        body.insert(body.end(), parts[part]->begin(), parts[part]->end());
    }
    bytes out;
    for (const std::size_t offset : offsets) put16(out, offset);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes pack_codes(const std::vector<std::pair<unsigned, unsigned>>& codes) {
    bytes out;
    std::size_t bit = 0;
    for (const auto& [value, width] : codes) {
        for (unsigned i = 0; i < width; ++i, ++bit) {
            // Codes run across byte borders: 256 then 0xF0, nine bits each, begin 00 E1.
            if (bit % 8 == 0) out.push_back(0);
            if (value >> i & 1) out.back() |= static_cast<std::uint8_t>(1 << bit % 8);
        }
    }
    return out;
}

void write_game(const std::string& folder, const std::map<std::string, bytes>& files) {
    for (const auto& [name, contents] : files) write_file(folder + "/" + name, contents);
}

}  // namespace tessik::test
