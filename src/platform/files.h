#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mw {

// True when a regular file (or a link to one) of that name exists.
bool file_exists(const std::string& path);

// The whole of a file, opened only when it is a regular file; nothing when it holds more
// than `limit` bytes. Throws PlatformError when it cannot be opened.
std::optional<std::vector<unsigned char>> file_bytes(const std::string& path, std::size_t limit);

// Makes the directory that holds the executable the working directory, so that asset
// files are found by bare name wherever the game was started from.
void set_working_directory_to_executable();

}  // namespace mw
