#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mw::fuzz {

// Headless and silent sound: the effects only need a device to convert to, and SDL's
// dummy one sleeps between buffers. What plays, the soundtrack, goes through SDL's disk
// driver into /dev/null with no wait between buffers, as fast as the decoder goes; that
// device never rests, so it is to be open only while something plays.
void use_quiet_audio(bool playing);

// A file of that name in a directory of this process's own, removed at exit.
std::string scratch_file(const std::string& name);

// Replaces the file's contents with these bytes.
void write_scratch(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace mw::fuzz
