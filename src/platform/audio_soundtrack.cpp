// The soundtrack, streamed: decoded by a decoder of the sound layer's own in the mixing
// thread, through the mixer's music hook, a buffer at a time as the device asks.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/audio_mp3.h"
#include "platform/audio_output.h"
#include "platform/error.h"
#include "platform/files.h"

namespace mw {

// The device's state and the helpers the sound files share (audio_output.h).
using namespace sound_output;

namespace {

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

// The mixer's music hook: the soundtrack's next buffer, at its volume, into the silence
// the mixer has laid down before mixing the effects over it.
void SDLCALL sound_output::feed_music(void*, Uint8* into, int length) {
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

bool sound_output::is_music_heard() {
    const MusicState& state = music_state();
    const Soundtrack* track = state.playing;
    return track && !track->has_ended && !state.is_silenced;
}

void sound_output::silence_music(bool silenced) { music_state().is_silenced = silenced; }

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

}  // namespace mw
