// Writing a file whole or not at all: the bytes go to a new file in the same
// folder, which is renamed into place only once it is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tessik {

// Writes `bytes` to `folder`/`name`, replacing any file of that name; an
// interrupted write leaves the old file (or none) there. Returns why it failed.
std::optional<std::string> write_whole_file(const std::string& folder, const std::string& name,
                                            std::span<const std::uint8_t> bytes);

}  // namespace tessik
