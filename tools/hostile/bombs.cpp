/*
 * Builds small byte strings and files that make a decoder do far more work than their size
 * suggests. Most functions return the bytes in memory, assembling a format's headers from the
 * big-endian or little-endian packers; the sparse writer puts such a head on disk and stretches
 * the file with a hole. Nothing is shared between calls, so they can be made in any order.
 */
#include "hostile/bombs.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <stdexcept>

namespace mw::bombs {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

namespace {

std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }


}  // namespace

std::string mp3_silence(double seconds) {
    // Sync, MPEG 2.5, layer III, no CRC; 8 kb/s, 8 kHz, no padding; mono. The side
    // information and main data that follow are zero: no bits for any granule, silence.
    const std::string frame = std::string("\xFF\xE3\x18\xC0", 4) + std::string(68, '\0');
    // Rounds up to whole frames of 576 samples, so the sound is never shorter than asked: 1 second
    // gives 13.9, hence 14 frames or 1008 bytes.
    const auto frames = static_cast<std::size_t>(std::ceil(seconds * 8000.0 / 576.0));
    std::string out;
    out.reserve(frames * frame.size());
    for (std::size_t i = 0; i < frames; ++i) out += frame;
    return out;
}

std::string midi_long_note(int hours) {
    // 96 ticks a quarter note at the default 120 beats a minute: 192 ticks a second.
    const std::uint32_t ticks = static_cast<std::uint32_t>(hours) * 3600u * 192u;
    std::string delta;
    // Seven bits a byte, high bits first, with the top bit set on all but the last. One hour is
    // 691200 ticks, giving 80 AA 98 00; the padded form keeps the length fixed. Four bytes hold 28
    // bits, enough for 388 hours.
    for (int shift = 21; shift > 0; shift -= 7) delta += static_cast<char>(0x80 | ((ticks >> shift) & 0x7F));
    delta += static_cast<char>(ticks & 0x7F);
    // Explicit lengths keep the zero bytes, at which a plain literal would end.
    const std::string events = std::string("\x00\x90\x3C\x7F", 4) + delta + std::string("\x80\x3C\x00", 3) +
                               std::string("\x00\xFF\x2F\x00", 4);
    return std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + "MTrk" +
           be32(static_cast<std::uint32_t>(events.size())) + events;
}

std::string wav(std::uint32_t rate, std::size_t samples) {
    // The rate appears twice because one-byte mono samples make bytes per second equal samples per
    // second.
    const std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate) + le16(1) + le16(8);
    const std::string data(samples, '\x80');
    const std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" +
                             le32(static_cast<std::uint32_t>(data.size())) + data;
    // The size leaves out the 8 bytes of tag and size: 100 samples give 136 in a 144-byte file.
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

std::string png_chunk(const std::string& type, const std::string& data) {
    // The checksum covers type and data but not the length.
    const std::string checked = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(checked.data()),
                            static_cast<uInt>(checked.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + checked + be32(static_cast<std::uint32_t>(crc));
}

void write_sparse(const std::string& path, const std::string& head, std::uint64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    // A short write counts as failure. A `size` below the head's length would cut the head.
    const bool ok = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ftruncate(fd, static_cast<off_t>(size)) == 0;
    close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

std::string png_with_long_chunk(std::uint32_t width, std::uint32_t height, std::uint32_t chunk_bytes) {
    const std::string ihdr = be32(width) + be32(height) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + be32(chunk_bytes) + "zzZz";
}

}  // namespace mw::bombs
