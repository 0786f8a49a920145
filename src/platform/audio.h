#pragma once

#include <string>

struct Mix_Chunk;
struct _Mix_Music;

namespace mw {

// The output device: 44100 Hz, signed 16-bit, stereo, 512-sample buffer. Closed when
// the last handle goes. `audio_open` throws PlatformError with the device's message.
class AudioDevice final {
public:
    AudioDevice() = default;
    AudioDevice(AudioDevice&& other) noexcept;
    AudioDevice& operator=(AudioDevice&& other) noexcept;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    ~AudioDevice();

    bool is_open() const { return open_; }

private:
    friend AudioDevice audio_open();
    bool open_ = false;
};

AudioDevice audio_open();

// A sound effect decoded whole into memory.
class Sound final {
public:
    Sound() = default;
    explicit Sound(Mix_Chunk* chunk) : chunk_(chunk) {}
    Sound(Sound&& other) noexcept;
    Sound& operator=(Sound&& other) noexcept;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound();

    Mix_Chunk* handle() const { return chunk_; }

private:
    Mix_Chunk* chunk_ = nullptr;
};

// Throws PlatformError with a message.
Sound sound_load(const std::string& path);
void sound_set_volume(Sound& sound, double volume);
// Starts one playback, mixed with everything else sounding; never reports an error.
void sound_play(const Sound& sound);

// The streamed soundtrack.
class Music final {
public:
    Music() = default;
    explicit Music(_Mix_Music* music) : music_(music) {}
    Music(Music&& other) noexcept;
    Music& operator=(Music&& other) noexcept;
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;
    ~Music();

    _Mix_Music* handle() const { return music_; }

private:
    _Mix_Music* music_ = nullptr;
};

// Opens an MP3 file for streaming. Throws PlatformError with a message.
Music music_load(const std::string& path);
void music_set_volume(double volume);
// Starts `music` from its beginning; -1 repeats without end. Throws PlatformError.
void music_play(const Music& music, int loops);
bool music_busy();
void music_stop();
// Holds every sound and the music where they are, and lets them go on: the mixer then
// decodes and mixes nothing. Nothing happens without an open device.
void audio_hold();
void audio_resume();

}  // namespace mw
