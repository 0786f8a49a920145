#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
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

namespace mw {

// In the sound file of src/platform/os/: whether the keeper has a thread of its own (a
// browser gives none: there the loop's owner calls audio_poll at each turn), and what the
// system's sound output needs done as the mixer's device is closed and opened again.
bool sound_keeper_has_thread();
// And whether the device is first opened when something is to sound, rather than at once.
bool sound_device_opens_when_wanted();
// The device's buffer, in samples: the mixer fills one at each of the system's requests.
int sound_device_buffer_samples();
void sound_device_closing();
void sound_device_closed();
void sound_device_opened();

namespace sound_output {

Output& output() {
    static Output* const out = new Output;
    return *out;
}

MusicState& music_state() {
    static MusicState* const state = new MusicState;
    return *state;
}

}  // namespace sound_output

using sound_output::Clock;
using sound_output::DEVICE_CHANNELS;
using sound_output::DEVICE_FORMAT;
using sound_output::DEVICE_RATE;
using sound_output::PULSE_LATENCY_MS;
using sound_output::music_state;
using sound_output::MusicState;
using sound_output::Output;
using sound_output::output;

namespace {

// Three effects can overlap a looping soundtrack many times over in a busy second of
// play; with the mixer's default of 8 channels a fresh "jump" would be dropped.
constexpr int MIXING_CHANNELS = 16;

// An open device streams to the sound server even when it plays nothing, and the server
// then wakes some 86 times a second and cannot let the sound card sleep. So outside play
// the device is closed while nothing sounds and opened again when something is asked for.
// It stays open half a second after the last sound ends: the server still holds the last
// few buffers of the sound's tail, which closing would cut off, and flings in quick
// succession are spared a close and an open between their jumps.
constexpr auto SILENCE_BEFORE_CLOSING = std::chrono::milliseconds(500);
// How often the device's keeper looks whether anything still sounds, and whether the
// device is still there, while it is open.
constexpr auto SILENCE_CHECK = std::chrono::milliseconds(50);
// While the device cannot be opened, it is tried again no sooner than this: each try
// costs the sound server, or a missing one, a connection.
constexpr auto RETRY_AFTER = std::chrono::seconds(1);

int to_mixer_volume(double volume) {
    return static_cast<int>(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME);
}

// A decoder that says nothing on the console, where only the sound manager is meant to
// speak (its errors still reach the caller, and from there the sound manager's report),
// and skips a tag at the start of the stream rather than read it: a tag may claim 256 MB,
// and the game shows none of it.
mpg123_handle* quiet_decoder(int* code) {
    mpg123_handle* decoder = mpg123_new(nullptr, code);
    if (decoder) mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    return decoder;
}

// Only 16-bit output, at the stream's own rate and channels, which SDL converts.
void accept_16_bit_at_every_rate(mpg123_handle* decoder) {
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    std::size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (std::size_t i = 0; i < rate_count; ++i) {
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
}

std::string decoder_error(mpg123_handle* decoder, int code) {
    return code == MPG123_ERR && decoder ? mpg123_strerror(decoder) : mpg123_plain_strerror(code);
}

// ---- The soundtrack, decoded in the mixing thread ----

// The decoder's current format, converted to the device's. False when SDL cannot.
bool convert_from_decoder(Soundtrack& track) {
    const Output& out = output();
    int encoding = 0;
    if (mpg123_getformat(track.decoder, &track.rate, &track.channels, &encoding) != MPG123_OK) return false;
    if (track.stream) SDL_FreeAudioStream(track.stream);
    track.stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(track.channels),
                                      static_cast<int>(track.rate), out.format,
                                      static_cast<Uint8>(out.channels), out.rate);
    return track.stream != nullptr;
}

// Decodes one block more into the conversion; false once nothing more will come.
bool decode_more(Soundtrack& track) {
    if (track.is_draining) return false;
    unsigned char block[8192];
    std::size_t got = 0;
    const int code = mpg123_read(track.decoder, block, sizeof block, &got);
    if (got > 0) {
        track.pass_samples += got;
        // A block the conversion cannot take is a moment of silence, nothing worse.
        SDL_AudioStreamPut(track.stream, block, static_cast<int>(got));
    }
    if (code == MPG123_OK) return true;
    if (code == MPG123_NEW_FORMAT) return convert_from_decoder(track);
    // The end of a pass, or a stream that cannot be decoded further: the next pass, if one
    // is due and the last one gave any sound at all.
    if (track.loops_left != 0 && track.pass_samples > 0 && mpg123_seek(track.decoder, 0, SEEK_SET) >= 0) {
        if (track.loops_left > 0) --track.loops_left;
        track.pass_samples = 0;
        track.frames_heard = 0;
        return true;
    }
    track.is_draining = true;
    SDL_AudioStreamFlush(track.stream);
    return true;
}

// The mixer's music hook: the soundtrack's next buffer, at its volume, into the silence
// the mixer has laid down before mixing the effects over it.
void SDLCALL feed_music(void*, Uint8* into, int length) {
    MusicState& state = music_state();
    std::lock_guard lock(state.mutex);
    Soundtrack* track = state.playing;
    if (!track || track->has_ended || state.is_silenced || length <= 0) return;
    track->mixed.resize(static_cast<std::size_t>(length));
    int filled = 0;
    // Each round converts sound or moves the decoder on; the bound only guards against a
    // stream that does neither.
    for (int round = 0; filled < length && round < 256; ++round) {
        const int got = SDL_AudioStreamGet(track->stream, track->mixed.data() + filled, length - filled);
        if (got < 0) break;
        if (got > 0) {
            filled += got;
        } else if (!decode_more(*track)) {
            track->has_ended = true;
            break;
        }
    }
    const Output& out = output();
    const int frame_bytes = static_cast<int>(SDL_AUDIO_BITSIZE(out.format) / 8) * out.channels;
    if (frame_bytes > 0) track->frames_heard += static_cast<std::uint64_t>(filled / frame_bytes);
    SDL_MixAudioFormat(into, track->mixed.data(), out.format, static_cast<Uint32>(filled),
                       state.volume * SDL_MIX_MAXVOLUME / MIX_MAX_VOLUME);
}

bool is_music_heard() {
    const MusicState& state = music_state();
    const Soundtrack* track = state.playing;
    return track && !track->has_ended && !state.is_silenced;
}

void silence_music(bool silenced) { music_state().is_silenced = silenced; }

// ---- The device and its keeper ----

// The device SDL opened for the mixer: the one playing now. The mixer is this program's
// only user of sound output.
SDL_AudioDeviceID find_mixer_device() {
    for (SDL_AudioDeviceID id = 1; id <= 16; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return id;
    }
    return 0;
}

void after_opening(Output& out) {
    Mix_AllocateChannels(MIXING_CHANNELS);
    Mix_HookMusic(feed_music, nullptr);
    out.device_id = find_mixer_device();
}

// With the device open: the effects asked for while it was closed start now.
void start_waiting_sounds(Output& out) {
    out.is_wanted = false;
    for (Mix_Chunk* chunk : out.pending) Mix_PlayChannel(-1, chunk, 0);
    out.pending.clear();
    out.last_heard = Clock::now();
}

bool is_sounding() { return Mix_Playing(-1) > 0 || is_music_heard(); }

// Whether the closed device should be opened: something is to sound, or play runs.
bool is_device_wanted(const Output& out) {
    return !out.is_held && (out.is_wanted || !out.pending.empty() || out.is_kept_open || is_music_heard());
}

void open_at_server(Output& out, std::unique_lock<std::mutex>& lock) {
    out.device = Output::Device::opening;
    out.is_wanted = false;
    lock.unlock();
    // Exactly the format of the first opening: no change of rate or channels allowed (SDL
    // converts if the server wants another).
    const bool is_open = Mix_OpenAudioDevice(out.rate, out.format, out.channels, sound_device_buffer_samples(),
                                             nullptr, 0) == 0;
    if (is_open) {
        after_opening(out);
        sound_device_opened();
    }
    lock.lock();
    if (!is_open) {
        // A device that cannot be had means silence: the effects asked for are dropped,
        // and the next request tries again, once the pause between tries is over. The
        // soundtrack still counts as playing.
        out.device = Output::Device::closed;
        out.pending.clear();
        out.next_try = Clock::now() + RETRY_AFTER;
    } else {
        out.device = Output::Device::open;
        if (!out.is_held) start_waiting_sounds(out);
        out.last_heard = Clock::now();
    }
    out.changed.notify_all();
}

void halt_and_close() {
    Mix_HookMusic(nullptr, nullptr);
    Mix_HaltChannel(-1);
    sound_device_closing();
    Mix_CloseAudio();
    sound_device_closed();
}

void close_at_server(Output& out, std::unique_lock<std::mutex>& lock) {
    out.device = Output::Device::closing;
    lock.unlock();
    halt_and_close();
    lock.lock();
    out.device = Output::Device::closed;
    out.device_id = 0;
    out.changed.notify_all();
}

// Gone at SDL: the sound server went away or restarted, the device was unplugged, or its
// stream failed. SDL goes on calling the mixer into nothing until the device is closed.
bool is_device_lost(const Output& out) {
    return out.device_id != 0 && SDL_GetAudioDeviceStatus(out.device_id) != SDL_AUDIO_PLAYING;
}

// When the keeper is to look at the device again, having looked once.
enum class NextLook { when_asked, at_next_try, soon, at_once };

// One look of the keeper's, which never waits: opens the device if something is to sound,
// closes it once held or silent a while, or lost, and says when to look again.
NextLook look_after_device(Output& out, std::unique_lock<std::mutex>& lock) {
    const Clock::time_point now = Clock::now();
    if (out.device == Output::Device::closed) {
        if (!is_device_wanted(out)) return NextLook::when_asked;
        if (now < out.next_try) return NextLook::at_next_try;
        open_at_server(out, lock);
        return NextLook::at_once;
    }
    if (is_device_lost(out)) {
        // What sounded is dropped; the soundtrack keeps its place and the device is
        // opened again at once if anything is still wanted.
        close_at_server(out, lock);
        out.next_try = Clock::now();
        return NextLook::at_once;
    }
    // Open: closed once held, or once nothing has sounded for a while outside play.
    if (!out.is_held && (out.is_kept_open || is_sounding())) out.last_heard = now;
    if (out.is_held || now - out.last_heard >= SILENCE_BEFORE_CLOSING) {
        close_at_server(out, lock);
        return NextLook::at_once;
    }
    return NextLook::soon;
}

void keep_device() {
    Output& out = output();
    std::unique_lock lock(out.mutex);
    while (!out.is_stopping) {
        switch (look_after_device(out, lock)) {
            case NextLook::when_asked: out.changed.wait(lock); break;
            case NextLook::at_next_try: out.changed.wait_until(lock, out.next_try); break;
            case NextLook::soon: out.changed.wait_for(lock, SILENCE_CHECK); break;
            case NextLook::at_once: break;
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
        out.device_id = 0;
        out.is_stopping = false;
        out.is_held = false;
        out.is_wanted = false;
        out.is_kept_open = false;
        out.next_try = {};
        out.pending.clear();
        {
            MusicState& state = music_state();
            state.playing = nullptr;
            state.is_silenced = false;
            state.volume = MIX_MAX_VOLUME;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

void AudioDevice::Close::operator()(const bool*) const { close_device(); }

AudioDevice audio_open() {
    // SDL asks PulseAudio (and PipeWire in its stead) to buffer no more than one 512-sample
    // buffer, 11.6 ms: a sound server or a game kept waiting that long by a busy machine
    // runs dry, and the player hears a stutter. Measured on a busy machine, 25 ms left a
    // tenth of the gaps or fewer and kept the stream's latency at the server about 22 ms
    // (30 ms did worse); a player's own setting wins.
    SDL_setenv("PULSE_LATENCY_MSEC", PULSE_LATENCY_MS, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw PlatformError(SDL_GetError());

    // One opening at the server serves every handle.
    Output& out = output();
    if (out.open_devices == 0 && sound_device_opens_when_wanted()) {
        // A browser's page: opened first when something is to sound. Opening makes the
        // page's audio context, which takes a browser the better part of half a second and
        // sounds nothing before the player's first key or click anyway; the game's first
        // picture does not wait for it. The format is the one asked for, which SDL converts
        // to the context's if they differ (the page asks its context for the same).
        out.rate = DEVICE_RATE;
        out.format = DEVICE_FORMAT;
        out.channels = DEVICE_CHANNELS;
        out.device = Output::Device::closed;
    } else if (out.open_devices == 0) {
        if (Mix_OpenAudio(DEVICE_RATE, DEVICE_FORMAT, DEVICE_CHANNELS, sound_device_buffer_samples()) != 0) {
            const std::string message = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            throw PlatformError(message);
        }
        Mix_QuerySpec(&out.rate, &out.format, &out.channels);
        after_opening(out);
        out.device = Output::Device::open;
        out.last_heard = Clock::now();
        // Closed by the keeper once it has been silent a while: the effects are loaded
        // in that time, and need the device's format only.
        out.keeper = std::thread(keep_device);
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

namespace {

// The soundtrack's file, read by its decoder.
ssize_t stream_read(void* handle, void* into, size_t count) {
    return static_cast<ssize_t>(SDL_RWread(static_cast<SDL_RWops*>(handle), into, 1, count));
}

off_t stream_seek(void* handle, off_t offset, int whence) {
    const int from = whence == SEEK_SET ? RW_SEEK_SET : whence == SEEK_CUR ? RW_SEEK_CUR : RW_SEEK_END;
    const Sint64 at = SDL_RWseek(static_cast<SDL_RWops*>(handle), offset, from);
    return at < 0 ? off_t{-1} : static_cast<off_t>(at);
}

}  // namespace

void Music::Free::operator()(Soundtrack* track) const {
    {
        MusicState& state = music_state();
        std::lock_guard lock(state.mutex);
        if (state.playing == track) state.playing = nullptr;
    }
    if (track->stream) SDL_FreeAudioStream(track->stream);
    if (track->decoder) DecoderDeleter{}(track->decoder);
    if (track->file) SDL_RWclose(track->file);
    delete track;
}

Music music_load(const std::string& path) {
    if (output().open_devices == 0) throw PlatformError("the audio device is not open");
    // A regular file only, read no further than it was long when opened: it is streamed,
    // so its length costs nothing but the playing.
    Music music(new Soundtrack);
    Soundtrack& track = *music.handle();
    track.file = file_stream(path);
    int code = MPG123_OK;
    track.decoder = quiet_decoder(&code);
    if (!track.decoder) throw PlatformError(decoder_error(nullptr, code));
    accept_16_bit_at_every_rate(track.decoder);
    if ((code = mpg123_replace_reader_handle(track.decoder, stream_read, stream_seek, nullptr)) != MPG123_OK ||
        (code = mpg123_open_handle(track.decoder, track.file)) != MPG123_OK) {
        throw PlatformError(decoder_error(track.decoder, code));
    }
    if (!convert_from_decoder(track)) {
        const int error = mpg123_errcode(track.decoder);
        throw PlatformError(error != MPG123_OK ? decoder_error(track.decoder, MPG123_ERR) : SDL_GetError());
    }
    return music;
}

void music_set_volume(double volume) { music_state().volume = to_mixer_volume(volume); }

void music_play(const Music& music, int loops) {
    Soundtrack* track = music.handle();
    if (!track) throw PlatformError("no music is loaded");
    Output& out = output();
    if (out.open_devices == 0) throw PlatformError("the audio device is not open");
    {
        MusicState& state = music_state();
        std::lock_guard lock(state.mutex);
        if (state.playing == track) state.playing = nullptr;
        if (mpg123_seek(track->decoder, 0, SEEK_SET) < 0) throw PlatformError(decoder_error(track->decoder, MPG123_ERR));
        SDL_AudioStreamClear(track->stream);
        track->loops_left = loops;
        track->pass_samples = 0;
        track->frames_heard = 0;
        track->is_draining = false;
        track->has_ended = false;
        state.playing = track;
    }
    std::lock_guard lock(out.mutex);
    if (out.is_held) return;  // heard once resumed
    if (out.device == Output::Device::open) {
        out.last_heard = Clock::now();
    } else {
        out.is_wanted = true;
        out.changed.notify_all();
    }
}

bool music_busy() {
    if (output().open_devices == 0) return false;
    MusicState& state = music_state();
    // A soundtrack that has played its repeats out is no longer playing.
    Soundtrack* track = state.playing;
    if (track && track->has_ended) state.playing.compare_exchange_strong(track, nullptr);
    return state.playing != nullptr;
}

void music_stop() {
    if (output().open_devices == 0) return;
    music_state().playing = nullptr;
}

void audio_keep_open(bool open) {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (out.is_kept_open == open) return;
    out.is_kept_open = open;
    out.last_heard = Clock::now();
    if (open && !out.is_held && out.device == Output::Device::closed) out.is_wanted = true;
    out.changed.notify_all();
}

void audio_hold() {
    Output& out = output();
    if (out.open_devices == 0) return;
    {
        std::lock_guard lock(out.mutex);
        if (out.is_held) return;
        out.is_held = true;
        out.pending.clear();
        silence_music(true);
        if (out.device == Output::Device::open) Mix_HaltChannel(-1);
        out.changed.notify_all();  // the keeper closes the device
    }
    // Without a thread, the keeper closes it now: held, the game may get no further turns
    // for a while (a browser gives a hidden page none).
    audio_poll();
}

void audio_poll() {
    Output& out = output();
    if (out.open_devices == 0 || sound_keeper_has_thread()) return;
    std::unique_lock lock(out.mutex);
    // A lost device is closed and opened again in one poll; no poll goes round for longer.
    for (int look = 0; look < 4; ++look) {
        if (look_after_device(out, lock) != NextLook::at_once) break;
    }
}

void audio_resume() {
    Output& out = output();
    if (out.open_devices == 0) return;
    std::lock_guard lock(out.mutex);
    if (!out.is_held) return;
    out.is_held = false;
    silence_music(false);
    // Resumed before the keeper came to close it, the device plays on; closed, the keeper
    // opens it for the soundtrack, or whatever is asked for next.
    if (out.device == Output::Device::open) {
        start_waiting_sounds(out);
    } else if (is_music_heard()) {
        out.is_wanted = true;
    }
    out.changed.notify_all();
}

}  // namespace mw
