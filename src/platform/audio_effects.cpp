// The sound effects: each file bounded, told an MP3 by its contents, decoded whole and
// converted to the device's format at loading, and played through the mixer's channels.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_mp3.h"
#include "platform/audio_output.h"
#include "platform/error.h"
#include "platform/files.h"

namespace mw {

// The device's state and the helpers the sound files share (audio_output.h).
using namespace sound_output;

void Sound::Free::operator()(Mix_Chunk* chunk) const {
    Output& out = output();
    const std::unique_lock lock = lock_settled(out);
    std::erase(out.pending, chunk);
    Mix_FreeChunk(chunk);
}

namespace {

// The effect's bytes, read by the decoder as a file.
struct MemoryFile {
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

ssize_t memory_read(void* handle, void* into, size_t count) {
    MemoryFile& f = *static_cast<MemoryFile*>(handle);
    const std::size_t n = std::min(count, f.size - f.at);
    std::memcpy(into, f.data + f.at, n);
    f.at += n;
    return static_cast<ssize_t>(n);
}

off_t memory_seek(void* handle, off_t offset, int whence) {
    MemoryFile& f = *static_cast<MemoryFile*>(handle);
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(f.at)
                                                                    : static_cast<off_t>(f.size);
    if (offset < -base || offset > static_cast<off_t>(f.size) - base) return -1;
    f.at = static_cast<std::size_t>(base + offset);
    return static_cast<off_t>(f.at);
}


// The samples of an MP3 stream: 16-bit, interleaved, at the stream's own rate.
struct EffectSamples {
    std::vector<Sint16> samples;
    long rate = 0;
    int channels = 0;
};

// An MP3 file starts with a tag or with the sync word of an MPEG audio frame; anything
// else is another kind of file, whatever its name.
bool looks_like_mp3(const std::vector<unsigned char>& bytes) {
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0) return true;
    return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

EffectSamples decode_mp3(const std::vector<unsigned char>& bytes) {
    if (!looks_like_mp3(bytes)) throw PlatformError("not an MP3 file");
    int code = MPG123_OK;
    const std::unique_ptr<mpg123_handle, DecoderDeleter> owned(quiet_decoder(&code));
    mpg123_handle* decoder = owned.get();
    if (!decoder) throw PlatformError(decoder_error(nullptr, code));
    accept_16_bit_at_every_rate(decoder);
    MemoryFile file{bytes.data(), bytes.size()};
    if ((code = mpg123_replace_reader_handle(decoder, memory_read, memory_seek, nullptr)) != MPG123_OK ||
        (code = mpg123_open_handle(decoder, &file)) != MPG123_OK) {
        throw PlatformError(decoder_error(decoder, code));
    }
    EffectSamples out;
    int encoding = 0;
    if ((code = mpg123_getformat(decoder, &out.rate, &out.channels, &encoding)) != MPG123_OK) {
        throw PlatformError(decoder_error(decoder, code));
    }
    mpg123_frameinfo info{};
    if (mpg123_info(decoder, &info) != MPG123_OK || info.layer != 3) {
        throw PlatformError("not an MP3 file (MPEG layer " + std::to_string(info.layer) + ")");
    }
    // The length is known before a sample is decoded, by walking the frames' headers.
    const long most = out.rate * EFFECT_MAX_SECONDS;
    if ((code = mpg123_scan(decoder)) != MPG123_OK) throw PlatformError(decoder_error(decoder, code));
    const off_t length = mpg123_length(decoder);
    if (length > most) {
        throw PlatformError("longer than " + std::to_string(EFFECT_MAX_SECONDS) + " seconds");
    }
    // Decoded within that bound whatever the headers said.
    const std::size_t most_samples = static_cast<std::size_t>(most) * static_cast<std::size_t>(out.channels);
    out.samples.reserve(std::min(most_samples, static_cast<std::size_t>(std::max<off_t>(length, 0)) *
                                                    static_cast<std::size_t>(out.channels)));
    std::vector<unsigned char> block(mpg123_outblock(decoder));
    for (;;) {
        std::size_t got = 0;
        code = mpg123_read(decoder, block.data(), block.size(), &got);
        if (code == MPG123_NEW_FORMAT) {
            throw PlatformError("the stream changes its format midway");
        }
        const std::size_t count = got / sizeof(Sint16);
        if (out.samples.size() + count > most_samples) {
            throw PlatformError("longer than " + std::to_string(EFFECT_MAX_SECONDS) + " seconds");
        }
        const auto* first = reinterpret_cast<const Sint16*>(block.data());
        out.samples.insert(out.samples.end(), first, first + count);
        if (code == MPG123_DONE) break;
        if (code != MPG123_OK) throw PlatformError(decoder_error(decoder, code));
    }
    if (out.samples.empty()) throw PlatformError("no sound in the file");
    return out;
}

// The samples in the device's format, in a chunk the mixer frees as its own.
Mix_Chunk* to_device_chunk(const EffectSamples& decoded) {
    const Output& out = output();
    if (out.open_devices == 0) throw PlatformError("the audio device is not open");
    const int rate = out.rate;
    const Uint16 format = out.format;
    const int channels = out.channels;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(decoded.channels),
                          static_cast<int>(decoded.rate), format, static_cast<Uint8>(channels), rate) < 0) {
        throw PlatformError(SDL_GetError());
    }
    cvt.len = static_cast<int>(decoded.samples.size() * sizeof(Sint16));
    const std::size_t room = static_cast<std::size_t>(cvt.len) * static_cast<std::size_t>(cvt.len_mult);
    std::unique_ptr<Uint8, decltype(&SDL_free)> buffer(static_cast<Uint8*>(SDL_malloc(room)), SDL_free);
    if (!buffer) throw PlatformError("not enough memory for the sound");
    std::memcpy(buffer.get(), decoded.samples.data(), static_cast<std::size_t>(cvt.len));
    cvt.buf = buffer.get();
    if (SDL_ConvertAudio(&cvt) != 0) throw PlatformError(SDL_GetError());
    auto* chunk = static_cast<Mix_Chunk*>(SDL_calloc(1, sizeof(Mix_Chunk)));
    if (!chunk) throw PlatformError("not enough memory for the sound");
    // Freed by Mix_FreeChunk, buffer and all, as if the mixer had made it.
    chunk->allocated = 1;
    chunk->abuf = buffer.release();
    chunk->alen = static_cast<Uint32>(cvt.len_cvt);
    chunk->volume = MIX_MAX_VOLUME;  // cleared memory would leave it silent
    return chunk;
}

}  // namespace

Sound sound_load(const std::string& path) {
    // Read whole, and only up to the bound: neither a sparse giant nor a file under /proc
    // costs more than that.
    const std::optional<std::vector<unsigned char>> bytes = file_bytes(path, EFFECT_MAX_FILE_BYTES);
    if (!bytes) {
        throw PlatformError("larger than " + std::to_string(EFFECT_MAX_FILE_BYTES >> 20) + " MB");
    }
    return Sound(to_device_chunk(decode_mp3(*bytes)));
}

void sound_set_volume(Sound& sound, double volume) {
    if (sound.handle()) Mix_VolumeChunk(sound.handle(), to_mixer_volume(volume));
}

void sound_play(const Sound& sound) {
    Output& out = output();
    if (!sound.handle() || out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (out.is_held) return;
    if (out.device == Output::Device::open) {
        // With every channel busy the effect is simply not heard; that is no error.
        Mix_PlayChannel(-1, sound.handle(), 0);
        out.last_heard = Clock::now();
        return;
    }
    out.pending.push_back(sound.handle());
    out.changed.notify_all();
}


}  // namespace mw
