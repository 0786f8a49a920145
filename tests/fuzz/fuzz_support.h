#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mw::fuzz {

// The sound targets play through SDL's disk driver into /dev/null, with no wait between
// buffers: headless, silent and as fast as the decoder goes.
void use_quiet_audio();

// A file of that name in a directory of this process's own, removed at exit.
std::string scratch_file(const std::string& name);

// Replaces the file's contents with these bytes.
void write_scratch(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace mw::fuzz
