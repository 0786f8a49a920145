#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct Mix_Chunk;

namespace mw {

struct Soundtrack;

// The output device: 44100 Hz, signed 16-bit, stereo, 512-sample buffer. Move-only.
// `audio_open` opens it at once and throws PlatformError with the device's message when it
// cannot (in a browser's page, where sound is there, it opens first when something is to
// sound). While the handle lives, the stream to the sound server is open only while
// something sounds or play runs (`audio_keep_open`): it closes a moment after the last
// sound ends and opens again, off the game's thread, for the next effect or the music.
// A device that goes away (the sound server restarted, a headset unplugged) drops what
// was sounding and is opened again for the next sound, the soundtrack going on from its
// place; while openings fail, all is silent and one is tried at most once a second.
// All goes when the last handle does.
class AudioDevice final {
public:
    bool is_open() const { return open_ != nullptr; }

private:
    friend AudioDevice audio_open();
    // The mixer has one device, opened once for each handle: a handle holds a token for
    // its opening, and closes it once when it goes.
    struct Close {
        void operator()(const bool* opened) const;
    };
    std::unique_ptr<const bool, Close> open_;
};

AudioDevice audio_open();

// A sound effect decoded whole into memory. Move-only.
class Sound final {
public:
    Sound() = default;
    explicit Sound(Mix_Chunk* chunk) : chunk_(chunk) {}

    Mix_Chunk* handle() const { return chunk_.get(); }

private:
    struct Free {
        void operator()(Mix_Chunk* chunk) const;
    };
    std::unique_ptr<Mix_Chunk, Free> chunk_;
};

// An effect file larger than this is not read: five seconds of MP3 take a few hundred
// kilobytes, and the rest leaves room for tags.
inline constexpr std::size_t EFFECT_MAX_FILE_BYTES = std::size_t{2} << 20;
// An effect longer than this is refused before it is decoded.
inline constexpr int EFFECT_MAX_SECONDS = 5;

// Reads a regular file of at most EFFECT_MAX_FILE_BYTES, which must hold an MP3 stream
// (MPEG-1, 2 or 2.5 layer III, told by its contents) of at most EFFECT_MAX_SECONDS, and
// decodes it whole into the device's format. Throws PlatformError with a message.
Sound sound_load(const std::string& path);
void sound_set_volume(Sound& sound, double volume);
// Starts one playback, mixed with everything else sounding; never reports an error.
void sound_play(const Sound& sound);

// The streamed soundtrack. Move-only.
class Music final {
public:
    Music() = default;
    explicit Music(Soundtrack* music) : music_(music) {}

    Soundtrack* handle() const { return music_.get(); }

private:
    struct Free {
        void operator()(Soundtrack* music) const;
    };
    std::unique_ptr<Soundtrack, Free> music_;
};

// Opens an MP3 file for streaming: a regular file, of any length, read no further than it
// was long when opened; a tag at its start is skipped unread. Needs an open device, whose
// format it is converted to. Throws PlatformError with a message.
Music music_load(const std::string& path);
void music_set_volume(double volume);
// Starts `music` from its beginning; -1 repeats without end. Throws PlatformError.
void music_play(const Music& music, int loops);
// True while the soundtrack plays, also while it is held or waits for the device to open.
// A soundtrack that cannot be decoded further ends as if it had played its repeats out.
bool music_busy();
void music_stop();
// Play runs: the stream stays open through silences, so that no effect of play waits for
// it to open. Off again, it closes once nothing sounds.
void audio_keep_open(bool open);
// Holds all sound: effects sounding or asked for are dropped, the soundtrack keeps its
// place, and the stream closes. Resuming lets the soundtrack go on from there, or start
// if it was asked for meanwhile. Nothing happens without a device handle.
void audio_hold();
void audio_resume();
// Where the device has no keeper thread of its own (a browser's page), the loop's owner
// calls this at each turn, and the keeper's work is done then: the device opened for what
// is asked to sound, closed once held or silent a while. Elsewhere it does nothing.
void audio_poll();

}  // namespace mw
