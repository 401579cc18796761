// Small synthetic game folders for the tests: volume entries built byte by
// byte, LZW codes packed into bits, files written into a temporary folder.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hex.h"

namespace tessik::test {

// A v2 entry: 12 34, the volume byte, the data's length, the data.
bytes v2_entry(int volume, const bytes& data);
// A v3 entry: 12 34, the volume byte (with the packing flag), U, S, the stored bytes.
bytes v3_entry(int volume_byte, std::size_t unpacked_length, const bytes& stored);
// A directory entry locating `offset` in volume `volume`.
bytes entry(int volume, std::size_t offset);
// A combined v3 directory file: the 8-byte header, then the four parts in the order given by `order`
// (0 logic, 1 picture, 2 view, 3 sound).
bytes v3_directory(const bytes& logic, const bytes& pictures, const bytes& views, const bytes& sounds,
                   const int (&order)[4] = {0, 1, 2, 3});

// LZW codes (value, width in bits) as the bit stream a decoder reads, low bits first.
bytes pack_codes(const std::vector<std::pair<unsigned, unsigned>>& codes);

// Writes every file (name -> contents) into `folder`.
void write_game(const std::string& folder, const std::map<std::string, bytes>& files);

}  // namespace tessik::test
