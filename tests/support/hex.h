// Bytes written and read as hexadecimal text, for tables of cases.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::test {

using bytes = std::vector<std::uint8_t>;

// "F0 04, F6 0A" -> {0xF0, 0x04, 0xF6, 0x0A}; blanks and commas separate nothing.
bytes from_hex(std::string_view text);
// {0xF0, 0x04} -> "F0 04"
std::string to_hex(std::span<const std::uint8_t> data);
bytes concat(std::initializer_list<bytes> parts);
bytes read_file(const std::string& path);
void write_file(const std::string& path, std::span<const std::uint8_t> data);

}  // namespace tessik::test
