#include "games/unpack.h"

#include <algorithm>
#include <array>
#include <memory>

#include "streams/codes.h"

namespace tessik::games {

namespace {

// The stored bytes as a run of nibbles, the high one of each byte first.
class nibbles {
public:
    explicit nibbles(std::span<const std::uint8_t> stored) : stored_(stored) {}
    std::size_t left() const { return stored_.size() * 2 - next_; }
    std::uint8_t take() {
        const std::uint8_t byte = stored_[next_ / 2];
        const std::uint8_t nibble = next_ % 2 == 0 ? byte >> 4 : byte & 0x0F;
        ++next_;
        return nibble;
    }

private:
    std::span<const std::uint8_t> stored_;
    std::size_t next_ = 0;
};

}  // namespace

unpacked unpack_picture(std::span<const std::uint8_t> stored) {
    unpacked result;
    nibbles from(stored);
    for (;;) {
        if (from.left() < 2) {
            result.error = "the packed picture runs out before its end code";
            return result;
        }
        const std::uint8_t high = from.take();
        const std::uint8_t byte = static_cast<std::uint8_t>(high << 4 | from.take());
        result.bytes.push_back(byte);
        if (byte == agi::end) return result;
        if (byte == agi::visual_colour || byte == agi::priority_colour) {
            if (from.left() == 0) {
                result.error = "the packed picture ends inside the operand of a colour command";
                return result;
            }
            result.bytes.push_back(from.take());
        }
    }
}

namespace {

constexpr unsigned lzw_reset = 256;
constexpr unsigned lzw_end = 257;
constexpr unsigned lzw_first_entry = 258;
constexpr unsigned lzw_first_width = 9;
constexpr unsigned lzw_last_width = 11;
constexpr unsigned lzw_table_size = 1u << lzw_last_width;

// The stored bytes as one bit stream, from the lowest bit of the first byte up.
class code_reader {
public:
    explicit code_reader(std::span<const std::uint8_t> stored) : stored_(stored) {}
    // The next code of `width` bits, or nothing when too few bits are left.
    std::optional<unsigned> read(unsigned width) {
        if (bit_ + width > stored_.size() * 8) return std::nullopt;
        unsigned code = 0;
        for (unsigned got = 0; got < width;) {
            const std::size_t byte = bit_ / 8;
            const unsigned shift = bit_ % 8;
            const unsigned take = std::min(8 - shift, width - got);
            code |= ((stored_[byte] >> shift) & ((1u << take) - 1)) << got;
            got += take;
            bit_ += take;
        }
        return code;
    }

private:
    std::span<const std::uint8_t> stored_;
    std::size_t bit_ = 0;
};

// Each table entry is an earlier entry (or a byte) followed by one byte.
struct lzw_entry {
    unsigned prefix;
    std::uint8_t last;
    std::uint8_t first;
};

class lzw_table {
public:
    void reset() { next_ = lzw_first_entry; }
    unsigned next() const { return next_; }
    bool full() const { return next_ == lzw_table_size; }
    std::uint8_t first(unsigned code) const { return code < 256 ? static_cast<std::uint8_t>(code) : entries_[code].first; }
    void add(unsigned prefix, std::uint8_t last) { entries_[next_++] = {prefix, last, first(prefix)}; }
    // Appends the string of `code` (a byte or a made entry) to `out`.
    void write(unsigned code, std::vector<std::uint8_t>& out) const {
        const std::size_t start = out.size();
        while (code >= 256) {
            out.push_back(entries_[code].last);
            code = entries_[code].prefix;
        }
        out.push_back(static_cast<std::uint8_t>(code));
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
    }

private:
    std::array<lzw_entry, lzw_table_size> entries_{};
    unsigned next_ = lzw_first_entry;
};

}  // namespace

unpacked expand_lzw(std::span<const std::uint8_t> stored, std::size_t limit) {
    unpacked result;
    auto table = std::make_unique<lzw_table>();
    code_reader codes(stored);
    unsigned width = lzw_first_width;
    constexpr unsigned none = lzw_table_size;  // no previous code: at the start, after a reset
    unsigned previous = none;
    for (;;) {
        const std::optional<unsigned> code = codes.read(width);
        if (!code) {
            result.error = "the LZW data ends without its end code";
            return result;
        }
        if (*code == lzw_end) return result;
        if (*code == lzw_reset) {
            width = lzw_first_width;
            table->reset();
            previous = none;
            continue;
        }
        const std::size_t start = result.bytes.size();
        if (previous == none) {
            // After a reset (or at the start) only a byte can come.
            if (*code >= 256) {
                result.error = "LZW code " + std::to_string(*code) + " comes before any table entry";
                return result;
            }
            result.bytes.push_back(static_cast<std::uint8_t>(*code));
        } else if (*code < table->next()) {
            table->write(*code, result.bytes);
        } else if (*code == table->next() && !table->full()) {
            // The encoder used the entry in the step that made it.
            table->write(previous, result.bytes);
            result.bytes.push_back(result.bytes[start]);
        } else {
            result.error = "LZW code " + std::to_string(*code) + " is not yet defined";
            return result;
        }
        if (previous != none && !table->full()) {
            table->add(previous, result.bytes[start]);
            if (table->next() == 1u << width && width < lzw_last_width) ++width;
        }
        previous = *code;
        if (result.bytes.size() > limit) {
            result.error = "the LZW data expands to more than " + std::to_string(limit) + " bytes";
            return result;
        }
    }
}

}  // namespace tessik::games
