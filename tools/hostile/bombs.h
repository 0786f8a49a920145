#pragma once

// Files made to hurt the game that reads them: long or disguised sounds and pictures that
// cost far more than they weigh. Made small on disk (sparse files, generated streams) by
// the tests and the bench.

#include <cstddef>
#include <cstdint>
#include <string>

namespace mw::bombs {

// MPEG-2.5 layer III at 8 kHz, mono, 8 kb/s: silent frames of 72 bytes, each 72 ms. The
// smallest valid MP3 for its length: an hour takes 3.6 MB.
std::string mp3_silence(double seconds);

// A MIDI file of 37 bytes holding one note `hours` long.
std::string midi_long_note(int hours);

// A RIFF/WAVE file of 8-bit mono samples at `rate` Hz, `samples` of them.
std::string wav(std::uint32_t rate, std::size_t samples);

// `v` as four bytes, most significant first, as PNG and MIDI store their numbers.
std::string be32(std::uint32_t v);

// A PNG chunk: its length, type, data and checksum.
std::string png_chunk(const std::string& type, const std::string& data);

// `head`, then a hole up to `size` bytes: a file of that size taking a few kilobytes.
void write_sparse(const std::string& path, const std::string& head, std::uint64_t size);

// A PNG signature and header of `width` x `height` RGBA, then the header of an ancillary
// chunk claiming `chunk_bytes`: write it sparse, to that size and more, and the picture
// is that large on paper and a few kilobytes on disk.
std::string png_with_long_chunk(std::uint32_t width, std::uint32_t height,
                                std::uint32_t chunk_bytes);

}  // namespace mw::bombs
