#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.h"
#include "platform/error.h"
#include "platform/files.h"

// The mixer streams the soundtrack through libmpg123, whose decoders it makes with
// mpg123_new and never quietens: a damaged file would fill the console with the decoder's
// complaints, where only the sound manager is meant to speak. This definition stands in
// for the library's (the executable's symbols come first), makes the decoder through the
// real one and tells it to keep quiet. Its errors still reach the mixer, and from there
// the sound manager's report. It also has the decoder skip a tag at the start of the
// stream rather than read it: a tag may claim 256 MB, and the mixer shows none of it.
// A browser's build links the library into the one program, where a second definition is
// a clash: there the decoder speaks as it likes, to the console.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
    using New = mpg123_handle* (*)(const char*, int*);
    static const auto real_new = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (!real_new) {
        if (error) *error = MPG123_ERR;
        return nullptr;
    }
    mpg123_handle* handle = real_new(decoder, error);
    if (handle) mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    return handle;
}
#endif

namespace mw {

namespace sound_output {

Output& output() {
    static Output* const out = new Output;
    return *out;
}

double music_place(Mix_Music* music) {
    const double at = Mix_GetMusicPosition(music);
    return at > 0.0 ? at : 0.0;
}

}  // namespace sound_output

using sound_output::Clock;
using sound_output::music_place;
using sound_output::Output;
using sound_output::output;

namespace {

// Three effects can overlap a looping soundtrack many times over in a busy second of
// play; with the mixer's default of 8 channels a fresh "jump" would be dropped.
constexpr int MIXING_CHANNELS = 16;
constexpr int DEVICE_BUFFER_SAMPLES = 512;

// An open device streams to the sound server even when it plays nothing, and the server
// then wakes some 86 times a second and cannot let the sound card sleep. So the device is
// closed while nothing sounds and opened again when something is asked for. It stays
// open half a second after the last sound ends: the server still holds the last few
// buffers of the sound's tail, which closing would cut off, and flings in quick succession
// are spared a close and an open between their jumps.
constexpr auto SILENCE_BEFORE_CLOSING = std::chrono::milliseconds(500);
// How often the device's keeper looks whether anything still sounds, while it is open.
constexpr auto SILENCE_CHECK = std::chrono::milliseconds(50);

int to_mixer_volume(double volume) {
    return static_cast<int>(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME);
}

// A soundtrack that has played its repeats out is no longer playing: it must not start
// again when the device next opens.
void forget_ended_music(Output& out) {
    if (out.music && out.is_music_started && Mix_PlayingMusic() == 0) {
        out.music = nullptr;
        out.is_music_started = false;
    }
}

// With the device open: everything asked for while it was closed starts now.
void start_waiting_sounds(Output& out) {
    out.is_wanted = false;
    if (out.music && !out.is_music_started) {
        // Goes on where it was held; from its beginning if the decoder cannot seek.
        if (Mix_FadeInMusicPos(out.music, out.music_loops, 0, out.music_at) != 0 &&
            Mix_PlayMusic(out.music, out.music_loops) != 0) {
            out.music = nullptr;  // silent, as when it could not be started at all
        } else {
            out.is_music_started = true;
        }
    }
    for (Mix_Chunk* chunk : out.pending) Mix_PlayChannel(-1, chunk, 0);
    out.pending.clear();
    out.last_heard = Clock::now();
}

bool is_sounding(Output& out) {
    return Mix_Playing(-1) > 0 || (out.is_music_started && Mix_PlayingMusic() != 0);
}

void open_at_server(Output& out, std::unique_lock<std::mutex>& lock) {
    out.device = Output::Device::opening;
    out.is_wanted = false;
    lock.unlock();
    // Exactly the format of the first opening: no change of rate or channels allowed (SDL
    // converts if the server wants another).
    const bool is_open = Mix_OpenAudioDevice(out.rate, out.format, out.channels, DEVICE_BUFFER_SAMPLES,
                                             nullptr, 0) == 0;
    if (is_open) Mix_AllocateChannels(MIXING_CHANNELS);
    lock.lock();
    if (!is_open) {
        // A device that cannot be had again means silence: what was asked for is dropped,
        // and the next request tries again. The soundtrack still counts as playing.
        out.device = Output::Device::closed;
        out.pending.clear();
    } else {
        out.device = Output::Device::open;
        // Every opening sets the music back to full volume.
        Mix_VolumeMusic(out.music_volume);
        if (!out.is_held) start_waiting_sounds(out);
        out.last_heard = Clock::now();
    }
    out.changed.notify_all();
}

void halt_and_close() {
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
}

void close_at_server(Output& out, std::unique_lock<std::mutex>& lock) {
    forget_ended_music(out);
    if (out.is_music_started) {
        out.music_at = music_place(out.music);
        out.is_music_started = false;
    }
    out.device = Output::Device::closing;
    lock.unlock();
    halt_and_close();
    lock.lock();
    out.device = Output::Device::closed;
    out.changed.notify_all();
}

void keep_device() {
    Output& out = output();
    std::unique_lock lock(out.mutex);
    while (!out.is_stopping) {
        if (out.device == Output::Device::closed) {
            if (!out.is_held && (out.is_wanted || !out.pending.empty())) {
                open_at_server(out, lock);
            } else {
                out.changed.wait(lock);
            }
            continue;
        }
        // Open: closed once held, or once nothing has sounded for a while.
        const Clock::time_point now = Clock::now();
        if (!out.is_held && is_sounding(out)) out.last_heard = now;
        if (out.is_held || now - out.last_heard >= SILENCE_BEFORE_CLOSING) {
            close_at_server(out, lock);
        } else {
            out.changed.wait_for(lock, SILENCE_CHECK);
        }
    }
    // SDL keeps each thread's last error for it, and frees it only for threads it made.
    SDL_TLSCleanup();
}

// Waits until the keeper is not in the middle of opening or closing the device, so the
// mixer may be called.
std::unique_lock<std::mutex> lock_settled(Output& out) {
    std::unique_lock lock(out.mutex);
    out.changed.wait(lock, [&] {
        return out.device == Output::Device::open || out.device == Output::Device::closed;
    });
    return lock;
}

void close_device() {
    Output& out = output();
    if (--out.open_devices == 0) {
        {
            std::lock_guard lock(out.mutex);
            out.is_stopping = true;
        }
        out.changed.notify_all();
        if (out.keeper.joinable()) out.keeper.join();
        if (out.device == Output::Device::open) halt_and_close();
        out.device = Output::Device::closed;
        out.is_stopping = false;
        out.is_held = false;
        out.is_wanted = false;
        out.pending.clear();
        out.music = nullptr;
        out.is_music_started = false;
        out.music_at = 0.0;
        out.music_volume = MIX_MAX_VOLUME;
        // Unloading the decoders would pull them from under a device still open elsewhere.
        Mix_Quit();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

void AudioDevice::Close::operator()(const bool*) const { close_device(); }

AudioDevice audio_open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw PlatformError(SDL_GetError());

    // One opening at the server serves every handle.
    Output& out = output();
    if (out.open_devices == 0) {
        if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0 ||
            Mix_OpenAudio(44100, AUDIO_S16SYS, 2, DEVICE_BUFFER_SAMPLES) != 0) {
            const std::string message = Mix_GetError();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            throw PlatformError(message);
        }
        Mix_AllocateChannels(MIXING_CHANNELS);
        Mix_QuerySpec(&out.rate, &out.format, &out.channels);
        out.device = Output::Device::open;
        out.last_heard = Clock::now();
        // Closed by the keeper once it has been silent a while: the effects are loaded
        // in that time, and need the device's format only.
        // A browser has no threads to give it: there the device stays open, silent while
        // held, and the page's own sound context does the waiting.
#ifndef __EMSCRIPTEN__
        out.keeper = std::thread(keep_device);
#endif
    }

    ++out.open_devices;
    static constexpr bool OPENED = true;
    AudioDevice device;
    device.open_.reset(&OPENED);
    return device;
}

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

struct DecoderDeleter {
    void operator()(mpg123_handle* decoder) const {
        mpg123_close(decoder);
        mpg123_delete(decoder);
    }
};

// The samples of an MP3 stream: 16-bit, interleaved, at the stream's own rate.
struct EffectSamples {
    std::vector<Sint16> samples;
    long rate = 0;
    int channels = 0;
};

std::string decoder_error(mpg123_handle* decoder, int code) {
    return code == MPG123_ERR && decoder ? mpg123_strerror(decoder) : mpg123_plain_strerror(code);
}

// An MP3 file starts with a tag or with the sync word of an MPEG audio frame; anything
// else is another kind of file, whatever its name.
bool looks_like_mp3(const std::vector<unsigned char>& bytes) {
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0) return true;
    return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

EffectSamples decode_mp3(const std::vector<unsigned char>& bytes) {
    if (!looks_like_mp3(bytes)) throw PlatformError("not an MP3 file");
    int code = MPG123_OK;
    const std::unique_ptr<mpg123_handle, DecoderDeleter> owned(mpg123_new(nullptr, &code));
    mpg123_handle* decoder = owned.get();
    if (!decoder) throw PlatformError(decoder_error(nullptr, code));
    // Our mpg123_new has made it quiet and skip tags. One 16-bit output format for every
    // rate, and the stream's own rate and channels: SDL converts them to the device's.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    std::size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (std::size_t i = 0; i < rate_count; ++i) {
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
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

void Music::Free::operator()(_Mix_Music* music) const {
    Output& out = output();
    const std::unique_lock lock = lock_settled(out);
    if (out.music == music) {
        out.music = nullptr;
        out.is_music_started = false;
    }
    Mix_FreeMusic(music);
}

Music music_load(const std::string& path) {
    // A regular file only, read no further than it was long when opened: it is streamed,
    // so its length costs nothing but the playing.
    SDL_RWops* rw = file_stream(path);
    // Opened as MP3 only: letting the mixer guess among every format it knows would
    // also try decoders the soundtrack never needs. The stream stays open for playback
    // and is closed by the mixer, also when opening fails.
    Mix_Music* music = Mix_LoadMUSType_RW(rw, MUS_MP3, 1);
    if (!music) throw PlatformError(Mix_GetError());
    return Music(music);
}

void music_set_volume(double volume) {
    Output& out = output();
    std::lock_guard lock(out.mutex);
    out.music_volume = to_mixer_volume(volume);
    if (out.device == Output::Device::open) Mix_VolumeMusic(out.music_volume);
}

void music_play(const Music& music, int loops) {
    if (!music.handle()) throw PlatformError("no music is loaded");
    Output& out = output();
    if (out.open_devices == 0) throw PlatformError("the audio device is not open");
    std::lock_guard lock(out.mutex);
    out.music = music.handle();
    out.music_loops = loops;
    out.music_at = 0.0;
    out.is_music_started = false;
    if (out.is_held) return;  // starts when resumed
    if (out.device == Output::Device::open) {
        if (Mix_PlayMusic(music.handle(), loops) != 0) {
            out.music = nullptr;
            throw PlatformError(Mix_GetError());
        }
        out.is_music_started = true;
        out.last_heard = Clock::now();
        return;
    }
    out.is_wanted = true;
    out.changed.notify_all();
}

bool music_busy() {
    Output& out = output();
    if (out.open_devices == 0) return false;
    std::lock_guard lock(out.mutex);
    if (out.device == Output::Device::open) forget_ended_music(out);
    return out.music != nullptr;
}

void music_stop() {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (out.is_music_started && out.device == Output::Device::open) Mix_HaltMusic();
    out.music = nullptr;
    out.is_music_started = false;
    out.music_at = 0.0;
}

void audio_expect_sound() {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (out.is_held) return;
    if (out.device == Output::Device::open) {
        out.last_heard = Clock::now();
    } else if (!out.is_wanted) {
        out.is_wanted = true;
        out.changed.notify_all();
    }
}

void audio_hold() {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (out.is_held) return;
    out.is_held = true;
    out.pending.clear();
    if (out.device == Output::Device::open) {
        forget_ended_music(out);
        if (out.is_music_started) {
            out.music_at = music_place(out.music);
            out.is_music_started = false;
            Mix_HaltMusic();
        }
        Mix_HaltChannel(-1);
    }
    out.changed.notify_all();  // the keeper closes the device
}

void audio_resume() {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (!out.is_held) return;
    out.is_held = false;
    if (out.device == Output::Device::open) {
        // Resumed before the keeper came to close it.
        start_waiting_sounds(out);
    } else if (out.music) {
        out.is_wanted = true;
        out.changed.notify_all();
    }
}

}  // namespace mw
