#include "bench/picture_stream.h"

#include "translate/convert_picture.h"
#include "streams/codes.h"
#include "tests/support/corpus.h"
#include "tests/support/hex.h"

namespace tessik::bench {

namespace {

// Counts what a conversion writes and keeps none of it.
class discarding_sink final : public byte_sink {
public:
    void write(const std::uint8_t*, std::size_t) override {}
};

}  // namespace

std::vector<bytes> load_pictures(const std::string& folder) {
    std::vector<bytes> pictures;
    for (const std::string& path : test::agp_files(folder)) pictures.push_back(test::read_file(path));
    return pictures;
}

namespace {

// Where the conversion of `picture` read its end code: the offset just after
// it, or 0 when the conversion stops or ends at the end of input. The byte
// after the picture (not a code) tells the two ends apart: read at a code
// position, it stops the conversion.
std::size_t end_code_offset(bytes picture) {
    picture.push_back(0x00);
    memory_source source(picture);
    discarding_sink sink;
    pic_reader in(source);
    pic_writer out(sink);
    conversion_state state;
    try {
        convert_picture(in, out, state);
    } catch (const picture_stop&) {
        return 0;
    }
    return static_cast<std::size_t>(in.offset());
}

}  // namespace

bytes commands_of(const bytes& picture) {
    if (const std::size_t end = end_code_offset(picture); end != 0)
        return bytes(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(end - 1));
    if (convert_in_memory(picture).stop.has_value()) return {};
    return picture;
}

bytes large_stream(const std::vector<bytes>& pictures, std::size_t size) {
    std::vector<bytes> commands;
    for (const bytes& picture : pictures)
        if (bytes each = commands_of(picture); !each.empty()) commands.push_back(std::move(each));
    bytes stream;
    stream.reserve(size + 1);
    for (bool room = !commands.empty(); room;) {
        for (const bytes& each : commands) {
            if (stream.size() + each.size() > size) {
                room = false;
                break;
            }
            stream.insert(stream.end(), each.begin(), each.end());
        }
    }
    stream.push_back(agi::end);
    return stream;
}

}  // namespace tessik::bench
