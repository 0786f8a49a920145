#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/error.h"

// The mixer decodes MP3 through libmpg123, whose decoders it makes with mpg123_new and
// never quietens: a damaged file would fill the console with the decoder's complaints,
// where only the sound manager is meant to speak. This definition stands in for the
// library's (the executable's symbols come first), makes the decoder through the real
// one and tells it to keep quiet. Its errors still reach the mixer, and from there the
// sound manager's report.
extern "C" {

struct mpg123_handle_struct;

mpg123_handle_struct* mpg123_new(const char* decoder, int* error) {
    using New = mpg123_handle_struct* (*)(const char*, int*);
    using Param = int (*)(mpg123_handle_struct*, int, long, double);
    // From libmpg123's mpg123.h: the parameter MPG123_ADD_FLAGS and the flag MPG123_QUIET.
    constexpr int ADD_FLAGS = 2;
    constexpr long QUIET = 0x20;
    static const auto real_new = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
    static const auto set_param = reinterpret_cast<Param>(dlsym(RTLD_NEXT, "mpg123_param"));
    if (!real_new) {
        if (error) *error = -1;  // MPG123_ERR
        return nullptr;
    }
    mpg123_handle_struct* handle = real_new(decoder, error);
    if (handle && set_param) set_param(handle, ADD_FLAGS, QUIET, 0.0);
    return handle;
}

}  // extern "C"

namespace mw {

namespace {

// Three effects can overlap a looping soundtrack many times over in a busy second of
// play; with the mixer's default of 8 channels a fresh "jump" would be dropped.
constexpr int MIXING_CHANNELS = 16;

// How many AudioDevice handles hold the device open (the mixer counts its openings the
// same way). The music calls below must do nothing without one.
int g_open_devices = 0;

struct RWCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

int to_mixer_volume(double volume) {
    return static_cast<int>(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME);
}

void close_device() {
    if (--g_open_devices == 0) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    Mix_CloseAudio();
    // Unloading the decoders would pull them from under a device still open elsewhere.
    if (g_open_devices == 0) Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

void AudioDevice::Close::operator()(const bool*) const { close_device(); }

AudioDevice audio_open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw PlatformError(SDL_GetError());

    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        const std::string message = Mix_GetError();
        if (g_open_devices == 0) Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw PlatformError(message);
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
        const std::string message = Mix_GetError();
        if (g_open_devices == 0) Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw PlatformError(message);
    }
    Mix_AllocateChannels(MIXING_CHANNELS);

    ++g_open_devices;
    static constexpr bool OPENED = true;
    AudioDevice device;
    device.open_.reset(&OPENED);
    return device;
}

void Sound::Free::operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }

Sound sound_load(const std::string& path) {
    const std::unique_ptr<SDL_RWops, RWCloser> rw(SDL_RWFromFile(path.c_str(), "rb"));
    if (!rw) throw PlatformError(SDL_GetError());
    // The mixer recognises the format by its contents and decodes it whole. The stream
    // stays ours to close: on some failures (a file of a few bytes) the mixer would
    // forget to close one handed over to it.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw.get(), 0);
    if (!chunk) throw PlatformError(Mix_GetError());
    return Sound(chunk);
}

void sound_set_volume(Sound& sound, double volume) {
    if (sound.handle()) Mix_VolumeChunk(sound.handle(), to_mixer_volume(volume));
}

void sound_play(const Sound& sound) {
    if (!sound.handle() || g_open_devices == 0) return;
    // With every channel busy the effect is simply not heard; that is no error.
    Mix_PlayChannel(-1, sound.handle(), 0);
}

void Music::Free::operator()(_Mix_Music* music) const { Mix_FreeMusic(music); }

Music music_load(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) throw PlatformError(SDL_GetError());
    // Opened as MP3 only: letting the mixer guess among every format it knows would
    // also try decoders the soundtrack never needs. The stream stays open for playback
    // and is closed by the mixer, also when opening fails.
    Mix_Music* music = Mix_LoadMUSType_RW(rw, MUS_MP3, 1);
    if (!music) throw PlatformError(Mix_GetError());
    return Music(music);
}

void music_set_volume(double volume) {
    Mix_VolumeMusic(to_mixer_volume(volume));
}

void music_play(const Music& music, int loops) {
    if (!music.handle()) throw PlatformError("no music is loaded");
    if (g_open_devices == 0) throw PlatformError("the audio device is not open");
    if (Mix_PlayMusic(music.handle(), loops) != 0) throw PlatformError(Mix_GetError());
}

bool music_busy() { return g_open_devices > 0 && Mix_PlayingMusic() != 0; }

void music_stop() {
    if (g_open_devices > 0) Mix_HaltMusic();
}

void audio_hold() {
    if (g_open_devices == 0) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void audio_resume() {
    if (g_open_devices == 0) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

}  // namespace mw
