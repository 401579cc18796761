/*
 * Turns hexadecimal text into bytes and back, joins byte vectors, and moves them to and from
 * files, reporting bad text and file errors by exception.
 */
#include "tests/support/hex.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessik::test {

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bytes from_hex(std::string_view text) {
    bytes out;
    // The upper digit waiting for its partner, or -1 between bytes: F sets it to 15, then 0 gives
    // 15 * 16 + 0 = 240.
    int high = -1;
    for (const char c : text) {
        const int value = digit(c);
        if (value < 0) {
            // Separators may stand only between whole bytes, so "F 0" throws while "F0 04" passes.
            if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(text));
            continue;
        }
        if (high < 0) {
            high = value;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(text));
    return out;
}

std::string to_hex(std::span<const std::uint8_t> data) {
    std::string out;
    // Room for a space, two digits and the closing zero.
    char byte[4];
    for (const std::uint8_t b : data) {
        std::snprintf(byte, sizeof byte, out.empty() ? "%02X" : " %02X", b);
        out += byte;
    }
    return out;
}

bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // These iterators skip no whitespace, unlike formatted reading, and an empty file gives an
    // empty vector.
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, std::span<const std::uint8_t> data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tessik::test
